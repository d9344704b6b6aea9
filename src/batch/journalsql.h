#pragma once

#include "batch/journal.h"

#include <QDateTime>
#include <QSqlQuery>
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

// A NULL where there is nothing to keep.
inline QVariant orNull(const QString &value) {
    return value.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(value);
}

// Binds, in this order, what the journal keeps beside a row's state.
inline void bindRowRecord(QSqlQuery &query, const RowRecord &row) {
    query.addBindValue(row.lineId == 0 ? QVariant(QMetaType(QMetaType::LongLong))
                                       : QVariant(row.lineId));
    query.addBindValue(row.body.digest);
    query.addBindValue(row.body.occurrence);
    query.addBindValue(orNull(row.quantity));
    query.addBindValue(orNull(row.countedAt));
}

} // namespace veltaro::batch::journalsql
