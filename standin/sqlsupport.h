#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// The few SQL building blocks the store's files share.
namespace veltaro::standin::sql {

// Times are stored as UTC ISO 8601 texts with milliseconds, which sort as they read.
QString timeText(const QDateTime &time);
QDateTime timeFromText(const QVariant &text);

// A text to bind: never NULL, which a null QString would bind as.
QVariant textValue(const QString &text);

// Runs a statement with positional values; the caller reads the rows, if any.
bool run(QSqlQuery &query, const char *sql, const QVariantList &values = {});

// BEGIN IMMEDIATE takes the write lock at once, so that a stand-in and an admin command writing
// the same file wait for each other instead of failing half-way through. Rolls back unless
// committed.
class WriteTransaction {
public:
    explicit WriteTransaction(const QSqlDatabase &db);
    ~WriteTransaction();
    Q_DISABLE_COPY_MOVE(WriteTransaction)

    bool isActive() const { return m_active; }
    QString errorString() const { return m_error; }
    bool commit();

private:
    QSqlDatabase m_db;
    QString m_error;
    bool m_active = false;
};

} // namespace veltaro::standin::sql
