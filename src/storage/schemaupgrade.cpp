/*
 * Runs the schema steps still due, in order, each in its own transaction.
 */
#include "storage/schemaupgrade.h"

#include <QSqlError>
#include <QSqlQuery>

namespace veltaro::storage {

Result<> upgradeSchema(QSqlDatabase db, int version, const QList<QList<const char *>> &versions) {
    QSqlQuery query(db);
    // Entry next holds the statements that take the database from version next to next+1. From
    // version 1 with three entries, entries 1 and 2 run and user_version ends at 3.
    for (qsizetype next = version; next < versions.size(); ++next) {
        if (!db.transaction())
            return Result<>::failure(db.lastError().text());
        bool done = true;
        for (const char *statement : versions.at(next))
            done = done && query.exec(QString::fromLatin1(statement));
        done = done && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(next + 1));
        // The failing statement's error is read before commit or rollback. The && chain stops at
        // the first failure.
        const QString error = query.lastError().text();
        if (!done || !db.commit()) {
            db.rollback();
            return Result<>::failure(done ? db.lastError().text() : error);
        }
    }
    return {};
}

} // namespace veltaro::storage
