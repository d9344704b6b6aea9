#pragma once

#include "batch/columns.h"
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

// The lines as a CSV file in the template's format, which veltaro-batch sends as it is: the
// template header, then one record a line.
QByteArray sheetCsv(BatchKind kind, const QList<SheetLine> &lines);

// Writes sheetCsv() to `path`, whole or not at all.
Result<> exportSheet(const QString &path, BatchKind kind, const QList<SheetLine> &lines);

} // namespace veltaro::sheets
