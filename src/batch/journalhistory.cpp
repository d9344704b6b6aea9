/*
 * Writes the rows a run plans before they are sent, re-keys a sheet's rows left by an earlier
 * journal, and reads the batch and row lists that history shows. markPlanned and rekey act on the
 * batch selected by readBatch or startBatch; history and historyRows take any batch and need no
 * selection. Row states are stored as RowState's integer values and read back by casting, so the
 * enum's order has to stay.
 */
#include "batch/journal.h"

#include "batch/words.h"
#include "storage/sqlvalues.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace veltaro::batch {

using storage::sqlvalues::now;
using storage::sqlvalues::text;

// All rows go in one transaction: a failing insert rolls back, leaving none of this call's rows on
// record. An empty list commits nothing and succeeds.
bool Journal::markPlanned(const QList<RowRecord> &rows) {
    QSqlDatabase db = database();
    if (!db.transaction())
        return fail(journalWriteFailedText(), db.lastError().text());
    QSqlQuery query(db);
    // INSERT OR IGNORE skips a row whose batch, digest and occurrence, the rows table's primary
    // key, are already on record, so a row sent, acknowledged or refused before keeps its state
    // and reply instead of going back to Planned.
    query.prepare(QStringLiteral(
        "INSERT OR IGNORE INTO rows (batch_id, digest, occurrence, line, barcode, state,"
        " updated_at, line_id, body_digest, body_occurrence, quantity, counted_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const RowRecord &row : rows) {
        bindRow(query, row, RowState::Planned);
        if (!query.exec()) {
            const QString error = query.lastError().text();
            db.rollback();
            return fail(journalWriteFailedText(), error);
        }
    }
    if (!db.commit())
        return fail(journalWriteFailedText(), db.lastError().text());
    return true;
}

// A legacy row was keyed by its body, so it is found by body digest and occurrence and given the
// line's key, id and number; its body columns stay, so it is still matched by body. line_id IS
// NULL limits this to rows not yet re-keyed: a second call, or a body not on record, changes no
// row and fails.
bool Journal::rekey(const RowRecord &row) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE rows SET digest = ?, occurrence = ?, line_id = ?,"
                                 " line = ? WHERE batch_id = ? AND digest = ? AND occurrence = ?"
                                 " AND line_id IS NULL"));
    query.addBindValue(row.key.digest);
    query.addBindValue(row.key.occurrence);
    query.addBindValue(row.lineId);
    query.addBindValue(row.line);
    query.addBindValue(m_batchId);
    query.addBindValue(row.body.digest);
    query.addBindValue(row.body.occurrence);
    if (!query.exec() || query.numRowsAffected() != 1)
        return fail(journalWriteFailedText(), query.lastError().text());
    return true;
}

bool Journal::history(QList<BatchHistory> *batches, const QString &source) {
    QSqlQuery query(database());
    query.prepare(
        QStringLiteral("SELECT b.id, b.source, b.content_hash, b.created_at, b.url, b.closed_at,"
                       " (SELECT count(*) FROM runs r WHERE r.batch_id = b.id),"
                       " (SELECT max(r.started_at) FROM runs r WHERE r.batch_id = b.id), ") +
        titleColumn() +
        QStringLiteral(" FROM batches b WHERE ? = '' OR b.source = ? ORDER BY b.id DESC"));
    // text() makes the default, a null QString, bind as '', so ? = '' holds and every batch is
    // listed; bound as NULL it would match none.
    query.addBindValue(text(source));
    query.addBindValue(text(source));
    if (!query.exec())
        return fail(journalReadFailedText(), query.lastError().text());
    // Maps a batch id to its index in batches, taken before the append, so a list passed in
    // non-empty is still indexed right.
    QHash<qint64, qsizetype> byId;
    while (query.next()) {
        BatchHistory batch;
        batch.batch.id = query.value(0).toLongLong();
        batch.batch.source = query.value(1).toString();
        batch.batch.contentHash = query.value(2).toByteArray();
        batch.batch.createdAt = query.value(3).toString();
        batch.url = query.value(4).toString();
        // A NULL closed_at reads as empty: the source's open batch.
        batch.closedAt = query.value(5).toString();
        batch.runs = query.value(6).toInt();
        batch.lastRunAt = query.value(7).toString();
        batch.batch.title = query.value(8).toString();
        byId.insert(batch.batch.id, batches->size());
        batches->append(batch);
    }
    // Counts rows of every batch in one query; counts for batches not listed, such as another
    // source's, are skipped, and a state with no rows stays absent from the hash.
    if (!query.exec(QStringLiteral("SELECT batch_id, state, count(*) FROM rows"
                                   " GROUP BY batch_id, state")))
        return fail(journalReadFailedText(), query.lastError().text());
    while (query.next()) {
        const auto at = byId.constFind(query.value(0).toLongLong());
        if (at != byId.constEnd())
            (*batches)[*at].rows[RowState(query.value(1).toInt())] = query.value(2).toInt();
    }
    return true;
}

bool Journal::historyRows(qint64 batchId, QList<HistoryRow> *rows) {
    QSqlQuery query(database());
    // occurrence orders rows that share a line number.
    query.prepare(QStringLiteral("SELECT line, barcode, state, updated_at, reply FROM rows"
                                 " WHERE batch_id = ? ORDER BY line, occurrence"));
    query.addBindValue(batchId);
    if (!query.exec())
        return fail(journalReadFailedText(), query.lastError().text());
    while (query.next()) {
        rows->append({query.value(0).toInt(), query.value(1).toString(),
                      RowState(query.value(2).toInt()), query.value(3).toString(),
                      query.value(4).toString()});
    }
    return true;
}

} // namespace veltaro::batch
