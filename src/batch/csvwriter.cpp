/*
 * Turns fields into CSV text that CsvReader reads back: csvRecord joins fields with commas and
 * ends each record with CRLF, and csvBytes encodes the gathered records as UTF-8 behind a
 * byte-order mark.
 */
#include "batch/csvwriter.h"

namespace veltaro::batch {

namespace {

QString csvField(const QString &text) {
    const bool quote =
        text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quote)
        return text;
    QString quoted = text;
    // A quote inside a quoted field is written twice, so a"b goes out as "a""b".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString csvRecord(const QStringList &fields) {
    QString record;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            record += u',';
        record += csvField(fields.at(i));
    }
    return record + QStringLiteral("\r\n");
}

QByteArray csvBytes(const QString &text) {
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace veltaro::batch
