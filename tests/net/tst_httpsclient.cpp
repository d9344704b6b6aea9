/*
 * Tests HttpsClient end to end against ScriptedServer, a local server that plays one script per
 * accepted connection, in the order the scripts were added, with steps such as receiving a
 * request, sending bytes and closing. Most tests post through postAndWait and check the
 * ExchangeResult it returns (outcome, status, body, redirects, requestSent), while the server's
 * record of requests and connections shows what actually went over the wire. Before every test
 * row, init builds a fresh client that trusts the test CA and waits kPatient. The time-out tests
 * replace it with a client driven by m_clock, which the test moves by hand, so only the clock's
 * steps decide when the idle time runs out.
 */
#include "net/httpsclient.h"
#include "netwait.h"
#include "testing/manualclock.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using nettest::FinishedSpy;
using nettest::postAndWait;
using veltaro::ExchangeOutcome;
using veltaro::ExchangeResult;
using veltaro::HttpsClient;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;
using veltaro::test::ServerScript;

namespace {

// For the tests of the time-out itself, on a clock the test moves: the machine's speed (a TLS
// handshake under a sanitizer on a loaded machine) never decides whether time ran out.
constexpr auto kIdle = 2000ms;
// For every other exchange: more than any takes, the first TLS handshake of the process under a
// sanitizer on a loaded machine included, and less than the 30 s the waits give it.
constexpr auto kPatient = 20s;
// Every posted request carries this body; head expects its byte count as the Content-Length.
const QByteArray kBody = QByteArrayLiteral("{\"shopid\":\"10001\"}");
// How far a prepared connection has come when its request is posted.
enum class PostedWhen { AtOnce, ServerAccepted, ConnectionUp };

} // namespace

class TestHttpsClient : public QObject {
    Q_OBJECT

private:
    // Builds the exact bytes the client is expected to send. The headers must appear in this
    // order, because requests are compared byte for byte. Only a POST gets Content-Type,
    // Content-Length and the body.
    static QByteArray head(const QByteArray &requestLine, const ScriptedServer &server, bool post);
    // On the computer's clock when none is given.
    void useIdleTimeout(std::chrono::milliseconds idle, veltaro::Clock *clock = nullptr);
    // Lets kIdle pass on m_clock from now, after the client saw all traffic so far; the exchange
    // ends at its last millisecond, not before.
    void letIdleTimePass(const FinishedSpy &finished);

    // Time on this clock moves only through advance, and only clients given &m_clock in
    // useIdleTimeout read it.
    veltaro::test::ManualClock m_clock;
    // Replaced by init and by useIdleTimeout, which destroys the previous client.
    std::unique_ptr<HttpsClient> m_client;

private Q_SLOTS:
    void init();
    void replies_data();
    void replies();
    void idleTimeout_data();
    void idleTimeout();
    void connectionFailures_data();
    void connectionFailures();
    void noIpv6();
    void requestSent_data();
    void requestSent();
    void certificates_data();
    void certificates();
    void redirectMethods_data();
    void redirectMethods();
    void redirectTargets_data();
    void redirectTargets();
    void sixthRedirectEndsTheExchange();
    void httpsToHttpIsNotFollowed();
    void connections_data();
    void connections();
    void keptConnectionClosedUnanswered_data();
    void keptConnectionClosedUnanswered();
    void preparedConnectionIsUsed_data();
    void preparedConnectionIsUsed();
    void noResendAfterARedirect_data();
    void noResendAfterARedirect();
    void oneExchangeAtATime();
};

QByteArray TestHttpsClient::head(const QByteArray &requestLine, const ScriptedServer &server,
                                 bool post) {
    QByteArray bytes = requestLine + "\r\nAccept: text/html,application/json\r\n";
    if (post)
        bytes += "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n";
    bytes +=
        "User-Agent: Mozilla/5.0\r\nHost: localhost:" + QByteArray::number(server.port()) + "\r\n";
    if (post)
        bytes += "Content-Length: " + QByteArray::number(kBody.size()) + "\r\n";
    return bytes + "\r\n" + (post ? kBody : QByteArray());
}

void TestHttpsClient::init() {
    // init runs before each data row, so no row sees a connection kept open by an earlier one.
    useIdleTimeout(kPatient);
}

void TestHttpsClient::useIdleTimeout(std::chrono::milliseconds idle, veltaro::Clock *clock) {
    m_client = std::make_unique<HttpsClient>(idle, clock);
    // Trust is set per client, so every replacement client must be given the test CA again.
    m_client->addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
}

