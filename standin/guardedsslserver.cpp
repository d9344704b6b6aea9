/*
 * Wraps QSslServer so that each accepted connection gets a ConnectionGuard before the caller sees
 * it. The guard is a child of its socket. It counts incoming bytes against maxRequestBytes,
 * answers an oversized request itself with a raw HTTP 413 reply, and drains whatever else arrives.
 * Its idle timer, restarted by reads and writes, aborts a connection that stays silent too long.
 */
#include "standin/guardedsslserver.h"

#include "standin/logging.h"
#include "standin/replies.h"

#include <QTcpSocket>

namespace veltaro::standin {

namespace {

// The reply is built by hand as HTTP bytes, since the guard answers before any HTTP server code
// runs; "Connection: close" matches the disconnect that follows.
QByteArray payloadTooLargeReply() {
    const QByteArray body = failureReply(QStringLiteral("the request is too large"));
    return QByteArrayLiteral("HTTP/1.1 413 Payload Too Large\r\nContent-Type: ") +
           kJsonContentType + QByteArrayLiteral("\r\nContent-Length: ") +
           QByteArray::number(body.size()) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") +
           body;
}

} // namespace

GuardedSslServer::GuardedSslServer(ConnectionLimits limits, QObject *parent)
    : QSslServer(parent)
    , m_limits(limits) {}

QTcpSocket *GuardedSslServer::nextPendingConnection() {
    QTcpSocket *socket = QSslServer::nextPendingConnection();
    // The guard is parented to the socket, so it is deleted when the socket is.
    if (socket)
        new ConnectionGuard(socket, m_limits);
    return socket;
}

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, ConnectionLimits limits)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits) {
    // This is connected first, so Qt calls it before any readyRead handler the caller adds later.
    connect(m_socket, &QIODevice::readyRead, this, &ConnectionGuard::onReadyRead);
    if (m_limits.idleTimeout.count() <= 0)
        return; // no idle limit
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(m_limits.idleTimeout);
    connect(&m_idleTimer, &QTimer::timeout, m_socket, &QAbstractSocket::abort);
    // Outgoing bytes also restart the timer, so a long reply being sent does not count as silence.
    connect(m_socket, &QIODevice::bytesWritten, &m_idleTimer, qOverload<>(&QTimer::start));
    m_idleTimer.start();
}

void ConnectionGuard::onReadyRead() {
    if (m_limits.idleTimeout.count() > 0)
        m_idleTimer.start();
    m_received += m_socket->bytesAvailable();
    // A request is refused once, when the running count first passes the limit. For example, a
    // single 1500-byte arrival with a limit of 1000 is refused.
    if (!m_refused && m_received > m_limits.maxRequestBytes)
        refuseOversized();
    if (m_refused)
        m_socket->skip(m_socket->bytesAvailable());
}

void ConnectionGuard::refuseOversized() {
    m_refused = true;
    qCInfo(lcStandin).noquote() << m_socket->peerAddress().toString() << "request of more than"
                                << m_limits.maxRequestBytes << "bytes refused: 413";
    m_socket->write(payloadTooLargeReply());
    m_socket->disconnectFromHost();
}

} // namespace veltaro::standin
