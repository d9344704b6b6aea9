#include "net/httpsclient.h"
#include "net/clock.h"
#include "net/exchangelog.h"
#include "net/tlsconfiguration.h"

#include <QNetworkProxy>
#include <QSslSocket>

namespace veltaro {

namespace {

constexpr int kMaxRedirects = 5;

} // namespace

HttpsClient::HttpsClient(std::chrono::milliseconds idleTimeout, QObject *parent)
    : HttpsClient(idleTimeout, nullptr, parent) {}

HttpsClient::HttpsClient(std::chrono::milliseconds idleTimeout, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock != nullptr ? clock : new SteadyClock(this))
    , m_idleTimeout(idleTimeout) {
    connect(m_clock, &Clock::woke, this, &HttpsClient::idleTimeDue);
}

HttpsClient::~HttpsClient() {
    if (m_socket)
        m_socket->disconnect(this);
}

void HttpsClient::addCaCertificates(const QList<QSslCertificate> &certificates) {
    m_extraCaCertificates += certificates;
    if (m_tls)
        m_tls = clientTlsConfiguration(m_extraCaCertificates);
}

void HttpsClient::prepareTls() {
    tlsConfiguration();
}

const QSslConfiguration &HttpsClient::tlsConfiguration() {
    if (!m_tls) {
        // The first call loads the TLS backend, which is where the cost lies.
        m_tls = clientTlsConfiguration(m_extraCaCertificates);
    }
    return *m_tls;
}

bool HttpsClient::post(const QString &url, const QByteArray &body) {
    if (m_busy)
        return false;
    const std::optional<RequestTarget> target = RequestTarget::fromUrl(url);
    if (!target)
        return false;
    m_busy = true;
    m_started.start();
    m_requestedPath = target->pathAndQuery;
    m_target = *target;
    m_method = Method::Post;
    m_body = body;
    m_redirects = 0;
    m_requestSent = false;
    m_resendAllowed = true;
    startRequest();
    return true;
}

void HttpsClient::abort() {
    if (m_busy)
        abandon(ExchangeOutcome::Aborted);
}

bool HttpsClient::prepareConnection(const QString &url) {
    const std::optional<RequestTarget> target = RequestTarget::fromUrl(url);
    if (m_busy || !target)
        return false;
    dropConnection(true);
    openConnection(*target);
    return true;
}

bool HttpsClient::postPrepared(const QString &url, const QByteArray &body) {
    if (!post(url, body))
        return false;
    // No event has run since post() started, so nothing has relied on this yet.
    m_resendAllowed = false;
    return true;
}

void HttpsClient::startRequest() {
    m_parser = HttpResponseParser();
    m_replyStarted = false;
    m_onKeptConnection = false;
    touch();
    if (m_socket && m_socketOrigin && m_socketOrigin->sameOrigin(m_target)) {
        // A prepared connection still being set up: the request goes out once it is up.
        if (m_link != Link::Ready)
            return;
        if (m_socket->state() == QAbstractSocket::ConnectedState &&
            m_socket->bytesAvailable() == 0) {
            m_onKeptConnection = true;
            sendRequest();
            return;
        }
    }
    dropConnection(true);
    openConnection(m_target);
}

void HttpsClient::openConnection(const RequestTarget &target) {
    auto *socket = new QSslSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setSslConfiguration(tlsConfiguration());
    const bool tls = target.tls;
    connect(socket, &QAbstractSocket::connected, this, [this, socket, tls] {
        // The request follows the handshake's last flight at once; Nagle's algorithm would hold
        // it back until that flight is acknowledged.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        touch();
        if (tls)
            m_link = Link::Handshaking;
        else
            linkReady();
    });
    connect(socket, &QSslSocket::encrypted, this, &HttpsClient::linkReady);
    connect(socket, &QIODevice::readyRead, this, &HttpsClient::readAvailable);
    connect(socket, &QIODevice::bytesWritten, this, &HttpsClient::touch);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &HttpsClient::touch);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpsClient::connectionEnded);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpsClient::connectionEnded);
    m_socket = socket;
    m_socketOrigin = target;
    m_link = Link::Connecting;
    if (tls) {
        socket->connectToHostEncrypted(target.host, target.port, target.host, QIODevice::ReadWrite,
                                       QAbstractSocket::IPv4Protocol);
    } else {
        socket->connectToHost(target.host, target.port, QIODevice::ReadWrite,
                              QAbstractSocket::IPv4Protocol);
    }
}

void HttpsClient::linkReady() {
    m_link = Link::Ready;
    // Idle, the connection was prepared ahead of a request and waits for it.
    if (m_busy)
        sendRequest();
}