void TestHttpsClient::letIdleTimePass(const FinishedSpy &finished) {
    // The last traffic set the wait, at the clock's present time.
    QTRY_COMPARE(m_clock.wakeTime(), m_clock.now() + kIdle);
    // After 1999 ms of the 2000 ms nothing may have finished; the final 1 ms must end the exchange
    // exactly.
    m_clock.advance(kIdle - 1ms);
    QVERIFY(finished.isEmpty());
    m_clock.advance(1ms);
    QCOMPARE(finished.size(), 1);
}

void TestHttpsClient::replies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("bytewise");
    QTest::addColumn<ExchangeOutcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // Non-ASCII UTF-8 in the body must come through byte for byte.
    const QByteArray json = QStringLiteral("{\"success\":false,\"msg\":\"服务器错误\"}").toUtf8();
    // Two chunks of 4 and 6 bytes join into the 10-byte body {"a":true}.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "4\r\n{\"a\"\r\n6\r\n:true}\r\n0\r\n\r\n";

    QTest::newRow("200") << httpReply(200, "{\"success\":true}") << false
                         << ExchangeOutcome::Complete << 200 << QByteArray("{\"success\":true}");
    QTest::newRow("500 with a JSON body")
        << httpReply(500, json) << false << ExchangeOutcome::Complete << 500 << json;
    QTest::newRow("404") << httpReply(404, "missing") << false << ExchangeOutcome::Complete << 404
                         << QByteArray("missing");
    // A redirect status with no Location is not followed, and is returned as the result.
    QTest::newRow("301 without a location")
        << httpReply(301, "stay") << false << ExchangeOutcome::Complete << 301
        << QByteArray("stay");
    QTest::newRow("chunked") << chunked << false << ExchangeOutcome::Complete << 200
                             << QByteArray("{\"a\":true}");
    QTest::newRow("chunked, one byte at a time")
        << chunked << true << ExchangeOutcome::Complete << 200 << QByteArray("{\"a\":true}");
    QTest::newRow("framed by the close")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nto the end") << false << ExchangeOutcome::Complete
        << 200 << QByteArray("to the end");
    // Closed after 6 of 40 announced bytes: Cut, with the 6 bytes kept.
    QTest::newRow("closed in the middle of the body")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n{\"succ") << false
        << ExchangeOutcome::Cut << 200 << QByteArray("{\"succ");
    // The server closes right after the request, so there is no status yet and the result is 0.
    QTest::newRow("closed before the status line")
        << QByteArray() << false << ExchangeOutcome::Cut << 0 << QByteArray();
    QTest::newRow("closed in the status line")
        << QByteArray("HTTP/1.0 2") << false << ExchangeOutcome::Cut << 0 << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("hello\r\n") << false << ExchangeOutcome::Malformed << 0
                              << QByteArray();
}

void TestHttpsClient::replies() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, bytewise);

    ScriptedServer server;
    QVERIFY(server.listen());
    ServerScript script;
    script.receiveRequest();
    if (bytewise)
        script.sendBytewise(reply);
    else
        script.send(reply);
    // The close ends a body framed by the close and cuts the other incomplete replies.
    server.addScript(script.close());

    const std::optional<ExchangeResult> result = postAndWait(*m_client, server.url(), kBody);
    QVERIFY(result);
    QTEST(result->outcome, "outcome");
    QTEST(result->status, "status");
    QTEST(result->body, "body");
    // Exactly one request, so no reply shape here makes the client send again.
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(!m_client->isBusy());
}

void TestHttpsClient::idleTimeout_data() {
    QTest::addColumn<ScriptedServer::Transport>("transport");
    // Sent one after the other once the request arrived, each after 0.6 of the idle time.
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<ExchangeOutcome>("outcome");
    QTest::addColumn<QByteArray>("body");

    const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n";
    QTest::newRow("silent after the request") << ScriptedServer::Transport::Tls << QByteArrayList()
                                              << ExchangeOutcome::TimedOut << QByteArray();
    QTest::newRow("half a body, then silence")
        << ScriptedServer::Transport::Tls << QByteArrayList{head + "ab"}
        << ExchangeOutcome::TimedOut << QByteArray("ab");
    // A plain TCP server never answers the TLS handshake, so the time runs out before any request
    // is made.
    QTest::newRow("handshake never answered")
        << ScriptedServer::Transport::Plain << QByteArrayList() << ExchangeOutcome::TimedOut
        << QByteArray();
    // Each byte received restarts the idle time: slow but steady traffic is not a time-out.
    QTest::newRow("slow but steady")
        << ScriptedServer::Transport::Tls << QByteArrayList{head, "a", "b", "c", "d"}
        << ExchangeOutcome::Complete << QByteArray("abcd");
}

