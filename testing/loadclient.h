#pragma once

#include "net/httpsclient.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <functional>

// One client of the stand-in that sends a numbered series of requests, one after the other,
// through the program's own HTTPS client, and keeps what became of each.
namespace veltaro::load {

struct LoadRequest {
    QString url;
    QString body;
};

enum class RequestOutcome {
    NotSent,
    Acknowledged, // a reply with "success" true arrived
    Failed,       // anything else: no reply, a cut one, a refusal
};

class LoadClient : public QObject {
    Q_OBJECT
public:
    using RequestMaker = std::function<LoadRequest(int index)>;

    LoadClient(int count, RequestMaker makeRequest, const QList<QSslCertificate> &caCertificates,
               QObject *parent = nullptr);

    // Sends request 0, then each next one once the one before has ended.
    void start();
    // While paused, no request follows the one in flight.
    void pause();
    void resume();

    // The request in flight, or -1.
    int inFlight() const { return m_inFlight; }
    bool isDone() const { return m_next == m_outcomes.size() && m_inFlight < 0; }
    const QList<RequestOutcome> &outcomes() const { return m_outcomes; }
    int count(RequestOutcome outcome) const;

Q_SIGNALS:
    void answered(int index, veltaro::load::RequestOutcome outcome);
    void done();

private:
    void sendNext();
    void exchangeEnded(const veltaro::ExchangeResult &result);
    void settle(RequestOutcome outcome);

    HttpsClient m_client;
    RequestMaker m_makeRequest;
    QList<RequestOutcome> m_outcomes;
    qsizetype m_next = 0;
    int m_inFlight = -1;
    bool m_paused = false;
};

} // namespace veltaro::load
