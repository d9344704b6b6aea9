#pragma once

#include "batch/problem.h"
#include "core/result.h"
#include "sheets/sheet.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace veltaro::sheets {

struct ImportedLines {
    // The rows the checks let through, warnings and all, in the file's order.
    QList<SheetLine> lines;
    // Each line's line in the file, parallel to `lines`.
    QList<int> fileLines;
    // Every problem of every row, with its line in the file; a row with an error is not among
    // the lines.
    QList<batch::Problem> problems;
    // Header cells that name no column of the kind, as written.
    QStringList ignoredColumns;
};

// Reads a file as veltaro-batch reads it (UTF-8 or GB18030, any of the column names). Fails with
// the problem where the file as a whole cannot be read as the kind, or has no rows.
Result<ImportedLines, batch::Problem> importSheet(const QString &path, BatchKind kind,
                                                  const QLocale &locale = QLocale());

} // namespace veltaro::sheets
