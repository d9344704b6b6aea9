/*
 * Reads and writes the journal's batches and runs: finding a source's open batch, selecting one
 * (readBatch) or starting a new one (startBatch), marking it a new delivery, linking it into a
 * group, listing its acknowledged rows and recording each run. readBatch and startBatch set the
 * selected batch's id, service URL, shop, group and new-delivery time, which markNewDelivery,
 * linkWith and beginRun then use, so one of the two must come first. beginRun keeps the id of the
 * run it records for endRun. Each method returns false through fail() when a statement fails.
 */
#include "batch/journal.h"

#include "batch/words.h"
#include "storage/sqlvalues.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace veltaro::batch {

using storage::sqlvalues::now;
using storage::sqlvalues::text;

namespace {

// A batch with how many of its rows were acknowledged, and when last, how many may have been,
// and its title (`title`: the column, or NULL where the journal has none).
QString batchColumns(const QString &title) {
    // Eight columns in BatchRecord's field order, which readBatches reads by position: the count
    // of acknowledged rows and their latest update, then rows left Sending or Unknown counted
    // together as possibly booked. %4 is the title column or NULL, and the string ends in a space
    // so that a WHERE clause can follow it directly.
    return QStringLiteral(
               "SELECT b.id, b.source, b.content_hash, b.created_at,"
               " (SELECT count(*) FROM rows r WHERE r.batch_id = b.id AND r.state = %1),"
               " (SELECT max(r.updated_at) FROM rows r WHERE r.batch_id = b.id AND r.state = %1),"
               " (SELECT count(*) FROM rows r WHERE r.batch_id = b.id AND r.state IN (%2, %3)),"
               " %4 FROM batches b ")
        .arg(int(RowState::Acknowledged))
        .arg(int(RowState::Unknown))
        .arg(int(RowState::Sending))
        .arg(title);
}

} // namespace

// Appends to batches without clearing it, one record per result row in the query's order; a NULL
// title reads as an empty string.
bool Journal::readBatches(QSqlQuery &query, QList<BatchRecord> *batches) {
    if (!query.exec())
        return fail(journalReadFailedText(), query.lastError().text());
    while (query.next()) {
        batches->append({query.value(0).toLongLong(), query.value(1).toString(),
                         query.value(2).toByteArray(), query.value(3).toString(),
                         query.value(4).toInt(), query.value(5).toString(), query.value(6).toInt(),
                         query.value(7).toString()});
    }
    return true;
}

// Ordered by id descending, the newest matching open batch is taken where more than one matches,
// for example one kept with the shop and one from an earlier journal kept with shop ''.
bool Journal::openBatch(const BatchIdentity &identity, std::optional<BatchRecord> *batch) {
    QSqlQuery query(database());
    // A batch of an earlier journal knew no shop: its rows' bodies name it.
    query.prepare(batchColumns(titleColumn()) +
                  QStringLiteral("WHERE b.source = ? AND b.url = ? AND (b.shop = ? OR b.shop = '')"
                                 " AND b.closed_at IS NULL ORDER BY b.id DESC"));
    // text() binds an empty string, never NULL, so a null shop still compares equal to '' instead
    // of matching nothing.
    query.addBindValue(text(identity.source));
    query.addBindValue(text(identity.serviceUrl));
    query.addBindValue(text(identity.shop));
    QList<BatchRecord> found;
    if (!readBatches(query, &found))
        return false;
    *batch = found.isEmpty() ? std::nullopt : std::optional(found.first());
    return true;
}

// The selection is reset before anything is read: with no batch id it is -1 with no group and no
// new delivery, which is how a batch not started yet reads.
bool Journal::readBatch(const BatchIdentity &identity, std::optional<qint64> batchId) {
    m_batchId = batchId.value_or(-1);
    m_url = identity.serviceUrl;
    m_shop = identity.shop;
    m_groupId = 0;
    m_newDeliveryAt.clear();
    if (!batchId)
        return true;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT group_id, new_delivery_at FROM batches WHERE id = ?"));
    query.addBindValue(*batchId);
    // A batch id with no row counts as a failure, since next() finds nothing.
    if (!query.exec() || !query.next())
        return fail(journalReadFailedText(), query.lastError().text());
    // A NULL group_id reads as 0, meaning no group, and a NULL new_delivery_at as empty.
    m_groupId = query.value(0).toLongLong();
    m_newDeliveryAt = query.value(1).toString();
    return true;
}

