#pragma once

#include <QTcpServer>
#include <functional>

// Passes TLS connections on to a service on loopback and, once armed, calls back as soon as a
// client's request has been passed on: the moment to kill the service with a request in its
// hands, whatever the machine's speed. The request is told by TLS 1.3's records, which both ends
// here speak: it is a client's second application-data record, after its Finished.
class RequestRelay : public QObject {
    Q_OBJECT
public:
    explicit RequestRelay(quint16 servicePort, QObject *parent = nullptr);

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    // `requestPassed` runs once, for the next request passed on.
    void armOnce(std::function<void()> requestPassed) { m_armed = std::move(requestPassed); }

private:
    void accept();

    QTcpServer m_server;
    quint16 m_servicePort;
    std::function<void()> m_armed;
};
