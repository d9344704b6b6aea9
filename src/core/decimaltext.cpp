/*
 * Formats doubles as decimal text rounded to 15 significant digits. Both public functions split
 * the value into a sign, its significant digits and a power of ten through significand(). They
 * then lay the digits out plainly or, for compactDecimalText at extreme magnitudes, with an
 * exponent.
 */
#include "core/decimaltext.h"

#include <cmath>

namespace veltaro {
namespace {

constexpr int kSignificantDigits = 15;

// value = ±0.d1d2d3... * 10^(exponent + 1), trailing zeros dropped from the digits.
struct Significand {
    bool negative = false;
    QString digits;
    int exponent = 0;
};

Significand significand(double value) {
    // The exponent form with 14 decimals gives exactly 15 significant digits. For example, 0.1 +
    // 0.2 gives "3.00000000000000e-01", which leaves digits "3" and exponent -1 and is written
    // "0.3".
    const QString text = QString::number(std::abs(value), 'e', kSignificantDigits - 1);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    Significand result;
    result.negative = value < 0;
    result.digits = text.left(e).remove(QLatin1Char('.'));
    while (result.digits.size() > 1 && result.digits.endsWith(QLatin1Char('0')))
        result.digits.chop(1);
    result.exponent = text.mid(e + 1).toInt();
    return result;
}

QString sign(const Significand &s) {
    return s.negative ? QStringLiteral("-") : QString();
}

QString plainText(const Significand &s, QStringView decimalPoint) {
    // This can be zero or negative: 0.0025 has digits "25" and exponent -3, so the count is -2 and
    // the text is "0." + "00" + "25".
    const qsizetype integerDigits = s.exponent + 1;
    if (integerDigits <= 0)
        return sign(s) + QLatin1Char('0') + decimalPoint +
               QString(-integerDigits, QLatin1Char('0')) + s.digits;
    // 1500 has digits "15" and 4 integer digits, so two zeros are padded and no separator is
    // written; 12.5 splits into "12" and "5".
    if (integerDigits >= s.digits.size())
        return sign(s) + s.digits + QString(integerDigits - s.digits.size(), QLatin1Char('0'));
    return sign(s) + s.digits.left(integerDigits) + decimalPoint + s.digits.mid(integerDigits);
}

QString exponentText(const Significand &s, QStringView decimalPoint) {
    QString text = sign(s) + s.digits.left(1);
    if (s.digits.size() > 1)
        text += decimalPoint + s.digits.mid(1);
    return text + QLatin1Char('e') + QLatin1Char(s.exponent < 0 ? '-' : '+') +
           QString::number(std::abs(s.exponent));
}

} // namespace

QString plainDecimalText(double value, QStringView decimalPoint) {
    if (!std::isfinite(value))
        return QString::number(value);
    // Minus zero also compares equal to zero, so it gets no sign.
    if (value == 0)
        return QStringLiteral("0");
    return plainText(significand(value), decimalPoint);
}

QString compactDecimalText(double value, QStringView decimalPoint) {
    if (!std::isfinite(value) || value == 0)
        return plainDecimalText(value, decimalPoint);
    const Significand s = significand(value);
    // The exponent is that of the rounded value, so a value that rounds up to 1e21 also takes the
    // exponent form.
    if (s.exponent < -6 || s.exponent >= 21)
        return exponentText(s, decimalPoint);
    return plainText(s, decimalPoint);
}

} // namespace veltaro
