#pragma once

#include "batch/journal.h"
#include "batch/sendplan.h"
#include "storage/disksync.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <chrono>
#include <deque>
#include <set>
#include <vector>

namespace veltaro {
class HttpsClient;
struct ExchangeResult;
} // namespace veltaro

namespace veltaro::batch {

// Sends rows over `jobs` connections, each through the window's transport, recording every row
// in the journal as sending, on disk, before its request and with its outcome after the reply.
// Rows with the same barcode go one after another, in file order; of a stock-take, a later row
// goes only once the earlier one is acknowledged (otherwise it waits), so the last count stands.
class BatchSender : public QObject {
    Q_OBJECT
public:
    BatchSender(Journal &journal, BatchKind kind, const QString &url, int jobs,
                const QList<QSslCertificate> &extraCaCertificates,
                std::chrono::milliseconds idleTimeout = std::chrono::seconds(10),
                QObject *parent = nullptr);
    ~BatchSender() override;

    // finished() follows once every row has its outcome, or after stop().
    void start(const QList<OutgoingRow> &rows);
    // Sends nothing more; the requests in flight end and are recorded, then finished().
    void stop();

    bool wasStopped() const { return m_stopping; }
    // Why the journal stopped the run; empty when it did not.
    QString errorString() const { return m_journalError; }

Q_SIGNALS:
    // The row is on record as sending and its request may leave from now on: after this, only
    // its outcome says whether the service has it.
    void rowSending(int line);
    void rowFinished(const veltaro::batch::RowResult &result);
    void finished();

private:
    void dispatch();
    void send(size_t client, qsizetype row);
    void markSynced(size_t client, bool ok);
    void exchangeEnded(size_t client, const veltaro::ExchangeResult &result);
    // `marked`: the row is on record as sending, so its outcome is to be recorded.
    void rowEnded(qsizetype row, Outcome outcome, const QString &detail, bool marked = true);
    void finishIfIdle();

    Journal &m_journal;
    BatchKind m_kind;
    storage::DiskSync m_diskSync;
    QString m_url;
    std::vector<HttpsClient *> m_clients;
    std::vector<std::optional<qsizetype>> m_inFlight; // per client
    QList<OutgoingRow> m_rows;
    // Rows whose barcode has nothing in flight, by position; the rest wait behind their barcode.
    std::set<qsizetype> m_ready;
    QHash<QString, std::deque<qsizetype>> m_waiting;
    bool m_started = false;
    bool m_stopping = false;
    bool m_finished = false;
    QString m_journalError;
};

} // namespace veltaro::batch
