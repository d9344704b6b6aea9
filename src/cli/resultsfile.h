#pragma once

#include "batch/vocabulary.h"
#include "core/result.h"

#include <QList>
#include <QString>

namespace veltaro::cli {

// FILE.results.csv beside the input FILE.csv.
QString defaultResultsPath(const QString &inputPath);

// Whether a results file can be written at `path`, tried without leaving anything behind.
Result<> checkWritable(const QString &path);

// One line per row in line order: line, barcode, outcome, the reply's first 200 characters. UTF-8
// with a BOM, which spreadsheet programs need to read it as UTF-8.
Result<> writeResults(const QString &path, QList<batch::RowResult> results);

} // namespace veltaro::cli
