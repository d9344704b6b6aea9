#pragma once

#include <QLocale>
#include <QString>
#include <optional>

// The number rules shared by the price fields and the service messages. Every function reads the
// regional settings from the locale it is given; the default is QLocale(), the user's settings.
namespace veltaro {

inline constexpr double kPriceMin = 0.0;
inline constexpr double kPriceMax = 999999.0;
inline constexpr int kPriceDecimals = 2;

// A price text with blanks removed, thousands separators dropped and "." / "," mapped to the
// decimal separator, ready for conversion.
QString normalisePriceText(const QString &text, const QLocale &locale = QLocale());

// The text read as a number: empty gives 0, a lone "-" gives minus zero; nullopt when unreadable.
std::optional<double> readPriceNumber(const QString &text, const QLocale &locale = QLocale());

// How many digits follow the decimal separator of a price text, counted up to an exponent letter.
qsizetype priceFractionDigits(const QString &text, const QLocale &locale = QLocale());

// The value limited to kPriceMin..kPriceMax.
double clampPrice(double value);

// Whether a candidate edit text may stand in a price field while the operator types: digits, the
// decimal separator, signs and exponent letters only, readable, at most two decimals, not negative.
bool isAcceptablePriceInput(const QString &candidate, const QLocale &locale = QLocale());

// The edit text of a value: empty for 0, at most two decimals, no trailing zeros, no grouping.
QString priceEditText(double value, const QLocale &locale = QLocale());

// The text shown while a price field does not have the focus: grouping and exactly two decimals.
QString priceDisplayText(double value, const QLocale &locale = QLocale());

} // namespace veltaro
