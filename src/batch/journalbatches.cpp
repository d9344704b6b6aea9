#include "batch/journal.h"

#include "batch/journalsql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace veltaro::batch {

using journalsql::now;
using journalsql::text;

namespace {

// A batch with how many of its rows were acknowledged, and when last.
const QString kBatchColumns =
    QStringLiteral(
        "SELECT b.id, b.source, b.content_hash, b.created_at,"
        " (SELECT count(*) FROM rows r WHERE r.batch_id = b.id AND r.state = %1),"
        " (SELECT max(r.updated_at) FROM rows r WHERE r.batch_id = b.id AND r.state = %1)"
        " FROM batches b ")
        .arg(int(RowState::Acknowledged));

} // namespace

bool Journal::readBatches(QSqlQuery &query, QList<BatchRecord> *batches) {
    if (!query.exec())
        return fail(QStringLiteral("日志读取失败"), query.lastError().text());
    while (query.next()) {
        batches->append({query.value(0).toLongLong(), query.value(1).toString(),
                         query.value(2).toByteArray(), query.value(3).toString(),
                         query.value(4).toInt(), query.value(5).toString()});
    }
    return true;
}

bool Journal::openBatch(const BatchIdentity &identity, std::optional<BatchRecord> *batch) {
    QSqlQuery query(database());
    query.prepare(kBatchColumns + QStringLiteral("WHERE b.source = ? AND b.url = ? AND"
                                                 " b.closed_at IS NULL ORDER BY b.id DESC"));
    query.addBindValue(text(identity.source));
    query.addBindValue(text(identity.serviceUrl));
    QList<BatchRecord> found;
    if (!readBatches(query, &found))
        return false;
    *batch = found.isEmpty() ? std::nullopt : std::optional(found.first());
    return true;
}

bool Journal::batch(qint64 batchId, std::optional<BatchRecord> *batch) {
    QSqlQuery query(database());
    query.prepare(kBatchColumns + QStringLiteral("WHERE b.id = ?"));
    query.addBindValue(batchId);
    QList<BatchRecord> found;
    if (!readBatches(query, &found))
        return false;
    *batch = found.isEmpty() ? std::nullopt : std::optional(found.first());
    return true;
}

bool Journal::copiesOf(const BatchIdentity &identity, QList<BatchRecord> *batches) {
    if (identity.contentHash.isEmpty())
        return true;
    QSqlQuery query(database());
    query.prepare(kBatchColumns + QStringLiteral("WHERE b.content_hash = ? AND b.url = ? AND"
                                                 " b.source <> ? AND b.closed_at IS NULL"
                                                 " ORDER BY b.id"));
    query.addBindValue(identity.contentHash);
    query.addBindValue(text(identity.serviceUrl));
    query.addBindValue(text(identity.source));
    QList<BatchRecord> found;
    if (!readBatches(query, &found))
        return false;
    for (const BatchRecord &batch : std::as_const(found)) {
        if (batch.acknowledged > 0)
            batches->append(batch);
    }
    return true;
}

bool Journal::continueBatch(qint64 batchId, const BatchIdentity &identity) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE batches SET source = ?, content_hash = ? WHERE id = ?"));
    query.addBindValue(text(identity.source));
    query.addBindValue(identity.contentHash);
    query.addBindValue(batchId);
    if (!query.exec() || query.numRowsAffected() != 1)
        return fail(QStringLiteral("日志写入失败"), query.lastError().text());
    m_batchId = batchId;
    return true;
}

bool Journal::startBatch(const BatchIdentity &identity) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE batches SET closed_at = ?"
                                 " WHERE source = ? AND url = ? AND closed_at IS NULL"));
    query.addBindValue(now());
    query.addBindValue(text(identity.source));
    query.addBindValue(text(identity.serviceUrl));
    if (!query.exec())
        return fail(QStringLiteral("日志写入失败"), query.lastError().text());
    query.prepare(QStringLiteral("INSERT INTO batches (source, url, content_hash, created_at)"
                                 " VALUES (?, ?, ?, ?)"));
    query.addBindValue(text(identity.source));
    query.addBindValue(text(identity.serviceUrl));
    query.addBindValue(identity.contentHash);
    query.addBindValue(now());
    if (!query.exec())
        return fail(QStringLiteral("日志写入失败"), query.lastError().text());
    m_batchId = query.lastInsertId().toLongLong();
    return true;
}

bool Journal::selectBatch(const BatchIdentity &identity) {
    std::optional<BatchRecord> open;
    if (!openBatch(identity, &open))
        return false;
    return open ? continueBatch(open->id, identity) : startBatch(identity);
}

bool Journal::acknowledgedRows(qint64 batchId, QList<JournalRow> *rows) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT line, barcode, digest, occurrence FROM rows"
                                 " WHERE batch_id = ? AND state = ? ORDER BY line"));
    query.addBindValue(batchId);
    query.addBindValue(int(RowState::Acknowledged));
    if (!query.exec())
        return fail(QStringLiteral("日志读取失败"), query.lastError().text());
    while (query.next()) {
        rows->append({query.value(0).toInt(),
                      query.value(1).toString(),
                      {query.value(2).toByteArray(), query.value(3).toInt()},
                      RowState::Acknowledged});
    }
    return true;
}

bool Journal::beginRun(const BatchIdentity &identity) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO runs (batch_id, source, content_hash, started_at)"
                                 " VALUES (?, ?, ?, ?)"));
    query.addBindValue(m_batchId);
    query.addBindValue(text(identity.source));
    query.addBindValue(identity.contentHash);
    query.addBindValue(now());
    if (!query.exec())
        return fail(QStringLiteral("日志写入失败"), query.lastError().text());
    m_runId = query.lastInsertId().toLongLong();
    return true;
}

bool Journal::endRun() {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE runs SET ended_at = ? WHERE id = ?"));
    query.addBindValue(now());
    query.addBindValue(m_runId);
    if (!query.exec())
        return fail(QStringLiteral("日志写入失败"), query.lastError().text());
    return true;
}

} // namespace veltaro::batch
