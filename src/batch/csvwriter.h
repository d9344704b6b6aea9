#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace veltaro::batch {

// One record as CsvReader reads it back, field for field: quoted where a comma, a quote or a line
// end would otherwise split it, and ended with CRLF.
QString csvRecord(const QStringList &fields);

// `text` as a CSV file's bytes: UTF-8 with a byte-order mark, which spreadsheet programs on
// Chinese Windows need to read it as UTF-8.
QByteArray csvBytes(const QString &text);

} // namespace veltaro::batch
