/*
 * Relays TCP connections from a loopback listener to a loopback service port, byte for byte in
 * both directions, while it follows the client's side at the TLS record level. Each accepted
 * client gets its own service socket and its own RecordCounter. The counter sees the client's
 * bytes in the order they are relayed. When a client's second application-data record has been
 * written towards the service, the armed callback is taken and called.
 */
#include "requestrelay.h"

#include <QTcpSocket>
#include <memory>

namespace {

// The TLS record content type for application data.
constexpr char kApplicationData = 23;
// A TLS record header is five bytes: content type, two version bytes and a two-byte body length.
constexpr int kRecordHeader = 5;

// Walks a client's stream of TLS records as it comes, counting those of application data.
struct RecordCounter {
    // Collects header bytes one at a time, so a header split across two reads still parses.
    QByteArray header;
    // Bytes of the current record's body still to skip; zero while a header is being read.
    qsizetype bodyLeft = 0;
    int applicationData = 0;

    void feed(const QByteArray &bytes) {
        for (qsizetype at = 0; at < bytes.size();) {
            if (bodyLeft > 0) {
                const qsizetype taken = std::min(bodyLeft, bytes.size() - at);
                bodyLeft -= taken;
                at += taken;
                continue;
            }
            header.append(bytes.at(at++));
            if (header.size() < kRecordHeader)
                continue;
            if (header.at(0) == kApplicationData)
                ++applicationData;
            // The body length is big-endian in header bytes 3 and 4; for example 0x01 then 0x00
            // gives 256. The quint8 casts keep bytes above 0x7f from sign-extending.
            bodyLeft = (qsizetype(quint8(header.at(3))) << 8) | quint8(header.at(4));
            header.clear();
        }
    }
};

} // namespace

RequestRelay::RequestRelay(quint16 servicePort, QObject *parent)
    : QObject(parent)
    , m_servicePort(servicePort) {
    connect(&m_server, &QTcpServer::newConnection, this, &RequestRelay::accept);
}

void RequestRelay::accept() {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        // Written before it connects, the client's bytes wait in the socket until it has.
        auto *service = new QTcpSocket(client);
        // Shared so that the lambda's copy keeps the counter alive for as long as the connection
        // lasts.
        auto counter = std::make_shared<RecordCounter>();
        connect(client, &QTcpSocket::readyRead, service, [this, client, service, counter] {
            const QByteArray bytes = client->readAll();
            service->write(bytes);
            counter->feed(bytes);
            if (counter->applicationData >= 2 && m_armed) {
                service->flush();
                // Flushed first, so the request has left for the service before the callback runs.
                // The exchange empties m_armed before the call, so the callback fires once and may
                // re-arm from inside.
                std::exchange(m_armed, {})();
            }
        });
        connect(service, &QTcpSocket::readyRead, client,
                [client, service] { client->write(service->readAll()); });
        connect(service, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(service, &QTcpSocket::errorOccurred, client, &QTcpSocket::disconnectFromHost);
        // Deleting the client also takes its child service socket and the lambdas bound to either
        // socket.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        service->connectToHost(QHostAddress::LocalHost, m_servicePort);
    }
}
