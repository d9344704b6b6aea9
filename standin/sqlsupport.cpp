/*
 * Small helpers over Qt Sql: time texts, text binding that never gives NULL, prepared statements
 * with positional values, and a scoped write transaction that rolls back unless commit() succeeds.
 */
#include "standin/sqlsupport.h"

#include <QSqlError>

namespace veltaro::standin::sql {

QString timeText(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime timeFromText(const QVariant &text) {
    return QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
}

QVariant textValue(const QString &text) {
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

bool run(QSqlQuery &query, const char *sql, const QVariantList &values) {
    if (!query.prepare(QLatin1String(sql)))
        return false;
    // Values bind in list order to the statement's ? placeholders.
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

WriteTransaction::WriteTransaction(const QSqlDatabase &db)
    : m_db(db) {
    QSqlQuery query(m_db);
    m_active = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
    // A failed BEGIN leaves m_active false, so the destructor sends no ROLLBACK.
    if (!m_active)
        m_error = query.lastError().text();
}

WriteTransaction::~WriteTransaction() {
    if (m_active)
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

bool WriteTransaction::commit() {
    QSqlQuery query(m_db);
    // A failed COMMIT keeps m_active true, so the destructor still rolls the transaction back.
    if (!query.exec(QStringLiteral("COMMIT"))) {
        m_error = query.lastError().text();
        return false;
    }
    m_active = false;
    return true;
}

} // namespace veltaro::standin::sql
