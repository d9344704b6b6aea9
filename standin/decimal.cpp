/*
 * Converts exact decimal text to integers scaled by a power of ten, and back again. parseDecimal
 * works through the text one character at a time, keeping whole and fraction digits apart. It only
 * combines them at the end, so it never needs floating point. formatDecimal splits a scaled value
 * with division and remainder by the same power of ten.
 */
#include "standin/decimal.h"

namespace veltaro::standin {

namespace {

// Computes 10^exponent by repeated multiplication. The callers use exponents of at most 18, for
// which the result fits in qint64.
qint64 powerOfTen(int exponent) {
    qint64 value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

} // namespace

// Worked example: "012.5" with fractionDigits 6 skips the leading 0, so whole is 12, fraction is 5
// and one fraction digit is kept. The result is 12*10^6 + 5*10^5 = 12500000. Another example:
// "1.250" with 2 digits gives 125, because the third digit is a zero.
std::optional<qint64> parseDecimal(QStringView text, int fractionDigits) {
    qint64 whole = 0;
    qint64 fraction = 0;
    int wholeDigits = 0;
    int keptFractionDigits = 0;
    bool anyDigit = false;
    bool inFraction = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (inFraction)
                return std::nullopt;
            inFraction = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        anyDigit = true;
        if (!inFraction) {
            if (whole == 0 && digit == 0)
                continue; // leading zeros do not count towards the limit
            if (++wholeDigits > kMaxWholeDigits)
                return std::nullopt;
            whole = whole * 10 + digit;
        } else if (keptFractionDigits < fractionDigits) {
            fraction = fraction * 10 + digit;
            ++keptFractionDigits;
        } else if (digit != 0) {
            return std::nullopt; // finer than the stored precision: refused, never rounded
        }
    }
    // A lone "." or an empty text has no digit and is refused, while "0" and "0." read as 0.
    if (!anyDigit)
        return std::nullopt;
    // Scaling the kept fraction by the digits it lacks lines it up with the unit: ".5" with 2
    // digits is 5*10 = 50.
    return whole * powerOfTen(fractionDigits) +
           fraction * powerOfTen(fractionDigits - keptFractionDigits);
}

QString formatDecimal(qint64 scaled, int fractionDigits, int minFractionDigits) {
    const bool negative = scaled < 0;
    // Scaled values stay far from the 64-bit limits, so negating cannot overflow.
    const qint64 magnitude = negative ? -scaled : scaled;
    const qint64 unit = powerOfTen(fractionDigits);
    QString text = QString::number(magnitude / unit);
    QString fraction =
        QString::number(magnitude % unit).rightJustified(fractionDigits, QLatin1Char('0'));
    // Example: -1250 with 2 digits gives "12" and "50". With minFractionDigits 0 the trailing zero
    // goes, giving "-12.5"; with 2 it stays, giving "-12.50".
    while (fraction.size() > minFractionDigits && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return negative ? QLatin1Char('-') + text : text;
}

qint64 maxScaledQuantity() {
    // With 12 whole and 6 fraction digits this is 10^18 - 1, the largest value with 18 digits.
    return powerOfTen(kMaxWholeDigits + kQuantityFractionDigits) - 1;
}

} // namespace veltaro::standin
