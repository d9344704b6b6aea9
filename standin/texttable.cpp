/*
 * Turns shop-supplied text into aligned terminal columns: printableText escapes characters that
 * would act on the terminal, displayWidth counts the columns a string occupies, and formatTable
 * pads each cell to its column's widest. Widths are measured after escaping, so an escaped cell is
 * padded by the length of its written-out form.
 */
#include "standin/texttable.h"

namespace veltaro::standin {

namespace {

bool isWide(char32_t c) {
    static constexpr struct {
        char32_t first;
        char32_t last;
    } kWideRanges[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
    };
    for (const auto &range : kWideRanges) {
        if (c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

bool needsEscape(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString printableText(const QString &text) {
    QString printable;
    printable.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (needsEscape(c))
            printable += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            printable += QString::fromUcs4(&c, 1);
    }
    return printable;
}

int displayWidth(const QString &text) {
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // Combining marks draw over the character before them, so "e" followed by a combining
        // accent counts as one column.
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
            continue;
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

QString formatTable(const QStringList &header, const QList<QStringList> &rows) {
    // The header is used as given; only row cells pass through printableText.
    QList<QStringList> lines{header};
    for (const QStringList &row : rows) {
        QStringList printable;
        for (const QString &cell : row)
            printable.append(printableText(cell));
        lines.append(printable);
    }
    // The header fixes the column count: cells past it are neither measured nor printed.
    QList<int> widths(header.size(), 0);
    for (const QStringList &line : lines) {
        for (qsizetype i = 0; i < line.size() && i < widths.size(); ++i)
            widths[i] = qMax(widths[i], displayWidth(line.at(i)));
    }
    QString table;
    for (const QStringList &line : lines) {
        QString text;
        for (qsizetype i = 0; i < line.size() && i < widths.size(); ++i) {
            text += line.at(i);
            // The last cell of a line is not padded, so lines end without blanks. Example: column
            // width 5 and cell "ab" give 5 - 2 + 2 = 5 blanks.
            if (i + 1 < line.size())
                text += QString(widths[i] - displayWidth(line.at(i)) + 2, QLatin1Char(' '));
        }
        table += text + QLatin1Char('\n');
    }
    return table;
}

} // namespace veltaro::standin