void TestHttpsClient::idleTimeout() {
    QFETCH(ScriptedServer::Transport, transport);
    QFETCH(QByteArrayList, pieces);
    QFETCH(ExchangeOutcome, outcome);

    ScriptedServer server(transport);
    QVERIFY(server.listen());
    const bool tls = transport == ScriptedServer::Transport::Tls;
    // The plain server gets an empty script, since no request can ever arrive there.
    server.addScript(tls ? ServerScript().receiveRequest() : ServerScript());
    useIdleTimeout(kIdle, &m_clock);
    FinishedSpy finished(*m_client);
    QVERIFY(m_client->post(QStringLiteral("https://localhost:%1/").arg(server.port()), kBody));
    // Time starts to be moved only after the server has what it waits for, either the request or
    // the bare connection.
    if (tls)
        QTRY_COMPARE(server.requests().size(), 1);
    else
        QTRY_COMPARE(server.connectionCount(), 1);
    for (const QByteArray &piece : std::as_const(pieces)) {
        // Wait for each piece to reset the client's wake time before moving the clock again.
        QTRY_COMPARE(m_clock.wakeTime(), m_clock.now() + kIdle);
        // 0.6 of 2000 ms is 1200 ms, less than the idle time, so the steady row takes 6000 ms in
        // all without timing out.
        m_clock.advance(kIdle * 6 / 10);
        server.play(0, ServerScript().send(piece));
    }
    if (outcome == ExchangeOutcome::TimedOut)
        letIdleTimePass(finished);
    // A failure inside letIdleTimePass returns only from that helper, so the test checks here and
    // stops.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(finished.waitForOne());
    QCOMPARE(finished.result(0).outcome, outcome);
    QTEST(finished.result(0).body, "body");
    // The abandoned connection is closed.
    QTRY_VERIFY(!server.isConnectionOpen(0));
}

void TestHttpsClient::connectionFailures_data() {
    QTest::addColumn<QString>("url");

    // Listening and then closing leaves a port that the test has just seen free, so connecting to
    // it is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 freePort = closed.serverPort();
    closed.close();
    QTest::newRow("connection refused") << QStringLiteral("https://localhost:%1/").arg(freePort);
    // Names under .invalid never resolve.
    QTest::newRow("host not found") << QStringLiteral("https://no-such-host.invalid/");
}

void TestHttpsClient::connectionFailures() {
    QFETCH(QString, url);

    const std::optional<ExchangeResult> result = postAndWait(*m_client, url, kBody);
    QVERIFY(result);
    // A name lookup without an answer counts as idle time, so it may end as a time-out.
    QVERIFY2(result->outcome == ExchangeOutcome::ConnectFailed ||
                 result->outcome == ExchangeOutcome::TimedOut,
             QByteArray::number(int(result->outcome)));
    QCOMPARE(result->body, QByteArray());
    QVERIFY(!m_client->isBusy());
}

// Only IPv4 is used: a server that listens on the IPv6 loopback alone is never reached.
void TestHttpsClient::noIpv6() {
    QTcpServer listener;
    // Skipped rather than failed on machines that cannot listen on ::1.
    if (!listener.listen(QHostAddress::LocalHostIPv6))
        QSKIP(qPrintable(u"This machine has no IPv6 loopback: " + listener.errorString()));

    const std::optional<ExchangeResult> result = postAndWait(
        *m_client, QStringLiteral("https://[::1]:%1/").arg(listener.serverPort()), kBody);
    QVERIFY(result);
    QCOMPARE(result->outcome, ExchangeOutcome::ConnectFailed);
    // Also a connection still waiting in the kernel's queue counts.
    QVERIFY(!listener.hasPendingConnections());
    // A zero wait also checks for a connection the kernel holds that has not yet been accepted.
    QVERIFY(!listener.waitForNewConnection(0));
}

