#pragma once

#include <QSslServer>
#include <QTimer>
#include <chrono>

// A TLS listener that holds every connection to two limits before the HTTP server reads it:
// the size of one request, and the time a connection may stay silent.
namespace veltaro::standin {

struct ConnectionLimits {
    qint64 maxRequestBytes = 0;
    std::chrono::milliseconds idleTimeout{0}; // 0: no limit
};

class GuardedSslServer : public QSslServer {
    Q_OBJECT
public:
    explicit GuardedSslServer(ConnectionLimits limits, QObject *parent = nullptr);

    // Hands each connection out with its guard already watching, so that the guard sees new
    // bytes before any reader the caller connects.
    QTcpSocket *nextPendingConnection() override;

private:
    ConnectionLimits m_limits;
};

// Owned by its socket. A request larger than the limit is answered with 413 and the connection
// closed, its bytes drained so that no reader after the guard sees them; a connection that is
// silent for the idle time-out is aborted.
class ConnectionGuard : public QObject {
    Q_OBJECT
public:
    ConnectionGuard(QTcpSocket *socket, ConnectionLimits limits);

private:
    void onReadyRead();
    void refuseOversized();

    QTcpSocket *m_socket;
    ConnectionLimits m_limits;
    qint64 m_received = 0;
    bool m_refused = false;
    QTimer m_idleTimer;
};

} // namespace veltaro::standin
