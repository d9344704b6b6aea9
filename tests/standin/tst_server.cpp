/*
 * Runs a StandinServer on a local port chosen by the system and talks to it over sockets and,
 * where installed, through curl. It checks the raw HTTP replies: status lines, headers, JSON
 * bodies, and that each connection is closed after one reply. Each test function gets a fresh
 * store fixture and a server listening with a TLS identity loaded from the test certificates. The
 * helpers exchange and clientRequest build the request bytes and collect what comes back. Further
 * cases cover oversized bodies, unknown endpoints, plain TCP without TLS, idle connections and
 * failed setup.
 */
#include "testing/requiredenvironment.h"
#include "testsupport.h"
#include "tlsclient.h"

#include "standin/standinserver.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>

using namespace veltaro::standin;
using namespace veltaro::standin::test;

namespace {

// Loads the test certificate and key, and aborts the whole run with qFatal if they cannot be read.
// Port 0 leaves the choice to the system, and the chosen port is read back later with serverPort.
ServerOptions testOptions() {
    const veltaro::Result<TlsIdentity> tls =
        loadTlsIdentity(testCertificate("server.pem"), testCertificate("server.key"));
    if (!tls)
        qFatal("%s", qPrintable(tls.error()));
    ServerOptions options;
    options.address = QHostAddress(QHostAddress::LocalHost);
    options.port = 0;
    options.tls = *tls;
    return options;
}

} // namespace

class TestServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void clientBytesGetReplyAndClose_data();
    void clientBytesGetReplyAndClose();
    void curlOverHttp10();
    void oversizedBodies_data();
    void oversizedBodies();
    void unknownPathsAndMethods_data();
    void unknownPathsAndMethods();
    void speaksOnlyTls();
    void silentConnectionsAreClosed();
    void refusesBadTlsFilesAndBusyPorts();

private:
    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<StandinServer> m_server;
    quint16 m_port = 0;
};

void TestServer::init() {
    m_fixture = std::make_unique<StoreFixture>();
    QVERIFY(m_fixture->setUp());
    m_server = std::make_unique<StandinServer>(m_fixture->store);
    // errorString explains a failed listen in the test output.
    QVERIFY2(m_server->listen(testOptions()), qPrintable(m_server->errorString()));
    m_port = m_server->serverPort();
    // A zero port would mean the listen did not bind, and every exchange below needs the real
    // port.
    QVERIFY(m_port != 0);
}

void TestServer::cleanup() {
    m_server.reset();
    m_fixture.reset();
}

void TestServer::clientBytesGetReplyAndClose_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("replyBody");

    QTest::newRow("login") << QByteArray("/app/shop/login")
                           << QByteArray(
                                  R"({"shopid":"100001","fendian":"0","password":"s3cret pw"})")
                           << QByteArray("HTTP/1.1 200 ") << QByteArray(R"({"success":true})");
    QTest::newRow("barcode search")
        << QByteArray("/sh/code/search") << QByteArray(R"({"barcode":"6901234567892"})")
        << QByteArray("HTTP/1.1 200 ")
        << QByteArray(R"({"success":true,"name":"矿泉水","guige":"550ml","price":"2.00"})");
    QTest::newRow("goods add") << QByteArray("/app/goods/add")
                               << QByteArray(R"({"shopid":"100001","fendian":"0",)"
                                             R"("barcode":"6901234567892","name":"矿泉水",)"
                                             R"("costprice":"1.5","price":"2","price2":"0",)"
                                             R"("amount":"12","guige":"550ml"})")
                               << QByteArray("HTTP/1.1 200 ") << QByteArray(R"({"success":true})");
    QTest::newRow("stock-take") << QByteArray("/push/msg/check_goods")
                                << QByteArray(
                                       R"({"shopid":"100001","fendian":"0",)"
                                       R"("rows":[{"barcode":"6901234567892","amount":"5"}]})")
                                << QByteArray("HTTP/1.1 200 ") << QByteArray(R"({"success":true})");
    QTest::newRow("refused login")
        << QByteArray("/app/shop/login") << QByteArray(R"({"shopid":"100001","fendian":"0"})")
        << QByteArray("HTTP/1.1 400 ")
        << QByteArray(R"({"success":false,"message":)"
                      R"("\"password\" is missing"})");
}

