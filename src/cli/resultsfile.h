#pragma once

#include "batch/types.h"
#include "core/result.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace veltaro::cli {

// FILE.results-20261213-093000.csv beside the input FILE.csv, for a run started at `startedAt`:
// each run keeps its own, and a name already taken gets a number (-2, -3, ...).
QString defaultResultsPath(const QString &inputPath, const QDateTime &startedAt);

// Whether a results file can be written at `path`, tried without leaving anything behind.
Result<> checkWritable(const QString &path);

// One line per row in line order: line, barcode, name (stock-in), quantity or count, outcome, and
// the service's words or what happened (the first 200 characters). A path ending in .xlsx gets a
// workbook (text cells, the header frozen, the outcome shaded); any other a CSV file, UTF-8 with a
// BOM, which spreadsheet programs on Chinese Windows need to read it as UTF-8, where a cell that
// a spreadsheet would take for a formula starts with '.
Result<> writeResults(const QString &path, batch::BatchKind kind, QList<batch::RowResult> results);
// The same as CSV at defaultResultsPath(), named when it is written: another run started in the
// same second may have taken the name meanwhile, and a file already there is never replaced. The
// path written.
Result<QString> writeResultsBeside(const QString &inputPath, const QDateTime &startedAt,
                                   batch::BatchKind kind, QList<batch::RowResult> results);

} // namespace veltaro::cli
