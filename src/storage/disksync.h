#pragma once

#include <QObject>
#include <QThread>
#include <functional>

namespace veltaro::storage {

// Waits for a store's syncs on a thread of its own, so that the event loop goes on meanwhile
// (setting up the connection that a journal's synced row will go out on, taking the next scan).
class DiskSync : public QObject {
    Q_OBJECT
public:
    // `sync` runs on the thread, one call at a time, and says whether it put everything on disk.
    explicit DiskSync(std::function<bool()> sync, QObject *parent = nullptr);
    ~DiskSync() override;
    Q_DISABLE_COPY_MOVE(DiskSync)

    // synced(ticket, ok) follows from the event loop once everything the store wrote before
    // this call is on disk, or the sync failed.
    void request(quint64 ticket);

Q_SIGNALS:
    void synced(quint64 ticket, bool ok);

private:
    std::function<bool()> m_sync;
    QThread m_thread;
    QObject *m_worker; // lives in m_thread, deleted as it ends
};

} // namespace veltaro::storage