bool Journal::startBatch(const BatchIdentity &identity, bool newDelivery) {
    QSqlQuery query(database());
    // Closes every open batch of the source at this service whatever its shop, which is wider than
    // openBatch's match, before the insert, so that only the new batch stays open.
    query.prepare(QStringLiteral("UPDATE batches SET closed_at = ?"
                                 " WHERE source = ? AND url = ? AND closed_at IS NULL"));
    query.addBindValue(now());
    query.addBindValue(text(identity.source));
    query.addBindValue(text(identity.serviceUrl));
    if (!query.exec())
        return fail(journalWriteFailedText(), query.lastError().text());
    // One timestamp serves as both created_at and new_delivery_at, so a new delivery starts
    // exactly when its batch does.
    const QString createdAt = now();
    query.prepare(QStringLiteral("INSERT INTO batches (source, url, content_hash, created_at,"
                                 " shop, kind, new_delivery_at, title)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(text(identity.source));
    query.addBindValue(text(identity.serviceUrl));
    query.addBindValue(identity.contentHash);
    query.addBindValue(createdAt);
    query.addBindValue(text(identity.shop));
    query.addBindValue(int(identity.kind));
    // A null QString variant binds NULL: the batch is not a new delivery.
    query.addBindValue(newDelivery ? QVariant(createdAt) : QVariant(QMetaType(QMetaType::QString)));
    query.addBindValue(storage::sqlvalues::orNull(identity.title));
    if (!query.exec())
        return fail(journalWriteFailedText(), query.lastError().text());
    // The new batch becomes the selected one, unlinked (group 0).
    m_batchId = query.lastInsertId().toLongLong();
    m_url = identity.serviceUrl;
    m_shop = identity.shop;
    m_groupId = 0;
    m_newDeliveryAt = newDelivery ? createdAt : QString();
    return true;
}

bool Journal::markNewDelivery() {
    m_newDeliveryAt = now();
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE batches SET new_delivery_at = ? WHERE id = ?"));
    query.addBindValue(m_newDeliveryAt);
    query.addBindValue(m_batchId);
    // With no batch selected (-1) or an id no longer present, no row changes and the call fails.
    if (!query.exec() || query.numRowsAffected() != 1)
        return fail(journalWriteFailedText(), query.lastError().text());
    return true;
}

bool Journal::linkWith(const QList<qint64> &batchIds) {
    // The group is known by its lowest batch id; groups already linked to one of them join it.
    QList<qint64> members = batchIds;
    // The selected batch is always a member, so min_element below never sees an empty list, even
    // when batchIds is empty.
    members.append(m_batchId);
    QSqlQuery query(database());
    QList<qint64> groups;
    for (const qint64 id : std::as_const(members)) {
        // coalesce gives an unlinked batch its own id as its group. Every member is read before
        // anything is written, so an id with no batch fails with nothing changed.
        query.prepare(QStringLiteral("SELECT coalesce(group_id, id) FROM batches WHERE id = ?"));
        query.addBindValue(id);
        if (!query.exec() || !query.next())
            return fail(journalReadFailedText(), query.lastError().text());
        groups.append(query.value(0).toLongLong());
    }
    // Example: selected batch 7 is unlinked and batch 5 is in group 3, so groups is [3, 7] and the
    // group is 3; the updates give batch 5 and all of group 3 group_id 3, then batch 7 and any
    // batch with group_id 7 the same. With 5 and 7 both unlinked, both get 5, batch 5 its own id.
    const qint64 group = *std::min_element(groups.cbegin(), groups.cend());
    for (qsizetype i = 0; i < members.size(); ++i) {
        query.prepare(QStringLiteral("UPDATE batches SET group_id = ? WHERE id = ? OR"
                                     " group_id = ?"));
        query.addBindValue(group);
        query.addBindValue(members.at(i));
        query.addBindValue(groups.at(i));
        if (!query.exec())
            return fail(journalWriteFailedText(), query.lastError().text());
    }
    m_groupId = group;
    return true;
}

// Appends in line order; a file row's NULL line_id reads as 0, as RowRecord keeps it.
bool Journal::acknowledgedRows(qint64 batchId, QList<JournalRow> *rows) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT line, barcode, digest, occurrence, line_id, body_digest"
                                 " FROM rows WHERE batch_id = ? AND state = ? ORDER BY line"));
    query.addBindValue(batchId);
    query.addBindValue(int(RowState::Acknowledged));
    if (!query.exec())
        return fail(journalReadFailedText(), query.lastError().text());
    while (query.next()) {
        rows->append({query.value(0).toInt(),
                      query.value(1).toString(),
                      {query.value(2).toByteArray(), query.value(3).toInt()},
                      RowState::Acknowledged,
                      query.value(4).toLongLong(),
                      query.value(5).toByteArray()});
    }
    return true;
}

bool Journal::beginRun(const BatchIdentity &identity) {
    QSqlQuery query(database());
    // A sheet renamed since it was last sent is named as it is now.
    if (!identity.title.isEmpty()) {
        query.prepare(QStringLiteral("UPDATE batches SET title = ? WHERE id = ?"));
        query.addBindValue(identity.title);
        query.addBindValue(m_batchId);
        if (!query.exec())
            return fail(journalWriteFailedText(), query.lastError().text());
    }
    query.prepare(QStringLiteral("INSERT INTO runs (batch_id, source, content_hash, started_at)"
                                 " VALUES (?, ?, ?, ?)"));
    query.addBindValue(m_batchId);
    query.addBindValue(text(identity.source));
    query.addBindValue(identity.contentHash);
    query.addBindValue(now());
    if (!query.exec())
        return fail(journalWriteFailedText(), query.lastError().text());
    // Kept so that endRun closes this run.
    m_runId = query.lastInsertId().toLongLong();
    return true;
}

// Stamps the end of the run beginRun last recorded; with no run begun (-1) no row matches and it
// still returns true.
bool Journal::endRun() {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE runs SET ended_at = ? WHERE id = ?"));
    query.addBindValue(now());
    query.addBindValue(m_runId);
    if (!query.exec())
        return fail(journalWriteFailedText(), query.lastError().text());
    return true;
}

} // namespace veltaro::batch
