#pragma once

#include "testing/buildpaths.h"

#include <QSslSocket>
#include <QTest>

// A TLS client for tests that sends exact request bytes and collects everything the server
// sends until it closes the connection.
namespace veltaro::standin::test {

struct Exchange {
    QByteArray received;
    bool encrypted = false;
    bool closed = false;
};

inline QString testCertificate(const char *name) {
    return veltaro::test::buildPath("VELTARO_TEST_CERT_DIR") + u'/' + QLatin1String(name);
}

// The bytes the client puts on the wire for a POST of body to path.
inline QByteArray clientRequest(const QByteArray &path, const QByteArray &body, quint16 port) {
    return "POST " + path + " HTTP/1.0\r\n" +
           "Accept: text/html,application/json\r\n"
           "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n"
           "User-Agent: Mozilla/5.0\r\n"
           "Host: localhost:" +
           QByteArray::number(port) + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

// Sends the request once the handshake is done and waits until the server closes (10 s at most,
// as a guard against a hang, not as a measure).
inline Exchange exchange(quint16 port, const QByteArray &request) {
    Exchange result;
    QSslSocket socket;
    QSslConfiguration tls = socket.sslConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(testCertificate("ca.pem")));
    socket.setSslConfiguration(tls);
    QObject::connect(&socket, &QIODevice::readyRead, [&] { result.received += socket.readAll(); });
    bool ended = false;
    QObject::connect(&socket, &QAbstractSocket::disconnected, [&] { ended = true; });
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, [&] { ended = true; });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
    result.encrypted = QTest::qWaitFor([&] { return socket.isEncrypted() || ended; }, 10000) &&
                       socket.isEncrypted();
    if (result.encrypted) {
        socket.write(request);
        result.closed = QTest::qWaitFor([&] { return ended; }, 10000);
    }
    result.received += socket.readAll();
    return result;
}

// The body after the header of a reply.
inline QByteArray replyBody(const QByteArray &reply) {
    const qsizetype end = reply.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : reply.mid(end + 4);
}

} // namespace veltaro::standin::test