void TestHttpsClient::requestSent_data() {
    QTest::addColumn<ScriptedServer::Transport>("transport");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<ServerScript>("script");
    QTest::addColumn<QString>("url"); // empty for the scripted server's
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<ExchangeOutcome>("outcome");
    QTest::addColumn<bool>("requestSent");

    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("https://localhost:%1/").arg(closed.serverPort());
    closed.close();
    const auto tls = ScriptedServer::Transport::Tls;
    const QString server = QStringLiteral("server");
    const ServerScript answered = answerOnce(httpReply(200, "booked"));

    QTest::newRow("connection refused") << tls << server << ServerScript() << refused << false
                                        << ExchangeOutcome::ConnectFailed << false;
    QTest::newRow("certificate refused")
        << tls << QStringLiteral("selfsigned") << answered << QString() << false
        << ExchangeOutcome::TlsFailed << false;
    // A prepared connection whose certificate is refused gives the same outcome, and still no
    // request.
    QTest::newRow("certificate refused, prepared connection")
        << tls << QStringLiteral("selfsigned") << answered << QString() << true
        << ExchangeOutcome::TlsFailed << false;
    // The plain server stalls the handshake, so the time-out comes before the request leaves.
    QTest::newRow("time-out in the handshake")
        << ScriptedServer::Transport::Plain << server << ServerScript() << QString() << false
        << ExchangeOutcome::TimedOut << false;
    QTest::newRow("time-out after the request")
        << tls << server << ServerScript().receiveRequest() << QString() << false
        << ExchangeOutcome::TimedOut << true;
    QTest::newRow("closed after the request")
        << tls << server << ServerScript().receiveRequest().close() << QString() << false
        << ExchangeOutcome::Cut << true;
    QTest::newRow("answered") << tls << server << answered << QString() << false
                              << ExchangeOutcome::Complete << true;
    // The first request left, whatever becomes of the redirected one.
    QTest::newRow("redirected to a refused connection")
        << tls << server << answerOnce(httpReply(307, "", {"Location: " + refused.toUtf8()}))
        << QString() << false << ExchangeOutcome::ConnectFailed << true;
}

// Whether the request may have reached the server, which the outcome alone does not say: a
// time-out, say, may come before the handshake finished or after the request went out.
void TestHttpsClient::requestSent() {
    QFETCH(ScriptedServer::Transport, transport);
    QFETCH(QString, certificate);
    QFETCH(ServerScript, script);
    QFETCH(QString, url);
    QFETCH(bool, prepared);

    // certificate names which test certificate the server presents.
    ScriptedServer server(transport, certificate);
    QVERIFY(server.listen());
    server.addScript(script);
    if (url.isEmpty())
        url = QStringLiteral("https://localhost:%1/").arg(server.port());
    QFETCH(ExchangeOutcome, outcome);
    const bool timesOut = outcome == ExchangeOutcome::TimedOut;
    // Only the time-out rows use the hand-moved clock; the others keep the patient wait on the
    // computer's clock.
    if (timesOut)
        useIdleTimeout(kIdle, &m_clock);
    FinishedSpy finished(*m_client);
    if (prepared) {
        // Posted while the connection is being set up, as a booking is.
        QVERIFY(m_client->prepareConnection(url));
        QVERIFY(m_client->postPrepared(url, kBody));
    } else {
        QVERIFY(m_client->post(url, kBody));
    }
    QFETCH(bool, requestSent);
    if (timesOut) {
        // Time runs out once the server has what the row says left the client.
        if (requestSent)
            QTRY_COMPARE(server.requests().size(), 1);
        else
            QTRY_COMPARE(server.connectionCount(), 1);
        letIdleTimePass(finished);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(finished.waitForOne());
    QCOMPARE(finished.result(0).outcome, outcome);
    QCOMPARE(finished.result(0).requestSent, requestSent);
}

void TestHttpsClient::certificates_data() {
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<QString>("host");
    // TLS set up before the test CA is added, as a window does once it is painted.
    QTest::addColumn<bool>("preparedFirst");
    QTest::addColumn<ExchangeOutcome>("outcome");

    QTest::newRow("trusted") << "server" << true << "localhost" << false
                             << ExchangeOutcome::Complete;
    QTest::newRow("trusted, IP address")
        << "server" << true << "127.0.0.1" << false << ExchangeOutcome::Complete;
    QTest::newRow("trusted, prepared first")
        << "server" << true << "localhost" << true << ExchangeOutcome::Complete;
    QTest::newRow("self-signed") << "selfsigned" << true << "localhost" << false
                                 << ExchangeOutcome::TlsFailed;
    QTest::newRow("expired") << "expired" << true << "localhost" << false
                             << ExchangeOutcome::TlsFailed;
    QTest::newRow("other host") << "otherhost" << true << "localhost" << false
                                << ExchangeOutcome::TlsFailed;
    QTest::newRow("other host, prepared first")
        << "otherhost" << true << "localhost" << true << ExchangeOutcome::TlsFailed;
    QTest::newRow("unknown authority")
        << "server" << false << "localhost" << false << ExchangeOutcome::TlsFailed;
}

void TestHttpsClient::certificates() {
    QFETCH(QString, certificate);
    QFETCH(bool, trustTestCa);
    QFETCH(QString, host);
    QFETCH(bool, preparedFirst);
    QFETCH(ExchangeOutcome, outcome);

    ScriptedServer server(ScriptedServer::Transport::Tls, certificate);
    QVERIFY(server.listen());
    server.addScript(answerOnce(httpReply(200, "secret")));
    // A client of its own, so the row decides whether the test CA is trusted and whether TLS is
    // prepared first.
    HttpsClient client(kPatient);
    if (preparedFirst)
        client.prepareTls();
    if (trustTestCa)
        client.addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});

    const std::optional<ExchangeResult> result =
        postAndWait(client, server.url(QStringLiteral("/"), host), kBody);
    QVERIFY(result);
    QCOMPARE(result->outcome, outcome);
    const bool ok = outcome == ExchangeOutcome::Complete;
    QCOMPARE(result->body, ok ? QByteArray("secret") : QByteArray());
    // On a TLS failure no request reaches the server.
    QCOMPARE(server.requests().size(), ok ? 1 : 0);
}

