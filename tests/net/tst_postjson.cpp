/*
 * Tests PostJson against a local scripted server, through an HttpsClient that trusts the test
 * authority. Each test sets up the server's scripts and presets the reply string to the caller's
 * text, then calls PostJson, so the result shows whether the call replaced, cleared or kept the
 * reply. The data-driven tests vary what the server sends or how connecting fails. The nested
 * tests start a second call from a queued handler that runs inside the first call's wait. Other
 * tests end the wait by quitting the loop or by deleting the client, and the last test checks
 * DelayPumping's event processing.
 */
#include "net/postjson.h"
#include "netwait.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <climits>

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using veltaro::DelayPumping;
using veltaro::ExchangeOutcome;
using veltaro::HttpsClient;
using veltaro::PostJson;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;
using veltaro::test::ServerScript;

namespace {

// Preset into the reply before each call; a result equal to it means the call left the reply
// untouched.
const QString kCallerText = QStringLiteral("caller's text");
const QString kBody = QStringLiteral("{\"shopid\":\"10001\"}");

} // namespace

class TestPostJson : public QObject {
    Q_OBJECT

private:
    // The client trusts the test "ca" certificate so that TLS servers using certificates it issued
    // are accepted; the idle time-out bounds how long an exchange may stay silent, 10 s unless a
    // test passes another.
    static std::unique_ptr<HttpsClient>
    makeClient(std::chrono::milliseconds idleTimeout = std::chrono::seconds(10));

private Q_SLOTS:
    void requestOnTheWire();
    void replies_data();
    void replies();
    void failures_data();
    void failures();
    void nestedCallAfterAShortExchange();
    void nestedCallGivesUpOnALongExchange();
    void quitDuringTheWait();
    void clientDestroyedDuringTheWait();
    void delayPumping_data();
    void delayPumping();
};

std::unique_ptr<HttpsClient> TestPostJson::makeClient(std::chrono::milliseconds idleTimeout) {
    auto client = std::make_unique<HttpsClient>(idleTimeout);
    client->addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
    return client;
}

// Checks the exact bytes sent: HTTP/1.0, fixed Accept, Content-Type and User-Agent headers, a Host
// header with the port, and a Content-Length in UTF-8 bytes, here 11 ASCII bytes plus 6 for the
// two characters, 17 in all.
void TestPostJson::requestOnTheWire() {
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(answerOnce(httpReply(200, "{}")));
    const auto client = makeClient();

    QString reply;
    PostJson(*client, server.url(QStringLiteral("/app/goods/add")),
             QStringLiteral("{\"name\":\"商品\"}"), reply);
    QCOMPARE(reply, QStringLiteral("{}"));
    QCOMPARE(server.requests().size(), 1);
    // "商品" is six bytes in UTF-8; no byte-order mark; no header beyond these.
    QCOMPARE(server.received(0), "POST /app/goods/add HTTP/1.0\r\n"
                                 "Accept: text/html,application/json\r\n"
                                 "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n"
                                 "User-Agent: Mozilla/5.0\r\n"
                                 "Host: localhost:" +
                                     QByteArray::number(server.port()) +
                                     "\r\n"
                                     "Content-Length: 17\r\n"
                                     "\r\n"
                                     "{\"name\":\"\xE5\x95\x86\xE5\x93\x81\"}");
}

// The rows show the following: the body is returned whatever the status; it is decoded as UTF-8
// with a leading byte-order mark kept as U+FEFF; a body that does not decode leaves the reply
// alone; an empty or missing body clears it.
void TestPostJson::replies_data() {
    QTest::addColumn<QByteArray>("serverSends"); // then closes
    QTest::addColumn<QString>("reply");

    const QString json = QStringLiteral("{\"success\":true,\"name\":\"商品\"}");
    QTest::newRow("JSON") << httpReply(200, json.toUtf8()) << json;
    QTest::newRow("status 500 with a JSON body")
        << httpReply(500, "{\"success\":false}") << QStringLiteral("{\"success\":false}");
    QTest::newRow("byte-order mark kept")
        << httpReply(200, "\xEF\xBB\xBF{}") << QString(QChar(0xFEFF)) + u"{}";
    QTest::newRow("invalid UTF-8") << httpReply(200, "{\"a\":\"\xC0\x80\"}") << kCallerText;
    // Only four bytes arrive, ending after two bytes of a three-byte character, so decoding fails
    // and the caller's text stays.
    QTest::newRow("cut inside a character")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n{\"\xE5\x95") << kCallerText;
    // Only 11 of the 30 announced bytes arrive before the close, yet the partial body is still
    // handed back.
    QTest::newRow("part of the body") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 30\r\n\r\n"
                                                    "{\"success\":")
                                      << QStringLiteral("{\"success\":");
    QTest::newRow("empty body") << httpReply(200, "") << QString();
    // An empty script sends nothing before closing, so no status line is ever read; the reply is
    // cleared all the same.
    QTest::newRow("closed before the status line") << QByteArray() << QString();
}

