#pragma once

#include "standin/clock.h"
#include "standin/routes.h"
#include "standin/tlsidentity.h"

#include <QHostAddress>
#include <QObject>
#include <chrono>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

// The stand-in service: the four endpoints over HTTPS, answered from a Store. Every reply closes
// its connection, as the client's HTTP/1.0 requests expect.
namespace veltaro::standin {

class GuardedSslServer;

struct ServerOptions {
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 8443; // 0 picks a free port; see serverPort()
    TlsIdentity tls;
    qint64 maxBodyBytes = qint64{64} * 1024;
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(30); // 0: no limit
};

class StandinServer : public QObject {
    Q_OBJECT
public:
    // The store must outlive the server.
    explicit StandinServer(Store &store, Clock clock = systemClock, QObject *parent = nullptr);
    ~StandinServer() override;

    bool listen(const ServerOptions &options);
    quint16 serverPort() const;
    QString errorString() const;

Q_SIGNALS:
    // After each reply written by a route or for an unknown path.
    void requestHandled(const QString &path, int status);

private:
    void respond(const QHttpServerRequest &request, QHttpServerResponder &responder,
                 const Reply &reply);

    Routes m_routes;
    QHttpServer *m_http;
    GuardedSslServer *m_listener = nullptr;
    qint64 m_maxBodyBytes = 0;
    QString m_error;
};

} // namespace veltaro::standin
