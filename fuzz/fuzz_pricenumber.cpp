// The price number rules on any text and any double, under regional settings with different
// separators.

#include "core/pricenumber.h"
#include "fuzzcheck.h"

#include <QRegularExpression>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

using namespace veltaro;

namespace {

const std::array<QLocale, 7> &locales() {
    // "." or "," or the Arabic mark as decimal separator; grouping by ",", ".", narrow and plain
    // no-break spaces, the right single quotation mark and the Arabic mark.
    static const std::array<QLocale, 7> all = {
        QLocale::c(),
        QLocale(QStringLiteral("zh_CN")),
        QLocale(QStringLiteral("de_DE")),
        QLocale(QStringLiteral("fr_FR")),
        QLocale(QStringLiteral("de_CH")),
        QLocale(QStringLiteral("sv_SE")),
        QLocale(QStringLiteral("ar_EG")),
    };
    return all;
}

// A normalised price text read by the C library, the decimal separator taken as "."; written
// apart from the rules under test so that the two can be held against each other.
std::optional<double> referenceReading(QString text, const QLocale &locale) {
    if (text.isEmpty())
        return 0.0;
    if (text == QLatin1String("-"))
        return -0.0;
    text.replace(locale.decimalPoint(), QStringLiteral("."));
    static const QRegularExpression number(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    const double value = std::strtod(text.toLatin1().constData(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// Digits after the decimal separator, up to an exponent letter.
qsizetype decimals(const QString &text, const QLocale &locale) {
    const qsizetype point = text.indexOf(locale.decimalPoint());
    if (point < 0)
        return 0;
    qsizetype pos = point + locale.decimalPoint().size();
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9')
        ++pos;
    return pos - start;
}

bool sameNumber(double a, double b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

void checkReading(const QString &text, const QLocale &locale) {
    const QString normalised = normalisePriceText(text, locale);
    // No separator is left but the decimal one.
    const QString decimalPoint = locale.decimalPoint();
    if (locale.groupSeparator() != decimalPoint)
        FUZZ_CHECK(!normalised.contains(locale.groupSeparator()));
    for (const QLatin1Char mark : {QLatin1Char('.'), QLatin1Char(',')})
        FUZZ_CHECK(mark == decimalPoint || !normalised.contains(mark));

    const std::optional<double> value = readPriceNumber(text, locale);
    const std::optional<double> reference = referenceReading(normalised, locale);
    FUZZ_CHECK(value.has_value() == reference.has_value());
    if (value)
        FUZZ_CHECK(sameNumber(*value, *reference));

    const bool acceptable = value && !(*value < 0) && decimals(normalised, locale) <= 2;
    FUZZ_CHECK(isAcceptablePriceInput(text, locale) == acceptable);
}

// What a price field does with a value it holds: the edit text, the display, and reading back.
void checkFieldTexts(double value, const QLocale &locale) {
    FUZZ_CHECK(value >= kPriceMin && value <= kPriceMax && !std::signbit(value));
    const QString edit = priceEditText(value, locale);
    FUZZ_CHECK(value != 0 || edit.isEmpty());
    // It fits in the field (nine characters) and may be typed there.
    FUZZ_CHECK(edit.size() <= 9);
    FUZZ_CHECK(decimals(edit, locale) <= kPriceDecimals);
    FUZZ_CHECK(isAcceptablePriceInput(edit, locale));

    const std::optional<double> reread = readPriceNumber(edit, locale);
    FUZZ_CHECK(reread);
    FUZZ_CHECK(std::abs(*reread - value) <= 0.005 + 1e-9);
    FUZZ_CHECK(std::abs(*reread * 100 - std::round(*reread * 100)) < 1e-6);
    if (*reread != 0)
        FUZZ_CHECK(priceEditText(*reread, locale) == edit);

    const QString display = priceDisplayText(value, locale);
    const qsizetype point = display.lastIndexOf(locale.decimalPoint());
    FUZZ_CHECK(point >= 0 && display.size() - point - locale.decimalPoint().size() == 2);
    const std::optional<double> shown = readPriceNumber(display, locale);
    FUZZ_CHECK(shown && *shown == *reread);
}

// Values outside the field's range: the texts still read back as the value to two decimals.
void checkAnyValue(double value, const QLocale &locale) {
    const QString edit = priceEditText(value, locale);
    const QString display = priceDisplayText(value, locale);
    if (!std::isfinite(value) || std::abs(value) >= 1e12)
        return;
    const double slack = 0.005 + std::abs(value) * 1e-15;
    const std::optional<double> fromEdit = readPriceNumber(edit, locale);
    FUZZ_CHECK(fromEdit && std::abs(*fromEdit - value) <= slack);
    const std::optional<double> fromDisplay = readPriceNumber(display, locale);
    FUZZ_CHECK(fromDisplay && std::abs(*fromDisplay - value) <= slack);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider provider(data, size);
    // Taken from the end of the input, so that the text reads from its start.
    const QLocale &locale =
        locales()[provider.ConsumeIntegralInRange<size_t>(0, locales().size() - 1)];
    const double raw = std::bit_cast<double>(provider.ConsumeIntegral<uint64_t>());
    const std::string bytes = provider.ConsumeRemainingBytesAsString();
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));

    checkReading(text, locale);
    const std::optional<double> value = readPriceNumber(text, locale);
    checkFieldTexts(clampPrice(value.value_or(0)), locale);
    checkFieldTexts(clampPrice(raw), locale);
    checkAnyValue(raw, locale);
    if (value)
        checkAnyValue(*value, locale);
    return 0;
}