void TestPostJson::replies() {
    QFETCH(QByteArray, serverSends);

    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(answerOnce(serverSends));
    const auto client = makeClient();

    QString reply = kCallerText;
    PostJson(*client, server.url(), kBody, reply);
    QTEST(reply, "reply");
    // After every row the client must be free again, or the next call on it would have to wait.
    QVERIFY(!client->isBusy());
}

void TestPostJson::failures_data() {
    QTest::addColumn<QString>("certificate"); // of the server; empty: no server
    QTest::addColumn<QString>("url");         // empty: the server's
    QTest::addColumn<QString>("reply");

    // The server presents a self-signed certificate that the client refuses, so the handshake
    // fails and the reply is cleared.
    QTest::newRow("certificate refused") << "selfsigned" << QString() << QString();
    // A free port is found by listening on it and closing at once, so a connection to it is
    // refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 freePort = closed.serverPort();
    closed.close();
    QTest::newRow("connection refused")
        << QString() << QStringLiteral("https://localhost:%1/").arg(freePort) << QString();
    // Without a scheme the text gives no request target; PostJson then returns without touching
    // the reply, unlike the network failures above, which clear it.
    QTest::newRow("not a URL") << QString() << QStringLiteral("localhost/app") << kCallerText;
}

void TestPostJson::failures() {
    QFETCH(QString, certificate);
    QFETCH(QString, url);

    std::unique_ptr<ScriptedServer> server;
    if (!certificate.isEmpty()) {
        server = std::make_unique<ScriptedServer>(ScriptedServer::Transport::Tls, certificate);
        QVERIFY(server->listen());
        server->addScript(answerOnce(httpReply(200, "{}")));
        url = server->url();
    }
    const auto client = makeClient();

    QString reply = kCallerText;
    PostJson(*client, url, kBody, reply);
    QTEST(reply, "reply");
    QVERIFY(!client->isBusy());
}

// The outer exchange holds the client for 200 ms. The inner call, started once the server has the
// outer request, must wait for the client instead of failing, and it then gets its own exchange
// from the second script.
void TestPostJson::nestedCallAfterAShortExchange() {
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(
        ServerScript().receiveRequest().pause(200ms).send(httpReply(200, "outer")).close());
    server.addScript(answerOnce(httpReply(200, "inner")));
    const auto client = makeClient();

    QStringList returned;
    QString inner = kCallerText;
    // Taken as the inner call begins, so the delay before its request reaches the server can be
    // measured.
    steady_clock::time_point innerStart;
    // Like a click handled while the outer call waits: it runs inside the outer call's loop.
    connect(
        &server, &ScriptedServer::requestReceived, this,
        [&] {
            innerStart = steady_clock::now();
            PostJson(*client, server.url(), kBody, inner);
            returned << QStringLiteral("inner");
        },
        Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));

    QString outer = kCallerText;
    PostJson(*client, server.url(), kBody, outer);
    returned << QStringLiteral("outer");

    // The inner call returns first because it runs nested inside the outer call's wait.
    QCOMPARE(returned, QStringList({QStringLiteral("inner"), QStringLiteral("outer")}));
    QCOMPARE(outer, QStringLiteral("outer"));
    QCOMPARE(inner, QStringLiteral("inner"));
    QCOMPARE(server.requests().size(), 2);
    // Sent after the nested call's first wait, not as soon as the client was free.
    QVERIFY(server.requests().at(1).receivedAt - innerStart >= 500ms);
}

