/*
 * Records in an SQLite file, per batch, the state of each row sent to the service, and answers
 * whether a row or an identical request was already sent in this batch or in another. open() takes
 * a lock file beside the database, opens a named Qt SQL connection in WAL mode and runs
 * createOrMigrate(); openReadOnly() opens the same file for reading only. Every query runs on that
 * named connection and is scoped by the batch id, URL, shop and group held in members. A row is
 * written by markSending() before it goes out and updated by markOutcome() afterwards, which fails
 * unless that row already exists. The query methods report failure through fail(), which sets
 * m_error and returns false.
 */
#include "batch/journal.h"

#include "batch/words.h"
#include "storage/privatefiles.h"
#include "storage/sqlvalues.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace veltaro::batch {

using storage::sqlvalues::now;
using storage::sqlvalues::text;

namespace {

// Gives each Journal its own connection name, since QSqlDatabase keys connections by name and two
// journals in one process must not share one.
int connectionCounter = 0;

QString lockedElsewhereText(const QString &path) {
    return QStringLiteral("另一个 veltaro-batch 正在使用日志 %1").arg(path);
}

// A row of another batch as selected by sentElsewhere() and groupRows().
ElsewhereRow elsewhereRow(const QSqlQuery &query) {
    // Columns in the order both queries select them: batch id, source, update time, whether the
    // state is other than Acknowledged, and the title or NULL.
    return {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
            query.value(3).toBool(), query.value(4).toString()};
}

} // namespace

// A file row's key is the SHA-256 of its UTF-8 request body plus its occurrence, so identical
// bodies in one batch differ only in their occurrence number.
RowKey rowKey(const QString &requestBody, int occurrence) {
    return {QCryptographicHash::hash(requestBody.toUtf8(), QCryptographicHash::Sha256), occurrence};
}

RowKey lineKey(qint64 lineId) {
    return rowKey(QStringLiteral("line:%1").arg(lineId), 0);
}

Journal::Journal()
    : m_connectionName(QStringLiteral("veltaro-batch-journal-%1").arg(++connectionCounter)) {}

