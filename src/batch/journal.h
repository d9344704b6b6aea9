#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>

namespace veltaro::batch {

// What is known of one row's request. Sending is what a run that ended mid-request leaves.
enum class RowState { Sending, Acknowledged, Refused, Failed, Unknown };

// A row is its request body, numbered among identical bodies of the same file: two identical
// lines are two bookings, and a row keeps its identity when lines are added or fixed around it.
struct RowKey {
    QByteArray digest; // SHA-256 of the request body
    int occurrence = 0;
};

RowKey rowKey(const QString &requestBody, int occurrence);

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
    QString errorString() const { return m_error; }

    // Selects the batch that rows belong to: one per input file and service URL.
    bool selectBatch(const QString &filePath, const QString &url);

    // nullopt for a row never sent; *readable false when the journal cannot be read.
    std::optional<RowState> state(const RowKey &key, bool *readable);
    // Written, and on disk once a later syncToDisk() returns true: the request may leave only
    // then.
    bool markSending(const RowKey &key, int line, const QString &barcode);
    bool markOutcome(const RowKey &key, RowState state, const QString &reply);

    // Puts every mark and outcome written so far on disk. The only member that may be called
    // from another thread, so that the wait leaves the event loop free.
    bool syncToDisk() const;

private:
    bool fail(const QString &what, const QString &detail);
    bool openWriteAheadLog(const QString &path);
    QSqlDatabase database() const;

    std::unique_ptr<QLockFile> m_lock;
    int m_writeAheadLog = -1; // descriptor, only for syncing
    QString m_connectionName;
    qint64 m_batchId = -1;
    QString m_error;
};

} // namespace veltaro::batch