// The outer exchange lasts 3.5 s. The inner call gives up after at least 3 s and leaves its reply
// untouched, and the client is still busy with the outer exchange when it returns. Only the outer
// request ever reaches the server.
void TestPostJson::nestedCallGivesUpOnALongExchange() {
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(
        ServerScript().receiveRequest().pause(3500ms).send(httpReply(200, "outer")).close());
    const auto client = makeClient();

    QStringList returned;
    QString inner = kCallerText;
    std::chrono::milliseconds innerWait{0};
    connect(
        &server, &ScriptedServer::requestReceived, this,
        [&] {
            const steady_clock::time_point start = steady_clock::now();
            PostJson(*client, server.url(), kBody, inner);
            innerWait =
                std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start);
            returned << QStringLiteral("inner");
            QVERIFY(client->isBusy());
        },
        Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));

    QString outer = kCallerText;
    PostJson(*client, server.url(), kBody, outer);
    returned << QStringLiteral("outer");

    QCOMPARE(returned, QStringList({QStringLiteral("inner"), QStringLiteral("outer")}));
    QCOMPARE(inner, kCallerText);
    QVERIFY(innerWait >= 3000ms);
    QCOMPARE(outer, QStringLiteral("outer"));
    QCOMPARE(server.requests().size(), 1);
}

// The server sends 11 of 40 announced bytes and then stays silent, while the idle time-out is far
// longer than the test.
void TestPostJson::quitDuringTheWait() {
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(ServerScript().receiveRequest().send(
        "HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n{\"success\":"));
    // Only the quit can end this exchange early.
    const auto client = makeClient(std::chrono::minutes(5));
    nettest::FinishedSpy finished(*client);

    QString reply = kCallerText;
    bool returned = false;
    // As in the program: the call runs from the application's event loop, and the window's
    // closing quits it while the reply is awaited.
    QTimer::singleShot(0, this, [&] {
        PostJson(*client, server.url(), kBody, reply);
        returned = true;
    });
    // Quitting 300 ms after the request arrives leaves time for the partial body to come in.
    // PostJson then returns with that part, records the exchange as Aborted and frees the client.
    connect(
        &server, &ScriptedServer::requestReceived, this,
        [] { QTimer::singleShot(300ms, qApp, &QCoreApplication::quit); }, Qt::SingleShotConnection);
    QCoreApplication::exec();

    QVERIFY(returned);
    QCOMPARE(reply, QStringLiteral("{\"success\":"));
    QCOMPARE(finished.outcomes(), QList{ExchangeOutcome::Aborted});
    QVERIFY(!client->isBusy());
    // Polled, because the close reaches the server only through later events.
    QTRY_VERIFY(!server.isConnectionOpen(0));
}

// The server reads the request and never answers, so only the deletion can end the wait; PostJson
// must then return without touching the reply.
void TestPostJson::clientDestroyedDuringTheWait() {
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(ServerScript().receiveRequest());
    // Released from the unique_ptr so that only the handler deletes the client and nulls the
    // pointer the test checks afterwards.
    HttpsClient *client = makeClient().release();
    connect(
        &server, &ScriptedServer::requestReceived, this,
        [&] {
            delete client;
            client = nullptr;
        },
        Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));

    QString reply = kCallerText;
    PostJson(*client, server.url(), kBody, reply);
    QVERIFY(!client);
    QCOMPARE(reply, kCallerText);
    QTRY_VERIFY(!server.isConnectionOpen(0));
}

// Zero, -1 and INT_MIN all mean no wait: DelayPumping makes one pass over pending events.
void TestPostJson::delayPumping_data() {
    QTest::addColumn<int>("ms");
    QTest::newRow("300") << 300;
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
    QTest::newRow("most negative") << INT_MIN;
}

void TestPostJson::delayPumping() {
    QFETCH(int, ms);

    QObject context;
    bool pendingRan = false;
    bool midwayRan = false;
    QTimer::singleShot(0, &context, [&] { pendingRan = true; });
    // A precise timer at half the wait, such as 150 ms into 300 ms, shows that events keep being
    // processed while the wait lasts.
    if (ms > 0)
        QTimer::singleShot(ms / 2, Qt::PreciseTimer, &context, [&] { midwayRan = true; });
    QElapsedTimer clock;
    clock.start();

    DelayPumping(ms);
    // Pending events run even in a single pass; later ones run while the wait lasts.
    QVERIFY(pendingRan);
    if (ms > 0) {
        QVERIFY(midwayRan);
        QVERIFY(clock.elapsed() >= ms);
    }
}

QTEST_GUILESS_MAIN(TestPostJson)
#include "tst_postjson.moc"
