#pragma once

#include "batch/types.h"
#include "storage/writeaheadlog.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLockFile>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QSqlQuery;

namespace veltaro::batch {

// What is known of one row's request. Sending is what a run that ended mid-request leaves;
// Planned a row a run meant to send and never did, as it was stopped before it; Waiting a
// stock-take row that a run held back behind an earlier row of its barcode not acknowledged.
// Kept as numbers: new states go at the end.
enum class RowState { Sending, Acknowledged, Refused, Failed, Unknown, Planned, Waiting };

// A file's row is its request body, numbered among identical bodies of the same file: two
// identical lines are two bookings, and a row keeps its identity when lines are added or fixed
// around it. A sheet's row is its line's id alone, so that it stays the same row whatever fills
// the line later.
struct RowKey {
    QByteArray digest; // SHA-256 of the request body, or of "line:" and the line's id
    int occurrence = 0;
};

RowKey rowKey(const QString &requestBody, int occurrence);
RowKey lineKey(qint64 lineId);

// What the journal keeps of a row beside its state: the body it was sent with (its digest and
// number among identical bodies of its source), by which other sources' rows are matched, and
// for a count its quantity and when it was made.
struct RowRecord {
    RowKey key;
    RowKey body;
    qint64 lineId = 0; // a sheet line's id; 0 for a file's row
    int line = 0;
    QString barcode;
    QString quantity = {};
    QString countedAt = {};
};

// Which batch rows belong to: where they come from (a file's path, a sheet's id), what the
// content was (SHA-256), the service and shop they go to and what they are.
struct BatchIdentity {
    QString source;
    QByteArray contentHash;
    QString serviceUrl;
    QString shop = {};
    BatchKind kind = BatchKind::StockIn;
    // A sheet's rows are known by line id: it is one delivery or count whatever is added to it.
    bool sheet = false;
    // A sheet's title as it was sent, which is what the operator knows it by; empty for a file.
    QString title = {};
};

// A batch as the journal knows it.
struct BatchRecord {
    qint64 id = -1;
    QString source;
    QByteArray contentHash; // empty where a journal of the first version did not know it
    QString createdAt;      // UTC, ISO 8601, as every time in the journal
    int acknowledged = 0;   // rows the service acknowledged
    QString lastAcknowledgedAt;
    int unknown = 0;    // rows sent with no known outcome: the service may have booked them
    QString title = {}; // a sheet's, as last sent; empty for a file and where none was kept
};

// A stock-in row sent under another source: acknowledged there, or with its outcome unknown
// (it may have been booked).
struct ElsewhereRow {
    qint64 batchId = -1;
    QString source;
    QString updatedAt;
    bool unknown = false;
    QString title = {}; // the source's, as BatchRecord's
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
    qint64 lineId = 0;
    QByteArray bodyDigest;
};

// What the selected batch knows of a row. `legacy`: found by its body in a sheet's rows of an
// earlier journal, which knew no line ids, and to be re-keyed by rekey().
struct KnownRow {
    RowState state = RowState::Planned;
    QByteArray bodyDigest;
    bool legacy = false;
    QString countedAt = {};
};

// A count acknowledged under another source.
struct AcknowledgedCount {
    QString source;
    QString quantity;
    QString acknowledgedAt;
    QString title = {}; // the source's, as BatchRecord's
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
    // Selects a batch of the identity's source for its rows; none for a batch not started yet,
    // which knows no rows. Nothing is written: a dry run reads so too.
    bool readBatch(const BatchIdentity &identity, std::optional<qint64> batchId);
    // Closes the open batch of the identity's source, if any, and starts a new one; with
    // `newDelivery`, rows acknowledged under other sources before now do not count against it.
    bool startBatch(const BatchIdentity &identity, bool newDelivery);
    // The selected batch is a new delivery from now on (see startBatch()).
    bool markNewDelivery();
    // Links the selected batch with these into one group: rows acknowledged in one are not sent
    // from another. No batch changes its source.
    bool linkWith(const QList<qint64> &batchIds);
    // A batch's acknowledged rows.
    bool acknowledgedRows(qint64 batchId, QList<JournalRow> *rows);
    // Puts the rows a run means to send on record, where they are not yet, so that history shows
    // rows that were never sent.
    bool markPlanned(const QList<RowRecord> &rows);
    // Gives a row found by known() as legacy its line's key.
    bool rekey(const RowRecord &row);
    // Every batch, newest first; or those of one source.
    bool history(QList<BatchHistory> *batches, const QString &source = {});
    bool historyRows(qint64 batchId, QList<HistoryRow> *rows);
    // A run of the selected batch, from now until endRun().
    bool beginRun(const BatchIdentity &identity);
    bool endRun();

