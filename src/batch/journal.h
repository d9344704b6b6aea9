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

// Which batch rows belong to: where they come from (a file's path, a sheet's id), what the
// content was (SHA-256) and the service they go to.
struct BatchIdentity {
    QString source;
    QByteArray contentHash;
    QString serviceUrl;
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
    QString errorString() const { return m_error; }

    // Selects the batch that rows belong to: one per source and service, which remembers the
    // content it was last selected with.
    bool selectBatch(const BatchIdentity &identity);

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
    bool migrate(const QString &path);
    bool openWriteAheadLog(const QString &path);
    QSqlDatabase database() const;

    std::unique_ptr<QLockFile> m_lock;
    int m_writeAheadLog = -1; // descriptor, only for syncing
    QString m_connectionName;
    qint64 m_batchId = -1;
    QString m_error;
};

} // namespace veltaro::batch
