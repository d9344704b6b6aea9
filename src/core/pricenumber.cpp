/*
 * Reads and writes prices typed in the operator's locale. Input is first normalised: spaces are
 * trimmed, group separators removed, and a stray "." or "," becomes the locale's decimal point. It
 * is then read with a grammar that mirrors a C-library conversion but uses the locale's separator.
 * readPriceNumber, priceFractionDigits and isAcceptablePriceInput all work on that normalised
 * text. priceEditText writes text that reads back through the same path, while priceDisplayText
 * adds group separators.
 */
#include "core/pricenumber.h"

#include <algorithm>
#include <cmath>

namespace veltaro {
namespace {

bool isDigit(QChar ch) {
    return ch >= u'0' && ch <= u'9';
}

bool isSign(QChar ch) {
    return ch == u'+' || ch == u'-';
}

// Returns the index of the first non-digit at or after pos, or the size when there is none.
qsizetype skipDigits(QStringView text, qsizetype pos) {
    while (pos < text.size() && isDigit(text.at(pos)))
        ++pos;
    return pos;
}

// What a C-library conversion under the locale reads: an optional sign, digits with at most one
// decimal separator, an optional exponent; the whole text, nothing else. Overflow is unreadable.
std::optional<double> convert(QStringView text, QStringView decimalPoint) {
    qsizetype pos = 0;
    if (pos < text.size() && isSign(text.at(pos)))
        ++pos;
    // The sign is kept as written so that it can head the C text.
    const QStringView sign = text.left(pos);
    const qsizetype integerEnd = skipDigits(text, pos);
    const QStringView integer = text.sliced(pos, integerEnd - pos);
    pos = integerEnd;

    QStringView fraction;
    // The separator may be longer than one character, so it is matched as a view and skipped by
    // its full size.
    if (text.sliced(pos).startsWith(decimalPoint)) {
        pos += decimalPoint.size();
        const qsizetype fractionEnd = skipDigits(text, pos);
        fraction = text.sliced(pos, fractionEnd - pos);
        pos = fractionEnd;
    }
    // Either side of the separator may be empty, but not both: ".5" and "5." read, while a lone
    // "." does not.
    if (integer.isEmpty() && fraction.isEmpty())
        return std::nullopt;

    QStringView exponent;
    if (pos < text.size() && (text.at(pos) == u'e' || text.at(pos) == u'E')) {
        const qsizetype exponentStart = pos++;
        if (pos < text.size() && isSign(text.at(pos)))
            ++pos;
        const qsizetype digitsEnd = skipDigits(text, pos);
        // An exponent letter needs digits after it, so "1e" and "1e+" are unreadable.
        if (digitsEnd == pos)
            return std::nullopt;
        pos = digitsEnd;
        exponent = text.sliced(exponentStart, pos - exponentStart);
    }
    // Anything left over, such as a second separator or a letter, makes the whole text unreadable.
    if (pos != text.size())
        return std::nullopt;

    // The text is rebuilt with "." for the C locale, and "0" is put before a bare fraction: "-,5"
    // under a "," locale becomes "-0.5".
    QString cText = sign + (integer.isEmpty() ? QStringView(u"0") : integer);
    if (!fraction.isEmpty())
        cText += QLatin1Char('.') + fraction;
    cText += exponent;
    // Too small a magnitude reads as zero, which is what it rounds to, with its sign as the C
    // library keeps it; Qt's conversion drops the sign of a zero it rounded to.
    const double value = QLocale::c().toDouble(cText);
    if (!std::isfinite(value))
        return std::nullopt;
    return sign == u"-" ? -std::abs(value) : value;
}

qsizetype fractionDigits(QStringView normalised, QStringView decimalPoint) {
    const qsizetype point = normalised.indexOf(decimalPoint);
    if (point < 0)
        return 0;
    const qsizetype fractionStart = point + decimalPoint.size();
    // Counts only the digits straight after the first separator, with no exponent applied, so
    // "1.234e2" counts 3.
    return skipDigits(normalised, fractionStart) - fractionStart;
}

std::optional<double> readNormalised(QStringView text, QStringView decimalPoint) {
    // Empty text reads as 0 and a lone "-" as minus zero, rather than as unreadable.
    if (text.isEmpty())
        return 0.0;
    if (text == u"-")
        return -0.0;
    return convert(text, decimalPoint);
}

} // namespace

QString normalisePriceText(const QString &text, const QLocale &locale) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only U+0020 is trimmed; other blanks are left in place.
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    QString result = text.mid(begin, end - begin);

    const QString decimalPoint = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // Group separators go first, and only when they differ from the decimal point: "1,234.5" under
    // "." and "," becomes "1234.5".
    if (!group.isEmpty() && group != decimalPoint)
        result.remove(group);
    // Then whichever of "." and "," is neither separator becomes the decimal point: under a ","
    // decimal point with a space-like group separator, "12.5" becomes "12,5".
    for (const QString &mark : {QStringLiteral("."), QStringLiteral(",")}) {
        if (mark != decimalPoint && mark != group)
            result.replace(mark, decimalPoint);
    }
    return result;
}

std::optional<double> readPriceNumber(const QString &text, const QLocale &locale) {
    return readNormalised(normalisePriceText(text, locale), locale.decimalPoint());
}

qsizetype priceFractionDigits(const QString &text, const QLocale &locale) {
    return fractionDigits(normalisePriceText(text, locale), locale.decimalPoint());
}

// Anything not above kPriceMin gives kPriceMin; the rest is capped at kPriceMax.
double clampPrice(double value) {
    // Also maps minus zero and NaN to 0.
    return value > kPriceMin ? std::min(value, kPriceMax) : kPriceMin;
}

bool isAcceptablePriceInput(const QString &candidate, const QLocale &locale) {
    const QString decimalPoint = locale.decimalPoint();
    const QString text = normalisePriceText(candidate, locale);

    // Readable means nothing but digits, the decimal separator, signs and exponent letters.
    const std::optional<double> value = readNormalised(text, decimalPoint);
    // Minus zero is not below zero, so "-" and "-0" pass, and empty text passes as 0.
    if (!value || *value < 0)
        return false;

    // Only the count of fraction digits is limited here; no upper bound on the value is checked.
    return fractionDigits(text, decimalPoint) <= kPriceDecimals;
}

QString priceEditText(double value, const QLocale &locale) {
    // Zero gives an empty field, which readPriceNumber reads back as 0.
    if (value == 0)
        return {};
    QString text = QString::number(value, 'f', kPriceDecimals);
    // Trailing zeros are cut only after a point, so a whole 100 keeps its zeros; a bare point left
    // behind is then cut, so 12.5 gives "12.5" and 3 gives "3".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // No grouping is added, so the text reads back through readPriceNumber.
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

QString priceDisplayText(double value, const QLocale &locale) {
    QString text = QString::number(value, 'f', kPriceDecimals);
    // inf and nan have no point to split at, so they are returned as formatted.
    if (!std::isfinite(value))
        return text;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString integer = text.left(point);
    // Inserting from the right keeps the positions still to come valid: "1234567" takes a
    // separator at 4 and then at 1, giving "1,234,567" with a "," group separator.
    for (qsizetype pos = integer.size() - 3; pos > 0; pos -= 3)
        integer.insert(pos, locale.groupSeparator());
    // The sign removed above is put back in front of the grouped digits, and the fraction keeps
    // its kPriceDecimals digits.
    return (negative ? QStringLiteral("-") : QString()) + integer + locale.decimalPoint() +
           text.sliced(point + 1);
}

} // namespace veltaro
