#include "sheets/sheetexport.h"

#include "batch/problem.h"

namespace veltaro::sheets {

// The batch's reader decides where the template's columns stand, so that a sheet is read as
// veltaro-batch reads its export.
const batch::ColumnMap &templateColumns(BatchKind kind) {
    static const auto columnsOf = [](BatchKind of) {
        return *batch::ColumnMap::fromHeader(of, batch::templateHeader(of));
    };
    static const batch::ColumnMap stockIn = columnsOf(BatchKind::StockIn);
    static const batch::ColumnMap stockTake = columnsOf(BatchKind::StockTake);
    return kind == BatchKind::StockIn ? stockIn : stockTake;
}

QStringList templateFields(BatchKind kind, const SheetLine &line) {
    const batch::ColumnMap &columns = templateColumns(kind);
    QStringList fields(columns.fieldCount());
    for (int i = 0; i < batch::kColumnCount; ++i) {
        if (const int position = columns.position(batch::Column(i)); position >= 0)
            fields[position] = fieldOf(line, batch::Column(i));
    }
    return fields;
}

// The template's header and a line's fields, as veltaro-batch reads them back; a workbook's barcode
// column stays text where the operator edits the file.
Result<QByteArray> sheetFile(batch::TableFormat format, BatchKind kind,
                             const QList<SheetLine> &lines) {
    const std::unique_ptr<batch::TableWriter> table = batch::makeTableWriter(
        format, {.barcodeColumn = templateColumns(kind).position(batch::Column::Barcode)});
    table->addHeader(batch::templateHeader(kind));
    for (const SheetLine &line : lines)
        table->addRow(templateFields(kind, line));
    return table->finish();
}

QByteArray sheetCsv(BatchKind kind, const QList<SheetLine> &lines) {
    return *sheetFile(batch::TableFormat::Csv, kind, lines); // CSV text cannot fail to be made
}

Result<> exportSheet(const QString &path, BatchKind kind, const QList<SheetLine> &lines) {
    const Result<QByteArray> bytes = sheetFile(batch::tableFormatOf(path), kind, lines);
    if (!bytes)
        return Result<>::failure(bytes.error());
    return batch::writeTableFile(path, *bytes);
}

} // namespace veltaro::sheets