void TestServer::clientBytesGetReplyAndClose() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, replyBody);
    // requestHandled must fire once for the answered request, with the path as its first argument.
    QSignalSpy handled(m_server.get(), &StandinServer::requestHandled);
    const Exchange done = exchange(m_port, clientRequest(path, body, m_port));
    QVERIFY(done.encrypted);
    QVERIFY(done.closed);
    // The replies begin with an HTTP/1.1 status line; on failure, the whole received text is
    // printed.
    QVERIFY2(done.received.startsWith(statusLine), done.received.constData());
    QVERIFY(done.received.contains("\r\nConnection: close\r\n"));
    QVERIFY(done.received.contains("\r\nContent-Type: application/json; charset=utf-8\r\n"));
    // The refused-login row shows the message format: the missing member's name in escaped quotes.
    QCOMPARE(test::replyBody(done.received), replyBody);
    QCOMPARE(handled.count(), 1);
    QCOMPARE(handled.first().at(0).toString(), QString::fromLatin1(path));
    if (path == "/app/goods/add")
        QCOMPARE(m_fixture->store.stockLevels().first().quantityScaled, qint64(12000000));
}

void TestServer::curlOverHttp10() {
    // findExecutable searches the PATH and returns an empty string when curl is not there.
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        VELTARO_ENVIRONMENT_MISSING("curl", "curl is not installed (package curl)");
    QProcess process;
    // curl sends HTTP/1.0 with browser-like headers and a form content type while the body is
    // JSON, and --dump-header - puts the headers on standard output ahead of the body.
    process.start(
        curl,
        {QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--http1.0"),
         QStringLiteral("--dump-header"), QStringLiteral("-"), QStringLiteral("--cacert"),
         testCertificate("ca.pem"), QStringLiteral("--user-agent"), QStringLiteral("Mozilla/5.0"),
         QStringLiteral("--header"), QStringLiteral("Accept: text/html,application/json"),
         QStringLiteral("--header"),
         QStringLiteral("Content-Type: application/x-www-form-urlencoded;"
                        "charset=utf-8"),
         QStringLiteral("--data-binary"), QStringLiteral(R"({"barcode":"6901234567892"})"),
         QStringLiteral("https://127.0.0.1:%1/sh/code/search").arg(m_port)});
    QSignalSpy finished(&process, &QProcess::finished);
    QVERIFY(finished.wait(30000));
    const QByteArray output = process.readAllStandardOutput();
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    // The server answers an HTTP/1.0 request with an HTTP/1.1 status line, and the output ends
    // with the search reply body.
    QVERIFY(output.startsWith("HTTP/1.1 200 "));
    QVERIFY(output.contains("Connection: close"));
    QVERIFY(output.endsWith(R"("price":"2.00"})"));
}

void TestServer::oversizedBodies_data() {
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<bool>("replyCertain");

    // Past the body limit but within what a connection may send: read whole and answered.
    QTest::newRow("70 KB") << 70 * 1024 << true;
    // Past what a connection may send: cut off while it arrives, so a client still sending may
    // see the connection reset before it reads the reply.
    QTest::newRow("2 MB") << 2 * 1024 * 1024 << false;
}

void TestServer::oversizedBodies() {
    QFETCH(int, bodySize);
    QFETCH(bool, replyCertain);
    const QByteArray prefix = R"({"shopid":"100001","barcode":"1","amount":"1","name":")";
    // The body is exactly bodySize bytes: the prefix, filler x characters, then the two bytes that
    // close the name and the object, so the first row sends 71680 bytes.
    const QByteArray body = prefix + QByteArray(bodySize - prefix.size() - 2, 'x') + "\"}";
    const Exchange done = exchange(m_port, clientRequest("/app/goods/add", body, m_port));
    QVERIFY(done.closed);
    // A reply, when one arrives, must be 413 with a fixed message, and nothing may be stored
    // either way.
    if (replyCertain || !done.received.isEmpty()) {
        QVERIFY2(done.received.startsWith("HTTP/1.1 413 "), done.received.left(200).constData());
        QCOMPARE(test::replyBody(done.received),
                 QByteArray(R"({"success":false,"message":"the request is too large"})"));
    }
    QCOMPARE(m_fixture->store.latestStockIns(10).size(), 0);
    // The server goes on serving.
    const Exchange next = exchange(
        m_port, clientRequest("/sh/code/search", R"({"barcode":"6901234567892"})", m_port));
    QVERIFY(next.received.startsWith("HTTP/1.1 200 "));
}