void TestHttpsClient::redirectMethods_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QByteArray>("method"); // of the followed request; empty when not followed

    // 301, 302 and 303 are expected to turn the POST into a GET; 307 and 308 keep the POST.
    for (const int status : {301, 302, 303, 307, 308}) {
        const QByteArray name = QByteArray::number(status);
        QTest::newRow(name.constData())
            << status << true << QByteArray(status < 307 ? "GET" : "POST");
        QTest::newRow(QByteArray(name + ", not followed").constData())
            << status << false << QByteArray();
    }
    QTest::newRow("200 with a location") << 200 << true << QByteArray("POST");
    QTest::newRow("500 with a location") << 500 << true << QByteArray("POST");
}

void TestHttpsClient::redirectMethods() {
    QFETCH(int, status);
    QFETCH(bool, follow);
    QFETCH(QByteArray, method);

    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(answerOnce(httpReply(status, "moved", {"Location: /next"})));
    server.addScript(answerOnce(httpReply(200, "final")));
    // The default is left as it is when follow is true; only the rows that are not followed switch
    // it off.
    m_client->setFollowRedirects(follow);

    const std::optional<ExchangeResult> result =
        postAndWait(*m_client, server.url(QStringLiteral("/first")), kBody);
    QVERIFY(result);
    QCOMPARE(result->outcome, ExchangeOutcome::Complete);
    // The first request is checked whole: a POST in HTTP/1.0, with the standard headers and the
    // body.
    QCOMPARE(server.requests().at(0).bytes, head("POST /first HTTP/1.0", server, true));
    if (method.isEmpty()) {
        QCOMPARE(result->status, status);
        QCOMPARE(result->body, QByteArray("moved"));
        QCOMPARE(result->redirects, 0);
        // Without following, no second connection is made.
        QCOMPARE(server.connectionCount(), 1);
        return;
    }
    QCOMPARE(result->status, 200);
    QCOMPARE(result->body, QByteArray("final"));
    QCOMPARE(result->redirects, 1);
    QCOMPARE(server.requests().size(), 2);
    const bool post = method == "POST";
    // A followed GET has no Content-Type, Content-Length or body.
    QCOMPARE(server.requests().at(1).bytes, head(method + " /next HTTP/1.0", server, post));
    // Nothing beyond the request on either connection.
    QCOMPARE(server.received(1), server.requests().at(1).bytes);
}

void TestHttpsClient::redirectTargets_data() {
    QTest::addColumn<QByteArray>("location"); // %1 stands for the other server's port
    QTest::addColumn<bool>("toOtherServer");
    QTest::addColumn<QByteArray>("requestLine");

    QTest::newRow("rooted") << QByteArray("/rooted?x=1") << false
                            << QByteArray("GET /rooted?x=1 HTTP/1.0");
    // A relative target is resolved against /app/shop/login, replacing only its last segment.
    QTest::newRow("relative") << QByteArray("next") << false
                              << QByteArray("GET /app/shop/next HTTP/1.0");
    QTest::newRow("absolute") << QByteArray("https://localhost:%1/elsewhere") << true
                              << QByteArray("GET /elsewhere HTTP/1.0");
}

