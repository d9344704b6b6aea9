#pragma once

#include <QObject>
#include <QThread>

namespace veltaro::batch {

class Journal;

// Waits for the journal's syncs on a thread of its own, so that the event loop goes on meanwhile
// (setting up the connection that the synced row will go out on).
class DiskSync : public QObject {
    Q_OBJECT
public:
    explicit DiskSync(const Journal &journal, QObject *parent = nullptr);
    ~DiskSync() override;
    Q_DISABLE_COPY_MOVE(DiskSync)

    // synced(ticket, ok) follows from the event loop once everything the journal wrote before
    // this call is on disk, or the sync failed.
    void request(quint64 ticket);

Q_SIGNALS:
    void synced(quint64 ticket, bool ok);

private:
    const Journal &m_journal;
    QThread m_thread;
    QObject *m_worker; // lives in m_thread, deleted as it ends
};

} // namespace veltaro::batch
