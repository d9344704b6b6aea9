/*
 * Puts Routes behind a QHttpServer on a TLS listener. The constructor registers one POST route per
 * endpoint plus a handler for every other request. listen() configures TLS, starts the listener
 * and stores the body limit that the routes check. respond() writes every reply, closes its
 * connection, logs it and emits requestHandled.
 */
#include "standin/standinserver.h"

#include "standin/guardedsslserver.h"
#include "standin/logging.h"
#include "standin/replies.h"
#include "standin/texttable.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslConfiguration>

namespace veltaro::standin {

namespace {

// Room for the request line and headers on top of the body.
constexpr qint64 kMaxHeaderBytes = qint64{16} * 1024;

} // namespace

StandinServer::StandinServer(Store &store, Clock clock, QObject *parent)
    : QObject(parent)
    , m_routes(store, std::move(clock))
    , m_http(new QHttpServer(this)) {
    for (const Endpoint endpoint :
         {Endpoint::ShopLogin, Endpoint::BarcodeSearch, Endpoint::GoodsAdd, Endpoint::StockTake}) {
        m_http->route(
            endpointPath(endpoint), QHttpServerRequest::Method::Post,
            [this, endpoint](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                // Bodies over the limit stored by listen() get 413 without reaching Routes.
                const Reply reply = request.body().size() > m_maxBodyBytes
                                        ? refusal(413, QStringLiteral("the request is too large"))
                                        : m_routes.handle(endpoint, request.body());
                respond(request, responder, reply);
            });
    }
    // Any request that no route matches still gets a JSON 404 through the same respond().
    m_http->setMissingHandler(
        [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            respond(request, responder, refusal(404, QStringLiteral("no such endpoint")));
        });
}

StandinServer::~StandinServer() = default;

bool StandinServer::listen(const ServerOptions &options) {
    // A second listen() is refused, so the server never binds two listeners.
    if (m_listener) {
        m_error = QStringLiteral("the server is listening already");
        return false;
    }
    m_maxBodyBytes = options.maxBodyBytes;
    auto *listener =
        new GuardedSslServer({options.maxBodyBytes + kMaxHeaderBytes, options.idleTimeout}, this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(options.tls.certificateChain);
    tls.setPrivateKey(options.tls.privateKey);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    listener->setSslConfiguration(tls);
    if (!listener->listen(options.address, options.port)) {
        m_error = listener->errorString();
        // The listener is deleted and m_listener stays null, so a later listen() can try again.
        delete listener;
        return false;
    }
    m_http->bind(listener);
    m_listener = listener;
    return true;
}

quint16 StandinServer::serverPort() const {
    // Reports 0 until listen() succeeds; with port 0 in the options this gives the port actually
    // chosen.
    return m_listener ? m_listener->serverPort() : 0;
}

QString StandinServer::errorString() const {
    return m_error;
}

void StandinServer::respond(const QHttpServerRequest &request, QHttpServerResponder &responder,
                            const Reply &reply) {
    responder.write(reply.body,
                    {{QByteArrayLiteral("Content-Type"), QByteArray(kJsonContentType)},
                     {QByteArrayLiteral("Connection"), QByteArrayLiteral("close")}},
                    QHttpServerResponder::StatusCode(reply.status));
    // Qt's server would keep the connection open after a reply to HTTP/1.0, which asks for the
    // opposite; one request per connection is all the client needs.
    if (QTcpSocket *socket = responder.socket())
        socket->disconnectFromHost();
    const QString path = request.url().path();
    // The path passes through printableText before logging, and the body itself is never logged.
    qCInfo(lcStandin).noquote() << request.remoteAddress().toString() << printableText(path)
                                << reply.status << reply.note;
    Q_EMIT requestHandled(path, reply.status);
}

} // namespace veltaro::standin