void TestHttpsClient::redirectTargets() {
    QFETCH(QByteArray, location);
    QFETCH(bool, toOtherServer);
    QFETCH(QByteArray, requestLine);

    ScriptedServer first;
    ScriptedServer other;
    QVERIFY(first.listen());
    QVERIFY(other.listen());
    // The other server's port is known only after listen, so it is filled in here.
    location.replace("%1", QByteArray::number(other.port()));
    first.addScript(answerOnce(httpReply(302, "", {"Location: " + location})));
    (toOtherServer ? other : first).addScript(answerOnce(httpReply(200, "there")));

    const std::optional<ExchangeResult> result =
        postAndWait(*m_client, first.url(QStringLiteral("/app/shop/login")), kBody);
    QVERIFY(result);
    QCOMPARE(result->body, QByteArray("there"));
    const ScriptedServer &target = toOtherServer ? other : first;
    QVERIFY(target.requests().last().bytes.startsWith(QByteArray(requestLine + "\r\n")));
    // The Host header names the port of the server that was actually contacted.
    QVERIFY(target.requests().last().bytes.contains(
        QByteArray("\r\nHost: localhost:" + QByteArray::number(target.port()) + "\r\n")));
}

void TestHttpsClient::sixthRedirectEndsTheExchange() {
    ScriptedServer server;
    QVERIFY(server.listen());
    // Seven 307 replies are scripted, but the client follows five redirects and returns the sixth
    // reply; the seventh is never used.
    for (int hop = 1; hop <= 7; ++hop) {
        server.addScript(answerOnce(httpReply(307, "hop " + QByteArray::number(hop),
                                              {"Location: /hop" + QByteArray::number(hop)})));
    }

    const std::optional<ExchangeResult> result = postAndWait(*m_client, server.url(), kBody);
    QVERIFY(result);
    QCOMPARE(result->outcome, ExchangeOutcome::Complete);
    QCOMPARE(result->status, 307);
    QCOMPARE(result->body, QByteArray("hop 6"));
    QCOMPARE(result->redirects, 5);
    QCOMPARE(server.requests().size(), 6);
    // Each of the five followed 307s repeats the POST with its body, going to /hop1 through /hop5.
    for (int i = 1; i < 6; ++i) {
        QVERIFY(server.requests().at(i).bytes.startsWith(
            QByteArray("POST /hop" + QByteArray::number(i))));
        QVERIFY(server.requests().at(i).bytes.endsWith(QByteArray("\r\n\r\n" + kBody)));
    }
}

void TestHttpsClient::httpsToHttpIsNotFollowed() {
    ScriptedServer secure;
    ScriptedServer plain(ScriptedServer::Transport::Plain);
    QVERIFY(secure.listen());
    QVERIFY(plain.listen());
    secure.addScript(answerOnce(
        httpReply(307, "moved", {"Location: " + plain.url(QStringLiteral("/login")).toUtf8()})));
    plain.addScript(answerOnce(httpReply(200, "in the clear")));

    const std::optional<ExchangeResult> result = postAndWait(*m_client, secure.url(), kBody);
    QVERIFY(result);
    QCOMPARE(result->outcome, ExchangeOutcome::Complete);
    QCOMPARE(result->status, 307);
    QCOMPARE(result->body, QByteArray("moved"));
    QCOMPARE(result->redirects, 0);
    // The plain server is never even connected to when an https page redirects to http.
    QCOMPARE(plain.connectionCount(), 0);
}

void TestHttpsClient::connections_data() {
    QTest::addColumn<QByteArray>("firstReply");
    QTest::addColumn<bool>("serverCloses");
    QTest::addColumn<int>("connections");

    // A kept connection carries both exchanges; without keep-alive, or with close, a second
    // connection is made.
    QTest::newRow("keep-alive") << httpReply(200, "one", {"Connection: keep-alive"}) << false << 1;
    QTest::newRow("keep-alive, any case")
        << httpReply(200, "one", {"CONNECTION: Keep-Alive"}) << false << 1;
    QTest::newRow("no connection header") << httpReply(200, "one") << false << 2;
    QTest::newRow("close") << httpReply(200, "one", {"Connection: close"}) << false << 2;
    QTest::newRow("keep-alive, but the server closes")
        << httpReply(200, "one", {"Connection: keep-alive"}) << true << 2;
}