void TestServer::unknownPathsAndMethods_data() {
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("unknown path") << QByteArray("POST /app/shop/logout HTTP/1.0\r\n"
                                                "Content-Length: 2\r\n\r\n{}");
    // A GET to an existing path gets the same 404 as an unknown path.
    QTest::newRow("GET") << QByteArray("GET /app/shop/login HTTP/1.0\r\n\r\n");
}

void TestServer::unknownPathsAndMethods() {
    QFETCH(QByteArray, request);
    const Exchange done = exchange(m_port, request);
    QVERIFY(done.closed);
    QVERIFY2(done.received.startsWith("HTTP/1.1 404 "), done.received.constData());
    QCOMPARE(test::replyBody(done.received),
             QByteArray(R"({"success":false,"message":"no such endpoint"})"));
}

void TestServer::speaksOnlyTls() {
    QTcpSocket socket;
    QByteArray received;
    connect(&socket, &QIODevice::readyRead, this, [&] { received += socket.readAll(); });
    QSignalSpy disconnected(&socket, &QAbstractSocket::disconnected);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
    // Plain HTTP sent without TLS must end with the server closing the connection, without sending
    // anything that looks like an HTTP reply.
    socket.write(clientRequest("/sh/code/search", R"({"barcode":"6901234567892"})", m_port));
    QVERIFY(disconnected.wait(10000));
    QVERIFY(!received.contains("HTTP/"));
}

void TestServer::silentConnectionsAreClosed() {
    // This test starts a server of its own so that a 50 ms idle timeout applies without touching
    // the shared one.
    StandinServer server(m_fixture->store);
    ServerOptions options = testOptions();
    options.idleTimeout = std::chrono::milliseconds(50);
    QVERIFY(server.listen(options));
    QSslSocket socket;
    QSslConfiguration tls = socket.sslConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(testCertificate("ca.pem")));
    socket.setSslConfiguration(tls);
    QSignalSpy encrypted(&socket, &QSslSocket::encrypted);
    QSignalSpy disconnected(&socket, &QAbstractSocket::disconnected);
    // The certificate is checked against the name localhost while the socket connects to the
    // loopback address.
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort(),
                                  QStringLiteral("localhost"));
    QVERIFY(encrypted.wait(10000));
    // The headers promise 10 body bytes but only one is sent, so the server is left waiting and
    // must close the idle connection.
    socket.write("POST /app/shop/login HTTP/1.0\r\nContent-Length: 10\r\n\r\n{");
    QVERIFY(disconnected.wait(10000));
}

void TestServer::refusesBadTlsFilesAndBusyPorts() {
    const veltaro::Result<TlsIdentity> noCertificate =
        loadTlsIdentity(testCertificate("server.key"), testCertificate("server.key"));
    QVERIFY(!noCertificate);
    QVERIFY(noCertificate.error().contains(QLatin1String("certificate")));
    const veltaro::Result<TlsIdentity> noKey =
        loadTlsIdentity(testCertificate("server.pem"), testCertificate("server.pem"));
    QVERIFY(!noKey);
    QVERIFY(noKey.error().contains(QLatin1String("key")));
    const veltaro::Result<TlsIdentity> missing =
        loadTlsIdentity(testCertificate("missing.pem"), testCertificate("server.key"));
    QVERIFY(!missing);
    QVERIFY(missing.error().contains(QLatin1String("missing.pem")));

    StandinServer second(m_fixture->store);
    ServerOptions options = testOptions();
    // This is the port the fixture's server already holds, so this listen must fail and set an
    // error string.
    options.port = m_port;
    QVERIFY(!second.listen(options));
    QVERIFY(!second.errorString().isEmpty());
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