// Removes the connection only if open() or openReadOnly() added it; the handle database() returns
// is a temporary, gone before removeDatabase() runs.
Journal::~Journal() {
    if (QSqlDatabase::contains(m_connectionName)) {
        database().close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QString Journal::defaultPath() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG rules ignore a relative path.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    // With XDG_STATE_HOME unset, this gives ~/.local/state/veltaro/batch-journal.sqlite.
    return base + QStringLiteral("/veltaro/batch-journal.sqlite");
}

QSqlDatabase Journal::database() const {
    // false: hands back the connection without opening it, so open() or openReadOnly() must have
    // opened it first.
    return QSqlDatabase::database(m_connectionName, false);
}

QString Journal::titleColumn() const {
    // Keeps one SELECT for both cases: without titles the column is NULL and the row's fifth value
    // reads as an empty string.
    return m_titles ? QStringLiteral("b.title") : QStringLiteral("NULL");
}

bool Journal::fail(const QString &what, const QString &detail) {
    // The detail follows the message after a full-width colon; with no detail the message stands
    // alone.
    m_error = detail.isEmpty() ? what : what + QStringLiteral("：") + detail;
    return false;
}

bool Journal::open(const QString &path) {
    // What the shop sent, and what the service said about it, is the shop's business.
    if (const Result<> kept = storage::keepPrivate(path); !kept)
        return fail(QStringLiteral("无法使用日志 %1").arg(path), kept.error());
    m_lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Held only while its process lives; a lock left by a crash is taken over.
    m_lock->setStaleLockTime(0);
    // tryLock(0) returns at once; LockFailedError means a live process holds the lock, which
    // m_lockedElsewhere keeps for the caller, while any other error is reported as a plain locking
    // failure.
    if (!m_lock->tryLock(0)) {
        m_lockedElsewhere = m_lock->error() == QLockFile::LockFailedError;
        if (m_lockedElsewhere)
            return fail(lockedElsewhereText(path), {});
        return fail(QStringLiteral("无法锁定日志 %1").arg(path), {});
    }
    // Only the owner may read or write the lock file; the result of setting this is not checked.
    QFile::setPermissions(path + QStringLiteral(".lock"), QFile::ReadOwner | QFile::WriteOwner);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(path);
    if (!db.open())
        return fail(QStringLiteral("无法打开日志 %1").arg(path), db.lastError().text());
    QSqlQuery query(db);
    // WAL lets a reader opened by openReadOnly() see the file while this run writes;
    // synchronous=NORMAL does not sync every commit to disk, and busy_timeout waits up to 5000 ms
    // on a locked database instead of failing at once.
    for (const char *pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA busy_timeout=5000"}) {
        if (!query.exec(QString::fromLatin1(pragma)))
            return fail(QStringLiteral("无法打开日志 %1").arg(path), query.lastError().text());
    }
    // The schema is created or changed only once the lock is held, so no second writing run works
    // on it at the same time.
    if (!createOrMigrate(path))
        return false;
    if (const Result<> opened = m_writeAheadLog.open(path); !opened)
        return fail(QStringLiteral("无法打开日志 %1").arg(path), opened.error());
    return true;
}

// Tells, without opening the database, whether a live process holds the lock; if tryLock succeeds
// here, the local QLockFile releases it again when it goes out of scope.
bool Journal::heldElsewhere(const QString &path) {
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    // Where it cannot be taken for another reason, open() says why.
    if (lock.tryLock(0) || lock.error() != QLockFile::LockFailedError)
        return false;
    m_error = lockedElsewhereText(path);
    return true;
}

bool Journal::openReadOnly(const QString &path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // Even read-only, SQLite makes the -wal and -shm files of a journal in WAL mode. Without a
    // -wal no run has the journal open, and the file is read as it stands, creating nothing;
    // with one, SQLite needs its -shm to read what the run has written.
    const QString file = QFileInfo(path).absoluteFilePath();
    QUrl uri = QUrl::fromLocalFile(file);
    uri.setQuery(QFileInfo::exists(file + QStringLiteral("-wal"))
                     ? QStringLiteral("mode=ro")
                     : QStringLiteral("mode=ro&immutable=1"));
    // FullyEncoded keeps spaces and other special characters of the path valid in the URI that
    // QSQLITE_OPEN_URI passes to SQLite.
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (!db.open())
        return fail(QStringLiteral("无法读取日志 %1").arg(path), db.lastError().text());
    return hasCurrentSchema(path);
}

bool Journal::syncToDisk() const {
    return m_sync();
}

// Looks the row up by its own key first; a sheet row not found that way falls back to a row stored
// without a line id under the same body and occurrence, which KnownRow marks with true in its
// third value.
bool Journal::known(const RowRecord &row, std::optional<KnownRow> *known) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT state, body_digest, counted_at FROM rows"
                                 " WHERE batch_id = ? AND digest = ? AND occurrence = ?"));
    query.addBindValue(m_batchId);
    query.addBindValue(row.key.digest);
    query.addBindValue(row.key.occurrence);
    if (!query.exec())
        return fail(journalReadFailedText(), query.lastError().text());
    *known = std::nullopt;
    if (query.next()) {
        *known = KnownRow{RowState(query.value(0).toInt()), query.value(1).toByteArray(), false,
                          query.value(2).toString()};
        return true;
    }
    // A file row has no second key to try, so known stays empty.
    if (row.lineId == 0)
        return true;
    // A sheet's row of an earlier journal, known by its body and occurrence then.
    query.prepare(QStringLiteral("SELECT state FROM rows WHERE batch_id = ? AND digest = ? AND"
                                 " occurrence = ? AND line_id IS NULL"));
    query.addBindValue(m_batchId);
    query.addBindValue(row.body.digest);
    query.addBindValue(row.body.occurrence);
    if (!query.exec())
        return fail(journalReadFailedText(), query.lastError().text());
    if (query.next())
        *known = KnownRow{RowState(query.value(0).toInt()), row.body.digest, true};
    return true;
}