void TestHttpsClient::connections() {
    QFETCH(QByteArray, firstReply);
    QFETCH(bool, serverCloses);
    QFETCH(int, connections);

    ScriptedServer server;
    QVERIFY(server.listen());
    ServerScript first = ServerScript().receiveRequest().send(firstReply);
    if (serverCloses)
        first.close();
    // A reused connection carries the second exchange; a new one gets the second script.
    server.addScript(first.receiveRequest().send(httpReply(200, "two")).close());
    server.addScript(answerOnce(httpReply(200, "two")));

    std::optional<ExchangeResult> result = postAndWait(*m_client, server.url(), kBody);
    QVERIFY(result);
    QCOMPARE(result->body, QByteArray("one"));
    // The test waits for the first connection to close, so the second post cannot find it still
    // open.
    if (connections == 2)
        QTRY_VERIFY(!server.isConnectionOpen(0));
    result = postAndWait(*m_client, server.url(), kBody);
    QVERIFY(result);
    QCOMPARE(result->outcome, ExchangeOutcome::Complete);
    QCOMPARE(result->body, QByteArray("two"));
    QCOMPARE(server.connectionCount(), connections);
    QCOMPARE(server.requests().size(), 2);
    // Connections are numbered from 0, so the second request is on 0 when the connection was
    // reused and on 1 when a new one was opened.
    QCOMPARE(server.requests().at(1).connection, connections - 1);
}

void TestHttpsClient::keptConnectionClosedUnanswered_data() {
    QTest::addColumn<QByteArray>("keptAnswer"); // what the kept connection sends before it closes
    QTest::addColumn<ServerScript>("fresh");    // the script of a fresh connection
    QTest::addColumn<ExchangeOutcome>("outcome");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("connections");

    QTest::newRow("the resend is answered") << QByteArray() << answerOnce(httpReply(200, "two"))
                                            << ExchangeOutcome::Complete << QByteArray("two") << 2;
    QTest::newRow("the resend is closed unanswered too")
        << QByteArray() << ServerScript().receiveRequest().close() << ExchangeOutcome::Cut
        << QByteArray() << 2;
    // A byte of the reply shows that the request was seen: it is never sent again.
    QTest::newRow("closed after a byte of the reply")
        << QByteArray("H") << answerOnce(httpReply(200, "two")) << ExchangeOutcome::Cut
        << QByteArray() << 1;
}

// A server may close a kept connection just as the next request goes out. A request that got no
// byte of an answer is sent once more on a fresh connection, and only once.
void TestHttpsClient::keptConnectionClosedUnanswered() {
    QFETCH(QByteArray, keptAnswer);
    QFETCH(ServerScript, fresh);
    QFETCH(int, connections);

    ScriptedServer server;
    QVERIFY(server.listen());
    // Connection 0 answers the first request with keep-alive, then takes the second, sends
    // keptAnswer (possibly nothing) and closes.
    server.addScript(ServerScript()
                         .receiveRequest()
                         .send(httpReply(200, "one", {"Connection: keep-alive"}))
                         .receiveRequest()
                         .send(keptAnswer)
                         .close());
    server.addScript(fresh);
    // A third connection hears nothing, so a third try would end as a time-out.

    QVERIFY(postAndWait(*m_client, server.url(), kBody));
    const QByteArray body2 = QByteArrayLiteral("{\"shopid\":\"10002\"}");
    const std::optional<ExchangeResult> result = postAndWait(*m_client, server.url(), body2);
    QVERIFY(result);
    QTEST(result->outcome, "outcome");
    QTEST(result->body, "body");
    QCOMPARE(server.connectionCount(), connections);
    // Two requests on the kept connection plus a resend, if there was one: 3 requests over 2
    // connections, or 2 over 1.
    QCOMPARE(server.requests().size(), connections + 1);
    QCOMPARE(server.requests().at(1).connection, 0);
    QVERIFY(server.requests().at(1).bytes.endsWith(body2));
    if (connections == 2) {
        QCOMPARE(server.requests().at(2).connection, 1);
        // The resend repeats the request byte for byte.
        QCOMPARE(server.requests().at(2).bytes, server.requests().at(1).bytes);
    }
}

void TestHttpsClient::preparedConnectionIsUsed_data() {
    QTest::addColumn<ScriptedServer::Transport>("transport");
    QTest::addColumn<PostedWhen>("when");

    QTest::newRow("still connecting") << ScriptedServer::Transport::Plain << PostedWhen::AtOnce;
    QTest::newRow("still connecting, TLS") << ScriptedServer::Transport::Tls << PostedWhen::AtOnce;
    QTest::newRow("in the TLS handshake")
        << ScriptedServer::Transport::Tls << PostedWhen::ServerAccepted;
    QTest::newRow("up") << ScriptedServer::Transport::Tls << PostedWhen::ConnectionUp;
}

