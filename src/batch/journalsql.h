#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// What the journal's sources share about its SQL.
namespace veltaro::batch::journalsql {

// When something happened, as the journal keeps it: UTC, ISO 8601.
inline QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Never NULL, which a null QString would bind as.
inline QVariant text(const QString &value) {
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

} // namespace veltaro::batch::journalsql
