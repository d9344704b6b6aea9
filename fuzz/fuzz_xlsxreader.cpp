// The .xlsx reader on any workbook: a file as it comes (starting with "PK"), or parts of one
// zipped here, so that the fuzzer works on the XML rather than on zip checksums. The input
// splits at NUL bytes into the sheet's rows, then the shared strings, styles and workbook
// parts, each in place of the usual one when given. The reader ends, its lines rise, every row
// it gives has something in it and no more columns than the limit, an error is final and names a
// problem in words, and reading the sheet again gives the same rows.

#include "batch/batchfile.h"
#include "batch/words.h"
#include "batch/xlsxreader.h"
#include "fuzzcheck.h"
#include "testing/testworkbook.h"

#include <QBuffer>
#include <QList>
#include <cstdint>

using namespace veltaro::batch;

namespace {

QByteArray workbookOf(const QByteArray &input) {
    if (input.startsWith("PK"))
        return input;
    const QList<QByteArray> pieces = input.split('\0');
    veltaro::test::TestWorkbook workbook;
    workbook.sheets.append({QStringLiteral("Sheet1"), pieces.at(0)});
    workbook.sharedStrings = QStringList{QString()};
    workbook.styleFormats = {0};
    QList<veltaro::test::WorkbookPart> parts = workbook.parts();
    const QStringList names{QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/styles.xml"),
                            QStringLiteral("xl/workbook.xml")};
    for (qsizetype i = 1; i < pieces.size() && i <= names.size(); ++i)
        parts = veltaro::test::withPart(parts, names.at(i - 1), pieces.at(i));
    return veltaro::test::zipParts(parts);
}

// Every row until the end or an error; nullopt after an error.
std::optional<QList<WorkbookRecord>> readRows(XlsxReader &reader, const WorkbookLimits &limits) {
    QList<WorkbookRecord> records;
    WorkbookRecord record;
    while (true) {
        switch (reader.next(&record)) {
        case XlsxReader::Status::End:
            FUZZ_CHECK(reader.next(&record) == XlsxReader::Status::End);
            return records;
        case XlsxReader::Status::Error:
            FUZZ_CHECK(!problemMessage(reader.problem()).isEmpty());
            FUZZ_CHECK(reader.next(&record) == XlsxReader::Status::Error);
            return std::nullopt;
        case XlsxReader::Status::Record:
            break;
        }
        FUZZ_CHECK(records.isEmpty() || record.line > records.last().line);
        FUZZ_CHECK(record.fields.size() <= limits.columns);
        FUZZ_CHECK(!record.formulas.isEmpty() ||
                   std::any_of(record.fields.cbegin(), record.fields.cend(),
                               [](const QString &field) { return !field.trimmed().isEmpty(); }));
        records.append(record);
        FUZZ_CHECK(records.size() <= limits.rows);
    }
}

void checkRows(BatchKind kind, QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    BatchFile file(kind, QLocale::c());
    if (!file.open(buffer)) {
        FUZZ_CHECK(!problemMessage(file.problem()).isEmpty());
        return;
    }
    CheckedRow row;
    while (file.next(&row) == BatchFile::Status::Row) {
        if (row.isValid(false)) {
            FUZZ_CHECK(!row.goods.barcode.isEmpty() && row.goods.barcode.size() <= 30);
            FUZZ_CHECK(row.goods.quantity.size() <= 8);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QByteArray bytes =
        workbookOf(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    WorkbookLimits limits;
    limits.rows = 50;
    limits.columns = 20;
    limits.unpackedBytes = 1 << 20;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    XlsxReader reader(buffer, limits);
    if (!reader.open()) {
        FUZZ_CHECK(!problemMessage(reader.problem()).isEmpty());
    } else if (const std::optional<QList<WorkbookRecord>> first = readRows(reader, limits)) {
        FUZZ_CHECK(reader.restart());
        const std::optional<QList<WorkbookRecord>> again = readRows(reader, limits);
        FUZZ_CHECK(again && again->size() == first->size());
        for (qsizetype i = 0; i < first->size(); ++i)
            FUZZ_CHECK(again->at(i).line == first->at(i).line &&
                       again->at(i).fields == first->at(i).fields);
    }
    checkRows(BatchKind::StockIn, bytes);
    checkRows(BatchKind::StockTake, bytes);
    return 0;
}
