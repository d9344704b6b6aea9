#pragma once

#include "batch/columns.h"
#include "batch/tablewriter.h"
#include "core/result.h"
#include "sheets/sheet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace veltaro::sheets {

// Where each column stands in the kind's template header.
const batch::ColumnMap &templateColumns(BatchKind kind);

// A line's cells in the order of the kind's template header, texts as entered.
QStringList templateFields(BatchKind kind, const SheetLine &line);

// The lines as a file in the template's format, which veltaro-batch sends as it is: the template
// header, then one row a line, every cell text.
Result<QByteArray> sheetFile(batch::TableFormat format, BatchKind kind,
                             const QList<SheetLine> &lines);
// The CSV form, whose hash stands for the sheet's content in the journal.
QByteArray sheetCsv(BatchKind kind, const QList<SheetLine> &lines);

// Writes the lines to `path`, whole or not at all: an .xlsx workbook where the name ends so, a CSV
// file otherwise.
Result<> exportSheet(const QString &path, BatchKind kind, const QList<SheetLine> &lines);

} // namespace veltaro::sheets
