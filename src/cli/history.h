#pragma once

#include <QString>
#include <QTextStream>

namespace veltaro::cli {

// `veltaro-batch history [FILE]`: the journal's batches (source, service, runs, rows per state,
// rows never sent included), or the rows of FILE's batches with their state and time. Reads the
// journal only, as a dry run does. Returns the exit code.
int showHistory(const QString &journalPath, const QString &file, QTextStream &out,
                QTextStream &err);

} // namespace veltaro::cli
