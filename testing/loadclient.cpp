/*
 * Sends a fixed number of requests one at a time and records each outcome by index. m_inFlight
 * holds the index awaiting its answer or -1, and m_next the next index to send; sendNext starts a
 * request only when not paused, idle and not done, and settle ends it, emits answered, then emits
 * done or queues the next send.
 */
#include "testing/loadclient.h"

#include "core/messages.h"

#include <algorithm>

namespace veltaro::load {

LoadClient::LoadClient(int count, RequestMaker makeRequest,
                       const QList<QSslCertificate> &caCertificates, QObject *parent)
    : QObject(parent)
    , m_makeRequest(std::move(makeRequest))
    , m_outcomes(count, RequestOutcome::NotSent) {
    m_client.addCaCertificates(caCertificates);
    connect(&m_client, &HttpsClient::finished, this, &LoadClient::exchangeEnded);
}

void LoadClient::start() {
    sendNext();
}

void LoadClient::pause() {
    m_paused = true;
}

void LoadClient::resume() {
    m_paused = false;
    // Only an idle client needs restarting; with a request in flight, its settle() queues the next
    // send, which now goes through.
    if (m_inFlight < 0)
        sendNext();
}

int LoadClient::count(RequestOutcome outcome) const {
    return int(std::count(m_outcomes.cbegin(), m_outcomes.cend(), outcome));
}

void LoadClient::sendNext() {
    if (m_paused || m_inFlight >= 0 || isDone())
        return;
    m_inFlight = int(m_next++);
    const LoadRequest request = m_makeRequest(m_inFlight);
    // A post that cannot start settles the request as Failed at once, still inside sendNext.
    if (!m_client.post(request.url, request.body.toUtf8()))
        settle(RequestOutcome::Failed);
}

void LoadClient::exchangeEnded(const ExchangeResult &result) {
    // Acknowledged needs a complete exchange, HTTP status 200 and a body IsSuccessReply accepts.
    const bool acknowledged = result.outcome == ExchangeOutcome::Complete && result.status == 200 &&
                              IsSuccessReply(QString::fromUtf8(result.body));
    settle(acknowledged ? RequestOutcome::Acknowledged : RequestOutcome::Failed);
}

void LoadClient::settle(RequestOutcome outcome) {
    const int index = m_inFlight;
    m_outcomes[index] = outcome;
    m_inFlight = -1;
    Q_EMIT answered(index, outcome);
    if (isDone()) {
        Q_EMIT done();
        return;
    }
    // Queued, so that a long series does not nest each exchange in the signal of the one before.
    QMetaObject::invokeMethod(this, &LoadClient::sendNext, Qt::QueuedConnection);
}

} // namespace veltaro::load
