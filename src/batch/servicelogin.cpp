/*
 * Posts a shop's login request through an HttpsClient that the ServiceLogin owns, and reports the
 * exchange's end as a single finished() signal. The constructor resolves the login URL and
 * connects the client's finished signal. After that, start() posts and exchangeEnded() classifies
 * the reply.
 */
#include "batch/servicelogin.h"

#include "core/endpoints.h"
#include "core/messages.h"
#include "net/httpsclient.h"
#include "net/utf8.h"

#include <QMetaObject>

namespace veltaro::batch {

ServiceLogin::ServiceLogin(const Service &service, QObject *parent)
    : QObject(parent)
    , m_url(endpointUrl(service.baseUrl, Endpoint::ShopLogin))
    , m_client(new HttpsClient(service.idleTimeout, this)) {
    m_client->addCaCertificates(service.extraCaCertificates);
    connect(m_client, &HttpsClient::finished, this, &ServiceLogin::exchangeEnded);
}

void ServiceLogin::start(const QString &shopId, const QString &password) {
    // When post() cannot start, the Unreachable outcome is queued rather than emitted, so
    // finished() arrives only after start() has returned.
    if (!m_client->post(m_url, BuildLoginRequest(shopId, password).toUtf8()))
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT finished(LoginOutcome::Unreachable); }, Qt::QueuedConnection);
}

// Read as the window reads it: a body that is not UTF-8 counts as no reply at all.
void ServiceLogin::exchangeEnded(const ExchangeResult &result) {
    if (result.outcome != ExchangeOutcome::Complete) {
        Q_EMIT finished(LoginOutcome::Unreachable);
        return;
    }
    const QString reply = decodeUtf8(result.body).value_or(QString());
    if (IsSuccessReply(reply))
        Q_EMIT finished(LoginOutcome::Accepted);
    else
        Q_EMIT finished(reply.isEmpty() ? LoginOutcome::NoReply : LoginOutcome::Refused);
}

} // namespace veltaro::batch