// However far the prepared connection has come, the request waits for it: a distant service
// sees one connection per request.
void TestHttpsClient::preparedConnectionIsUsed() {
    QFETCH(ScriptedServer::Transport, transport);
    QFETCH(PostedWhen, when);

    ScriptedServer server(transport);
    QVERIFY(server.listen());
    server.addScript(answerOnce(httpReply(200, "booked")));
    // Counts accepted connections; exactly one shows the prepared connection was reused and no
    // second one was opened.
    QSignalSpy accepted(&server, &ScriptedServer::accepted);
    FinishedSpy finished(*m_client);
    // An address, not a name: the connection starts at once, with no lookup to wait for.
    const QString url = server.url(QStringLiteral("/"), QStringLiteral("127.0.0.1"));
    // The QVERIFY in the lambda leaves only the lambda, so a failure there shows up as a missing
    // result.
    const auto post = [&] { QVERIFY(m_client->postPrepared(url, kBody)); };
    QVERIFY(m_client->prepareConnection(url));
    switch (when) {
    case PostedWhen::AtOnce:
        post();
        break;
    case PostedWhen::ServerAccepted:
        // The server has not begun its half of the handshake yet.
        connect(&server, &ScriptedServer::accepted, this, post, Qt::SingleShotConnection);
        break;
    case PostedWhen::ConnectionUp:
        // Waits until the server has accepted the connection before posting.
        QTRY_COMPARE(server.connectionCount(), 1);
        post();
        break;
    }

    QVERIFY(finished.waitForOne());
    QCOMPARE(finished.result(0).outcome, ExchangeOutcome::Complete);
    QCOMPARE(finished.result(0).body, QByteArray("booked"));
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(server.requests().size(), 1);
}

void TestHttpsClient::noResendAfterARedirect_data() {
    QTest::addColumn<bool>("prepared");

    QTest::newRow("posted") << false;
    QTest::newRow("posted on a prepared connection") << true;
}

// The redirected request goes out on the connection that carried the redirect; a close before its
// reply may follow the server having taken it, so it is never sent a second time.
void TestHttpsClient::noResendAfterARedirect() {
    QFETCH(bool, prepared);

    ScriptedServer server;
    QVERIFY(server.listen());
    // Connection 0 sends a kept 307, takes the redirected request and closes without replying.
    server.addScript(
        ServerScript()
            .receiveRequest()
            .send(httpReply(307, "moved", {"Location: /next", "Connection: keep-alive"}))
            .receiveRequest()
            .close());
    // A resend would be answered here.
    server.addScript(answerOnce(httpReply(200, "again")));

    const QString url = server.url(QStringLiteral("/first"));
    FinishedSpy finished(*m_client);
    if (prepared) {
        QVERIFY(m_client->prepareConnection(url));
        QVERIFY(m_client->postPrepared(url, kBody));
    } else {
        QVERIFY(m_client->post(url, kBody));
    }
    QVERIFY(finished.waitForOne());
    const ExchangeResult result = finished.result(0);
    QCOMPARE(result.outcome, ExchangeOutcome::Cut);
    QCOMPARE(result.redirects, 1);
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(server.requests().at(1).bytes.startsWith("POST /next "));
    // One connection shows the redirected request was never sent again.
    QCOMPARE(server.connectionCount(), 1);
}

void TestHttpsClient::oneExchangeAtATime() {
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(ServerScript().receiveRequest());
    FinishedSpy finished(*m_client);

    // A string that is not a URL is refused at once and starts no exchange.
    QVERIFY(!m_client->post(QStringLiteral("not a url"), kBody));
    QVERIFY(!m_client->isBusy());
    QVERIFY(m_client->post(server.url(), kBody));
    QVERIFY(m_client->isBusy());
    // A second post is refused while an exchange is running.
    QVERIFY(!m_client->post(server.url(), kBody));
    // Waits for the request to arrive, so the abort comes after it was sent.
    QTRY_COMPARE(server.requests().size(), 1);

    m_client->abort();
    // The check comes right after abort with no wait, so the Aborted result is reported before
    // abort returns.
    QCOMPARE(finished.outcomes(), QList{ExchangeOutcome::Aborted});
    QVERIFY(finished.result(0).requestSent);
    QVERIFY(!m_client->isBusy());
    QTRY_VERIFY(!server.isConnectionOpen(0));
}

// A core application without a GUI supplies the event loop that the sockets and timers need.
QTEST_GUILESS_MAIN(TestHttpsClient)
#include "tst_httpsclient.moc"
