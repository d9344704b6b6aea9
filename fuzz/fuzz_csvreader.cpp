// The CSV reader on any bytes: it ends, keeps its line numbers in order, and what it reads it
// reads again unchanged once written back out with every field quoted. The row checks then run
// on every record for both kinds of file.

#include "batch/batchfile.h"
#include "batch/csvreader.h"
#include "batch/words.h"
#include "fuzzcheck.h"

#include <QBuffer>
#include <QList>
#include <cstdint>

using namespace veltaro::batch;

namespace {

// Records read before an error are kept, and failed tells that the reading stopped on Error rather
// than End.
struct Reading {
    bool failed = false;
    QList<CsvRecord> records;
};

// Takes the bytes by value so the QBuffer can point at a copy of its own. One record object is
// reused for every call.
Reading readAll(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(buffer);
    Reading reading;
    int lastLine = 0;
    CsvRecord record;
    while (true) {
        const CsvReader::Status status = reader.next(&record);
        if (status == CsvReader::Status::End)
            break;
        if (status == CsvReader::Status::Error) {
            // The error must carry a line number of at least 0 and a non-empty message, and any
            // further call must keep returning Error.
            FUZZ_CHECK(reader.problem().line >= 0 && !problemMessage(reader.problem()).isEmpty());
            // An error is final.
            FUZZ_CHECK(reader.next(&record) == CsvReader::Status::Error);
            reading.failed = true;
            break;
        }
        // Line numbers must strictly increase. A record must not be empty or made only of blank
        // fields.
        FUZZ_CHECK(record.line > lastLine);
        FUZZ_CHECK(!record.fields.isEmpty());
        FUZZ_CHECK(std::any_of(record.fields.cbegin(), record.fields.cend(),
                               [](const QString &field) { return !field.trimmed().isEmpty(); }));
        lastLine = record.line;
        reading.records.append(record);
    }
    return reading;
}

QByteArray writeQuoted(const QList<CsvRecord> &records, QChar separator) {
    QString text;
    for (const CsvRecord &record : records) {
        QStringList fields;
        // Each field is copied, so doubling its quotes leaves the records untouched: a"b is
        // written as "a""b".
        for (QString field : record.fields)
            fields.append(u'"' + field.replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                          u'"');
        text += fields.join(separator) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

void checkRows(BatchKind kind, QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    BatchFile file(kind, QLocale::c());
    // A file that fails to open produces no rows and so has nothing to check.
    if (!file.open(buffer))
        return;
    CheckedRow row;
    while (file.next(&row) == BatchFile::Status::Row) {
        // A row that may be sent holds what the window's fields could hold.
        if (row.isValid(false)) {
            FUZZ_CHECK(!row.goods.barcode.isEmpty() && row.goods.barcode.size() <= 30);
            FUZZ_CHECK(row.goods.quantity.size() <= 8);
            for (const double price : {row.goods.costPrice, row.goods.price, row.goods.memberPrice})
                FUZZ_CHECK(price >= 0 && price <= 999999);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Reading first = readAll(bytes);
    // The round trip runs only when the first reading succeeded and found records. A second reader
    // is started on the same bytes to learn the separator it chose, and writing with that
    // separator must read back with the same records, field for field.
    if (!first.failed && !first.records.isEmpty()) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        CsvReader reader(buffer);
        FUZZ_CHECK(reader.start());
        const Reading again = readAll(writeQuoted(first.records, reader.separator()));
        FUZZ_CHECK(!again.failed && again.records.size() == first.records.size());
        for (qsizetype i = 0; i < first.records.size(); ++i)
            FUZZ_CHECK(again.records.at(i).fields == first.records.at(i).fields);
    }
    // The row checks run on the original bytes for both kinds, whatever the CSV reading gave.
    checkRows(BatchKind::StockIn, bytes);
    checkRows(BatchKind::StockTake, bytes);
    return 0;
}
