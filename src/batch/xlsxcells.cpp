/*
 * Turns raw workbook cell contents into the text a spreadsheet displays. Numbers are reformatted
 * to at most 15 significant digits without negative exponents, and padded to the zero count that
 * formatDigits() reads from their number format. XML character escapes are undone, and cell
 * references are turned into 0-based columns.
 */
#include "batch/xlsxcells.h"

#include <QRegularExpression>
#include <cmath>

namespace veltaro::batch {

namespace {

// A spreadsheet keeps and shows no more significant digits than these.
constexpr int kSignificantDigits = 15;

// "1.5e-05" as "0.000015": a small number as the operator typed it.
QString withoutNegativeExponent(const QString &text) {
    const qsizetype e = text.indexOf(u'e');
    // Only a negative exponent is rewritten. With 15 significant digits a positive exponent
    // appears only for a number of more than 15 digits, and it is kept.
    if (e < 0 || text.at(e + 1) != u'-')
        return text;
    const bool negative = text.startsWith(u'-');
    const QString digits = text.first(e).remove(u'-').remove(u'.');
    const int zeros = text.sliced(e + 2).toInt() - 1; // between the point and the first digit
    return (negative ? QStringLiteral("-0.") : QStringLiteral("0.")) + QString(zeros, u'0') +
           digits;
}

} // namespace

QString numberAsShown(const QString &value, int minimumDigits) {
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return value;
    QString text = withoutNegativeExponent(QString::number(number, 'g', kSignificantDigits));
    // Pads only whole, non-negative numbers: "123" with minimumDigits 5 becomes "00123". A
    // fraction, a negative number or one left with an exponent is returned unpadded.
    if (number >= 0 && minimumDigits > text.size() && !text.contains(u'.') && !text.contains(u'e'))
        text.prepend(QString(minimumDigits - text.size(), u'0'));
    return text;
}

int formatDigits(const QString &formatCode) {
    // The first section is for positive numbers; colours, conditions and literal text aside.
    static const QRegularExpression decoration(QStringLiteral(R"(\[[^\]]*\]|"[^"]*"|\\.)"));
    QString section = formatCode.section(u';', 0, 0);
    section.remove(decoration);
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(u"[0#,]*"));
    // Any character other than zeros, # and commas makes the format no plain count. A point or a
    // date letter does this, so "0.00" gives 0, while "#,##0" gives 1.
    if (!digits.match(section).hasMatch())
        return 0;
    return int(section.count(u'0'));
}

QString unescapedCellText(const QString &text) {
    if (!text.contains(u"_x"))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString result;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).sliced(from, match.capturedStart() - from);
        // The four hex digits are a UTF-16 code unit, so "_x000D_" becomes a carriage return.
        result += QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
        from = match.capturedEnd();
    }
    return result + QStringView(text).sliced(from);
}

int referenceColumn(QStringView reference, int limit) {
    int column = 0;
    qsizetype i = 0;
    // Base 26 with A as 1: "C7" gives 3 and "AA1" gives 1*26+1 = 27, each less one for a 0-based
    // column. Only capital letters count, so "c7" has none and gives -1.
    for (; i < reference.size() && reference.at(i) >= u'A' && reference.at(i) <= u'Z'; ++i) {
        column = column * 26 + (reference.at(i).unicode() - u'A' + 1);
        // Stopping as soon as the value passes limit keeps a long run of letters from overflowing
        // int.
        if (column > limit)
            return limit;
    }
    return i == 0 ? -1 : column - 1;
}

} // namespace veltaro::batch
