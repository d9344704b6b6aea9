/*
 * Turns a catalogue CSV file into a list of goods plus a list of every bad row. The bytes are
 * first decoded as UTF-8. splitRecords then cuts the text into records that remember their
 * starting line, stopping at the first quoting error. readGoodsCsv checks the header and then
 * checks each following row on its own, so one run reports all bad rows rather than just the
 * first. The goods list is meant to be used only when the problems list is empty.
 */
#include "standin/goodscsv.h"

#include "standin/decimal.h"
#include "standin/store.h"

#include "core/result.h"

#include <QHash>
#include <QStringDecoder>

namespace veltaro::standin {

namespace {

struct CsvRecord {
    int line = 0; // where the record starts
    QStringList fields;
};

bool isLineEnd(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

using Records = Result<QList<CsvRecord>, CsvProblem>;

// Splits the text into records; a problem ends the reading.
Records splitRecords(const QString &text) {
    QList<CsvRecord> records;
    // Records and the line counter both start at 1, so every reported line number is 1-based.
    CsvRecord record{1, {}};
    QString field;
    int line = 1;
    qsizetype i = 0;
    // By the time this runs, line has already moved past the line end, so the next record starts
    // on the new line.
    const auto endRecord = [&] {
        record.fields.append(field);
        field.clear();
        // A blank line is no record.
        if (record.fields.size() > 1 || !record.fields.first().isEmpty())
            records.append(record);
        record = {line, {}};
    };
    while (i < text.size()) {
        const QChar c = text.at(i);
        // A quote opens a quoted field only at the start of a field. A quote in the middle, as in
        // ab"c, is kept as plain text.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            const int quoteLine = line;
            ++i;
            for (;; ++i) {
                if (i >= text.size()) {
                    return Records::failure(
                        {quoteLine, QStringLiteral("a quoted field is not closed")});
                }
                if (text.at(i) == QLatin1Char('"')) {
                    // A doubled quote inside a quoted field stands for one literal quote
                    // character.
                    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Newlines inside quotes belong to the field, but they still advance line, so
                // later rows report their real line numbers.
                if (text.at(i) == QLatin1Char('\n'))
                    ++line;
                field += text.at(i);
            }
            // After the closing quote, only a comma, a line end or the end of the text may follow;
            // "ab"x is refused.
            if (i < text.size() && text.at(i) != QLatin1Char(',') && !isLineEnd(text.at(i))) {
                return Records::failure({line, QStringLiteral("text follows a closing quote")});
            }
            // i already points past the closing quote, so the loop continues without the ++i
            // below.
            continue;
        }
        if (c == QLatin1Char(',')) {
            record.fields.append(field);
            field.clear();
        } else if (isLineEnd(c)) {
            // CR LF is read as a single line end, so Windows files do not produce blank records or
            // double line counts.
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++line;
            endRecord();
        } else {
            field += c;
        }
        ++i;
    }
    // Handles a last row that has no line end after it. A trailing comma leaves fields non-empty,
    // so that row is kept too.
    if (!field.isEmpty() || !record.fields.isEmpty())
        endRecord();
    return records;
}

bool isHeader(const QStringList &fields) {
    static const QStringList expected = {QStringLiteral("barcode"), QStringLiteral("name"),
                                         QStringLiteral("guige"), QStringLiteral("price")};
    if (fields.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Matching trims each header cell and ignores case, so " Barcode ,NAME,guige,Price" is
        // accepted.
        if (fields.at(i).trimmed().compare(expected.at(i), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

} // namespace

GoodsCsv readGoodsCsv(const QByteArray &data) {
    GoodsCsv result;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(data);
    if (decoder.hasError()) {
        result.problems.append({0, QStringLiteral("the file is not UTF-8 text")});
        return result;
    }
    const Records split = splitRecords(text);
    if (!split) {
        result.problems.append(split.error());
        return result;
    }
    const QList<CsvRecord> &records = *split;
    if (records.isEmpty() || !isHeader(records.first().fields)) {
        result.problems.append(
            {records.isEmpty() ? 1 : records.first().line,
             QStringLiteral("the first row must be the header barcode,name,guige,price")});
        return result;
    }
    QHash<QString, int> lineOfBarcode;
    for (const CsvRecord &record : records.mid(1)) {
        if (record.fields.size() != 4) {
            result.problems.append(
                {record.line,
                 QStringLiteral("4 fields expected, %1 found").arg(record.fields.size())});
            continue;
        }
        // The price is trimmed and parsed with two decimals. For example, "3.5" becomes 350 cents,
        // and "3.505" is refused.
        const std::optional<qint64> cents =
            parseDecimal(record.fields.at(3).trimmed(), kPriceFractionDigits);
        if (!cents) {
            result.problems.append(
                {record.line,
                 QStringLiteral("the price is not a number with at most two decimals")});
            continue;
        }
        const Goods goods{record.fields.at(0).trimmed(), record.fields.at(1).trimmed(),
                          record.fields.at(2).trimmed(), *cents};
        const QString goodsFault = goodsProblem(goods);
        if (!goodsFault.isEmpty()) {
            result.problems.append({record.line, goodsFault});
            continue;
        }
        // Record lines start at 1, so 0 from value() means the barcode is not yet in the table. A
        // repeat is reported against the line of its first use.
        if (const int first = lineOfBarcode.value(goods.barcode); first != 0) {
            result.problems.append(
                {record.line, QStringLiteral("the barcode is on line %1 already").arg(first)});
            continue;
        }
        lineOfBarcode.insert(goods.barcode, record.line);
        result.goods.append(goods);
    }
    return result;
}

} // namespace veltaro::standin
