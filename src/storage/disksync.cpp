#include "storage/disksync.h"

namespace veltaro::storage {

DiskSync::DiskSync(std::function<bool()> sync, QObject *parent)
    : QObject(parent)
    , m_sync(std::move(sync))
    , m_worker(new QObject) {
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

DiskSync::~DiskSync() {
    // A sync under way ends first; its answer is dropped with this object.
    m_thread.quit();
    m_thread.wait();
}

void DiskSync::request(quint64 ticket) {
    QMetaObject::invokeMethod(m_worker, [this, ticket] {
        const bool ok = m_sync();
        QMetaObject::invokeMethod(
            this, [this, ticket, ok] { Q_EMIT synced(ticket, ok); }, Qt::QueuedConnection);
    });
}

} // namespace veltaro::storage