// Collects, by digest, every file row of this batch whose body occurs more than once: a body sent
// twice yields digest → [(0, state), (1, state)], while a body seen once has only occurrence 0 and
// is left out.
bool Journal::repeatedFileRows(QHash<QByteArray, QList<std::pair<int, RowState>>> *found) {
    found->clear();
    QSqlQuery query(database());
    query.prepare(QStringLiteral(
        "SELECT digest, occurrence, state FROM rows WHERE batch_id = ? AND line_id IS NULL AND"
        " digest IN (SELECT digest FROM rows WHERE batch_id = ? AND line_id IS NULL"
        " AND occurrence > 0)"));
    query.addBindValue(m_batchId);
    query.addBindValue(m_batchId);
    if (!query.exec())
        return fail(journalReadFailedText(), query.lastError().text());
    while (query.next())
        (*found)[query.value(0).toByteArray()].append(
            {query.value(1).toInt(), RowState(query.value(2).toInt())});
    return true;
}

bool Journal::sentElsewhere(const RowKey &body, bool ofTheDelivery,
                            std::optional<ElsewhereRow> *found) {
    *found = std::nullopt;
    // For a row that was in the batch when it became a new delivery, rows sent before do not
    // count. A row added since was not part of what the operator called new.
    // Identical requests are told apart by their order alone, which an edited copy shifts: the
    // n-th of them here is the n-th of another batch's, those acknowledged counted first, then
    // those unknown, so that the one an edit left is never taken for one that was not booked.
    QSqlQuery query(database());
    // The twelve placeholders are bound in the order they appear. ROW_NUMBER() - 1 numbers another
    // batch's matching rows from 0, as occurrences are: with two acknowledged rows and one unknown
    // there, nth 0 and 1 are the acknowledged ones by body_occurrence and nth 2 the unknown one,
    // so occurrence 2 here matches it. Among matching batches an acknowledged row wins, then the
    // most recently updated.
    query.prepare(
        QStringLiteral("SELECT b.id, b.source, r.updated_at, r.state <> ?, ") + titleColumn() +
        QStringLiteral(" FROM (SELECT batch_id, state, updated_at, ROW_NUMBER() OVER ("
                       "PARTITION BY batch_id ORDER BY state <> ?, body_occurrence) - 1 AS nth"
                       " FROM rows WHERE body_digest = ? AND state IN (?, ?, ?)"
                       " AND updated_at > ?) r"
                       " JOIN batches b ON b.id = r.batch_id"
                       " WHERE r.nth = ? AND b.id <> ? AND b.url = ? AND"
                       " (b.group_id IS NULL OR b.group_id <> ?)"
                       " ORDER BY r.state <> ?, r.updated_at DESC LIMIT 1"));
    query.addBindValue(int(RowState::Acknowledged));
    query.addBindValue(int(RowState::Acknowledged));
    query.addBindValue(body.digest);
    query.addBindValue(int(RowState::Acknowledged));
    query.addBindValue(int(RowState::Unknown));
    query.addBindValue(int(RowState::Sending));
    query.addBindValue(ofTheDelivery ? text(m_newDeliveryAt) : text({}));
    query.addBindValue(body.occurrence);
    query.addBindValue(m_batchId);
    query.addBindValue(text(m_url));
    query.addBindValue(m_groupId);
    query.addBindValue(int(RowState::Acknowledged));
    if (!query.exec())
        return fail(journalReadFailedText(), query.lastError().text());
    if (query.next())
        *found = elsewhereRow(query);
    return true;
}

bool Journal::groupRows(const QByteArray &bodyDigest, QList<ElsewhereRow> *found) {
    found->clear();
    // With a group id of 0 the list stays empty.
    if (m_groupId == 0)
        return true;
    QSqlQuery query(database());
    // Unlike sentElsewhere(), lists every acknowledged, unknown or sending row with this body in
    // the group's other batches, without matching occurrence, URL or delivery time, acknowledged
    // ones first and then the newest.
    query.prepare(
        QStringLiteral("SELECT b.id, b.source, r.updated_at, r.state <> ?, ") + titleColumn() +
        QStringLiteral(" FROM rows r JOIN batches b ON b.id = r.batch_id"
                       " WHERE r.body_digest = ? AND r.state IN (?, ?, ?) AND b.group_id = ?"
                       " AND b.id <> ? ORDER BY r.state <> ?, r.updated_at DESC"));
    query.addBindValue(int(RowState::Acknowledged));
    query.addBindValue(bodyDigest);
    query.addBindValue(int(RowState::Acknowledged));
    query.addBindValue(int(RowState::Unknown));
    query.addBindValue(int(RowState::Sending));
    query.addBindValue(m_groupId);
    query.addBindValue(m_batchId);
    query.addBindValue(int(RowState::Acknowledged));
    if (!query.exec())
        return fail(journalReadFailedText(), query.lastError().text());
    while (query.next())
        found->append(elsewhereRow(query));
    return true;
}

