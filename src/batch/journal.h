#pragma once

#include "batch/writeaheadlog.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLockFile>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>

class QSqlQuery;

namespace veltaro::batch {

// What is known of one row's request. Sending is what a run that ended mid-request leaves;
// Planned a row a run meant to send and never did, as it was stopped before it; Waiting a
// stock-take row that a run held back behind an earlier row of its barcode not acknowledged.
// Kept as numbers: new states go at the end.
enum class RowState { Sending, Acknowledged, Refused, Failed, Unknown, Planned, Waiting };

// A row is its request body, numbered among identical bodies of the same file: two identical
// lines are two bookings, and a row keeps its identity when lines are added or fixed around it.
struct RowKey {
    QByteArray digest; // SHA-256 of the request body
    int occurrence = 0;
};

RowKey rowKey(const QString &requestBody, int occurrence);

// Which batch rows belong to: where they come from (a file's path, a sheet's id), what the
// content was (SHA-256) and the service they go to.
struct BatchIdentity {
    QString source;
    QByteArray contentHash;
    QString serviceUrl;
};

// A batch as the journal knows it.
struct BatchRecord {
    qint64 id = -1;
    QString source;
    QByteArray contentHash; // empty where a journal of the first version did not know it
    QString createdAt;      // UTC, ISO 8601, as every time in the journal
    int acknowledged = 0;   // rows the service acknowledged
    QString lastAcknowledgedAt;
};

// A batch as history shows it.
struct BatchHistory {
    BatchRecord batch;
    QString url;
    QString closedAt; // empty while it is the source's open batch
    int runs = 0;
    QString lastRunAt;
    QHash<RowState, int> rows; // how many rows are in each state
};

// A row as history shows it.
struct HistoryRow {
    int line = 0;
    QString barcode;
    RowState state = RowState::Planned;
    QString updatedAt;
    QString reply;
};

// A row on record.
struct JournalRow {
    int line = 0;
    QString barcode;
    RowKey key;
    RowState state = RowState::Sending;
};

// Where each row of each file stands with the service, kept in SQLite so that a later run sends
// only what was not acknowledged. One run at a time holds a journal.
class Journal {
public:
    Journal();
    ~Journal();
    Q_DISABLE_COPY_MOVE(Journal)

    // $XDG_STATE_HOME/veltaro/batch-journal.sqlite, ~/.local/state when the variable is unset.
    static QString defaultPath();

    // Opens or creates the journal and takes its lock. False, with errorString(), when another
    // run holds it or the file cannot be used.
    bool open(const QString &path);
    // Whether another run holds the lock now (then errorString() says so), found by taking it for
    // a moment, so that a run about to ask for a password need not ask in vain.
    bool heldElsewhere(const QString &path);
    // After open() failed: whether it was for the lock, held by another run that is sending.
    bool isLockedElsewhere() const { return m_lockedElsewhere; }
    // Opens an existing journal only to read it: no lock, no file created or changed, not even a
    // newer schema. False, with errorString(), where it cannot be read so.
    bool openReadOnly(const QString &path);
    // After openReadOnly() failed: whether for a schema that open() would upgrade.
    bool isOlderSchema() const { return m_olderSchema; }
    QString errorString() const { return m_error; }

    // The open batch of the identity's source and service; nullopt when there is none.
    bool openBatch(const BatchIdentity &identity, std::optional<BatchRecord> *batch);
    // The batch with this id; nullopt when there is none.
    bool batch(qint64 batchId, std::optional<BatchRecord> *batch);
    // Open batches of other sources with the identity's content and service, and acknowledged
    // rows: a copy of a file sent before.
    bool copiesOf(const BatchIdentity &identity, QList<BatchRecord> *batches);
    // Continues a batch for these rows: its source and content become the identity's.
    bool continueBatch(qint64 batchId, const BatchIdentity &identity);
    // Closes the open batch of the identity's source, if any, and starts a new one.
    bool startBatch(const BatchIdentity &identity);
    // Continues the source's open batch, or starts one where there is none.
    bool selectBatch(const BatchIdentity &identity);
    // A batch's acknowledged rows.
    bool acknowledgedRows(qint64 batchId, QList<JournalRow> *rows);
    // Reads the rows of a batch without selecting it for writing, as a dry run does.
    void readBatch(qint64 batchId) { m_batchId = batchId; }
    // Puts the rows a run means to send on record, where they are not yet, so that history shows
    // rows that were never sent.
    bool markPlanned(const QList<std::pair<RowKey, std::pair<int, QString>>> &rows);
    // Every batch, newest first; or those of one source.
    bool history(QList<BatchHistory> *batches, const QString &source = {});
    bool historyRows(qint64 batchId, QList<HistoryRow> *rows);
    // A run of the selected batch, from now until endRun().
    bool beginRun(const BatchIdentity &identity);
    bool endRun();

    // *state is nullopt for a row never sent. False when the journal cannot be read.
    bool state(const RowKey &key, std::optional<RowState> *state);
    // Written, and on disk once a later syncToDisk() returns true: the request may leave only
    // then.
    bool markSending(const RowKey &key, int line, const QString &barcode);
    bool markOutcome(const RowKey &key, RowState state, const QString &reply);

    // Puts every mark and outcome written so far on disk. The only member that may be called
    // from another thread, so that the wait leaves the event loop free.
    bool syncToDisk() const;

private:
    bool fail(const QString &what, const QString &detail);
    bool createOrMigrate(const QString &path);
    bool hasCurrentSchema(const QString &path);
    bool readBatches(QSqlQuery &query, QList<BatchRecord> *batches);
    QSqlDatabase database() const;

    std::unique_ptr<QLockFile> m_lock;
    WriteAheadLog m_writeAheadLog;
    QString m_connectionName;
    qint64 m_batchId = -1;
    qint64 m_runId = -1;
    bool m_lockedElsewhere = false;
    bool m_olderSchema = false;
    QString m_error;
};

} // namespace veltaro::batch