    // Of the selected batch's file rows whose body it has more than once on record: each
    // occurrence and its state, by body digest.
    bool repeatedFileRows(QHash<QByteArray, QList<std::pair<int, RowState>>> *found);
    // What the selected batch knows of the row; nullopt for a row never sent. False when the
    // journal cannot be read.
    bool known(const RowRecord &row, std::optional<KnownRow> *known);
    // The latest acknowledged stock-in row with this body of a batch for the service outside the
    // selected one's group or, where none is, the latest one whose outcome is unknown.
    // `ofTheDelivery`: the row is on record in the selected batch, so that it was in the file
    // when the operator called it a new delivery, and only what was sent after that counts.
    bool sentElsewhere(const RowKey &body, bool ofTheDelivery, std::optional<ElsewhereRow> *found);
    // Every stock-in row with this body digest in the other batches of the selected one's group
    // that is acknowledged, then every one whose outcome is unknown: each a booking of the body
    // the group may have made.
    bool groupRows(const QByteArray &bodyDigest, QList<ElsewhereRow> *found);
    // The latest count of the barcode, for the selected batch's service and shop, that another
    // batch had acknowledged after `countedAt`: the count made then is older.
    bool newerCount(const QString &barcode, const QString &countedAt,
                    std::optional<AcknowledgedCount> *found);
    // Written, and on disk once a later syncToDisk() returns true: the request may leave only
    // then.
    bool markSending(const RowRecord &row);
    bool markOutcome(const RowKey &key, RowState state, const QString &reply);

    // Puts every mark and outcome written so far on disk. The only member that may be called
    // from another thread, so that the wait leaves the event loop free.
    bool syncToDisk() const;
    // In place of the write-ahead log's own sync, for tests that hold the sync back or make it
    // fail. Set before a run sends; it runs on the caller's thread of syncToDisk().
    void setSyncToDisk(std::function<bool()> sync) { m_sync = std::move(sync); }

private:
    bool fail(const QString &what, const QString &detail);
    bool createOrMigrate(const QString &path);
    bool hasCurrentSchema(const QString &path);
    bool readBatches(QSqlQuery &query, QList<BatchRecord> *batches);
    QSqlDatabase database() const;
    QString titleColumn() const;
    // Binds a row of the selected batch in `state`, now, as the rows table orders its columns
    // from batch_id to counted_at.
    void bindRow(QSqlQuery &query, const RowRecord &row, RowState state) const;

    std::unique_ptr<QLockFile> m_lock;
    storage::WriteAheadLog m_writeAheadLog;
    std::function<bool()> m_sync = [this] { return m_writeAheadLog.sync(); };
    QString m_connectionName;
    qint64 m_batchId = -1;
    qint64 m_groupId = 0;    // of the selected batch; 0 for none
    QString m_newDeliveryAt; // of the selected batch
    QString m_url;           // of the selected batch
    QString m_shop;          // of the selected batch
    qint64 m_runId = -1;
    bool m_lockedElsewhere = false;
    bool m_olderSchema = false;
    // Whether the batches know their titles: a journal of schema 3 read as it stands does not.
    bool m_titles = true;
    QString m_error;
};

} // namespace veltaro::batch