void HttpsClient::sendRequest() {
    touch();
    m_requestSent = true;
    m_socket->write(requestBytes(m_method, m_target, m_body));
}

void HttpsClient::readAvailable() {
    const QByteArray data = m_socket->readAll();
    if (data.isEmpty())
        return;
    if (!m_busy) {
        // A kept connection that talks between exchanges cannot be trusted with the next one.
        dropConnection(false);
        return;
    }
    touch();
    m_replyStarted = true;
    const qsizetype used = m_parser.feed(data);
    if (m_parser.state() == HttpResponseParser::State::Complete)
        replyEnded(used == data.size());
    else if (m_parser.state() == HttpResponseParser::State::Error)
        abandon(ExchangeOutcome::Malformed);
}

void HttpsClient::connectionEnded() {
    if (!m_busy) {
        dropConnection(false);
        return;
    }
    const QByteArray rest = m_socket->readAll();
    if (m_resendAllowed && m_onKeptConnection && !m_replyStarted && rest.isEmpty()) {
        // The server closed the kept connection as the request went out; it never answered it.
        m_resendAllowed = false;
        dropConnection(false);
        openConnection(m_target);
        return;
    }
    m_parser.feed(rest);
    m_parser.endOfInput();
    switch (m_parser.state()) {
    case HttpResponseParser::State::Complete:
        replyEnded(false);
        return;
    case HttpResponseParser::State::Error:
        abandon(ExchangeOutcome::Malformed);
        return;
    case HttpResponseParser::State::Incomplete:
        break;
    }
    switch (m_link) {
    case Link::Connecting:
        abandon(ExchangeOutcome::ConnectFailed);
        return;
    case Link::Handshaking:
        abandon(ExchangeOutcome::TlsFailed);
        return;
    case Link::Ready:
        abandon(ExchangeOutcome::Cut);
        return;
    }
}

void HttpsClient::replyEnded(bool connectionReusable) {
    const bool keep = connectionReusable &&
                      m_parser.framing() != HttpResponseParser::Framing::UntilClose &&
                      qstricmp(m_parser.header("connection").constData(), "keep-alive") == 0;
    if (!keep)
        dropConnection(true);
    if (m_followRedirects && m_parser.hasHeader("location") && m_redirects < kMaxRedirects) {
        const std::optional<RequestTarget> next =
            m_target.redirectedTo(m_parser.header("location"));
        // Never from TLS to plain text: a resent body (a password, say) would travel in the clear.
        if (next && (next->tls || !m_target.tls)) {
            ++m_redirects;
            // A close right after the server answered is no idle time-out racing the request:
            // the server may have taken the redirected request, so it never goes out twice.
            m_resendAllowed = false;
            m_method = methodAfterRedirect(m_method, m_parser.statusCode());
            if (m_method == Method::Get)
                m_body.clear();
            m_target = *next;
            startRequest();
            return;
        }
    }
    finish(ExchangeOutcome::Complete);
}

void HttpsClient::abandon(ExchangeOutcome outcome) {
    // The socket knows why it failed only until it is dropped.
    const QString reason = m_socket ? failureReason(*m_socket, outcome, m_replyStarted) : QString();
    dropConnection(false);
    finish(outcome, reason);
}

void HttpsClient::finish(ExchangeOutcome outcome, const QString &reason) {
    m_idleUntil.reset();
    const ExchangeResult result{outcome, m_parser.statusCode(), m_parser.body(), m_redirects,
                                m_requestSent};
    logExchange(m_requestedPath, result, reason, std::chrono::milliseconds(m_started.elapsed()));
    m_busy = false;
    m_body.clear();
    m_parser = HttpResponseParser();
    Q_EMIT finished(result);
}

void HttpsClient::dropConnection(bool graceful) {
    if (!m_socket)
        return;
    QSslSocket *socket = m_socket;
    m_socket = nullptr;
    m_socketOrigin.reset();
    socket->disconnect(this);
    if (graceful)
        socket->disconnectFromHost();
    else
        socket->abort();
    socket->deleteLater();
}

void HttpsClient::touch() {
    if (!m_busy)
        return;
    m_idleUntil = m_clock->now() + m_idleTimeout;
    m_clock->wakeAt(*m_idleUntil);
}

// A clock may wake early (a coarse timer) or for a wait that traffic has since moved on: the
// exchange gets its full idle time.
void HttpsClient::idleTimeDue() {
    if (!m_idleUntil)
        return;
    if (m_clock->now() < *m_idleUntil)
        m_clock->wakeAt(*m_idleUntil);
    else
        abandon(ExchangeOutcome::TimedOut);
}

} // namespace veltaro
