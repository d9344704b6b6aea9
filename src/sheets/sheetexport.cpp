#include "sheets/sheetexport.h"

#include "batch/csvwriter.h"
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

QByteArray sheetCsv(BatchKind kind, const QList<SheetLine> &lines) {
    QString text = batch::csvRecord(batch::templateHeader(kind));
    for (const SheetLine &line : lines)
        text += batch::csvRecord(templateFields(kind, line));
    return batch::csvBytes(text);
}

Result<> exportSheet(const QString &path, BatchKind kind, const QList<SheetLine> &lines) {
    return batch::writeCsvFile(path, sheetCsv(kind, lines));
}

} // namespace veltaro::sheets
