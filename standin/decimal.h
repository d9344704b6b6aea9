#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Quantities and prices as the service receives them: exact decimal texts, held as integers
// scaled by a power of ten so that sums and comparisons never round.
namespace veltaro::standin {

inline constexpr int kPriceFractionDigits = 2;
inline constexpr int kQuantityFractionDigits = 6;
// Twelve whole digits keep every scaled value, and the sum of two, inside 64 bits.
inline constexpr int kMaxWholeDigits = 12;

// Reads plain digits with at most one "." ("12", "12.5", ".5", "12."); no sign, exponent, blank
// or grouping. Fraction digits beyond fractionDigits must be zeros. nullopt when the text does
// not read or has more than kMaxWholeDigits significant whole digits.
std::optional<qint64> parseDecimal(QStringView text, int fractionDigits);

// The text of a scaled value, keeping at least minFractionDigits decimals and dropping further
// trailing zeros: formatDecimal(12500000, 6) is "12.5", formatDecimal(1250, 2, 2) is "12.50".
QString formatDecimal(qint64 scaled, int fractionDigits, int minFractionDigits = 0);

// The largest scaled value a stored quantity may reach.
qint64 maxScaledQuantity();

} // namespace veltaro::standin
