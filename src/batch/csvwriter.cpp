#include "batch/csvwriter.h"

#include "batch/words.h"

#include <QSaveFile>

namespace veltaro::batch {

namespace {

QString csvField(const QString &text) {
    const bool quote =
        text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quote)
        return text;
    QString quoted = text;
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

Result<> writeCsvFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Result<>::failure(fileErrorText(path, true));
    return {};
}

} // namespace veltaro::batch
