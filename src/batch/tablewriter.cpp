/*
 * Chooses a table's form from a file name, builds the matching writer, and saves the finished
 * bytes through QSaveFile.
 */
#include "batch/tablewriter.h"

#include "batch/csvtablewriter.h"
#include "batch/words.h"
#include "batch/xlsxtablewriter.h"

#include <QSaveFile>

namespace veltaro::batch {

TableFormat tableFormatOf(const QString &path) {
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? TableFormat::Xlsx
                                                                       : TableFormat::Csv;
}

std::unique_ptr<TableWriter> makeTableWriter(TableFormat format, const TableLayout &layout) {
    if (format == TableFormat::Xlsx)
        return std::make_unique<XlsxTableWriter>(layout);
    return std::make_unique<CsvTableWriter>(layout);
}

Result<> writeTableFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // open, a short write or a failed commit leaves any earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Result<>::failure(fileErrorText(path, true));
    return {};
}

} // namespace veltaro::batch
