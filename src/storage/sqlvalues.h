#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// How the stores put values into SQLite.
namespace veltaro::storage::sqlvalues {

// When something happened, as the stores keep it: UTC, ISO 8601.
inline QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Never NULL, which a null QString would bind as.
inline QVariant text(const QString &value) {
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

// A NULL where there is nothing to keep.
inline QVariant orNull(const QString &value) {
    return value.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(value);
}

} // namespace veltaro::storage::sqlvalues