bool Journal::newerCount(const QString &barcode, const QString &countedAt,
                         std::optional<AcknowledgedCount> *found) {
    *found = std::nullopt;
    QSqlQuery query(database());
    // Takes the latest acknowledged row for the same barcode, URL and shop in another batch whose
    // updated_at is later than countedAt, with the two compared in SQL as stored.
    query.prepare(QStringLiteral("SELECT b.source, r.quantity, r.updated_at, ") + titleColumn() +
                  QStringLiteral(" FROM rows r"
                                 " JOIN batches b ON b.id = r.batch_id"
                                 " WHERE r.barcode = ? AND r.state = ? AND b.url = ? AND"
                                 " b.shop = ? AND b.id <> ? AND r.updated_at > ?"
                                 " ORDER BY r.updated_at DESC LIMIT 1"));
    query.addBindValue(text(barcode));
    query.addBindValue(int(RowState::Acknowledged));
    query.addBindValue(text(m_url));
    query.addBindValue(text(m_shop));
    query.addBindValue(m_batchId);
    query.addBindValue(text(countedAt));
    if (!query.exec())
        return fail(journalReadFailedText(), query.lastError().text());
    if (query.next())
        *found = AcknowledgedCount{query.value(0).toString(), query.value(1).toString(),
                                   query.value(2).toString(), query.value(3).toString()};
    return true;
}

// Binds the twelve values in the column order of markSending()'s INSERT; a file row gets a NULL
// line_id of integer type, which is what the line_id IS NULL lookups in known() and
// repeatedFileRows() match.
void Journal::bindRow(QSqlQuery &query, const RowRecord &row, RowState state) const {
    query.addBindValue(m_batchId);
    query.addBindValue(row.key.digest);
    query.addBindValue(row.key.occurrence);
    query.addBindValue(row.line);
    query.addBindValue(text(row.barcode));
    query.addBindValue(int(state));
    query.addBindValue(now());
    query.addBindValue(row.lineId == 0 ? QVariant(QMetaType(QMetaType::LongLong))
                                       : QVariant(row.lineId));
    query.addBindValue(row.body.digest);
    query.addBindValue(row.body.occurrence);
    query.addBindValue(storage::sqlvalues::orNull(row.quantity));
    query.addBindValue(storage::sqlvalues::orNull(row.countedAt));
}

// Upserts, so a row sent again replaces its earlier record: its state goes back to Sending, the
// reply is cleared and every other column is rewritten.
bool Journal::markSending(const RowRecord &row) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral(
        "INSERT INTO rows (batch_id, digest, occurrence, line, barcode, state, updated_at,"
        " line_id, body_digest, body_occurrence, quantity, counted_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (batch_id, digest, occurrence) DO UPDATE SET"
        " line = excluded.line, barcode = excluded.barcode, state = excluded.state,"
        " reply = '', updated_at = excluded.updated_at, line_id = excluded.line_id,"
        " body_digest = excluded.body_digest, body_occurrence = excluded.body_occurrence,"
        " quantity = excluded.quantity, counted_at = excluded.counted_at"));
    bindRow(query, row, RowState::Sending);
    if (!query.exec())
        return fail(journalWriteFailedText(), query.lastError().text());
    return true;
}

bool Journal::markOutcome(const RowKey &key, RowState state, const QString &reply) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE rows SET state = ?, reply = ?, updated_at = ?"
                                 " WHERE batch_id = ? AND digest = ? AND occurrence = ?"));
    query.addBindValue(int(state));
    query.addBindValue(text(reply));
    query.addBindValue(now());
    query.addBindValue(m_batchId);
    query.addBindValue(key.digest);
    query.addBindValue(key.occurrence);
    // A row that markSending() never wrote matches nothing and counts as a write failure, even
    // though lastError() may then carry no detail.
    if (!query.exec() || query.numRowsAffected() != 1)
        return fail(journalWriteFailedText(), query.lastError().text());
    return true;
}

} // namespace veltaro::batch
