/*
 * Checks the line an HTTPS client logs to the "veltaro.net" category for each exchange. Logging is
 * off without rules; with info enabled, there is exactly one line per exchange, giving the path
 * and outcome but no query, request body or reply content. A message handler installed for the
 * whole test case collects that category's info messages in s_lines and passes all others on; init
 * empties the list before each test. Time-out rows run on a manual clock that the test moves only
 * after the exchange reaches the stage the expected line names, so timing does not depend on
 * machine speed.
 */
#include "net/exchangelog.h"
#include "net/httpsclient.h"
#include "netwait.h"
#include "testing/manualclock.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using veltaro::HttpsClient;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;
using veltaro::test::ServerScript;

namespace {

// For the time-outs' lines, on a clock the test moves once the exchange has come as far as the
// line says, whatever the machine's speed.
constexpr auto kIdle = 2000ms;
// For every other exchange: more than any takes, the first TLS handshake of the process under a
// sanitizer on a loaded machine included, and less than the 30 s the waits give it.
constexpr auto kPatient = 20s;
// What a login sends; none of it may reach the log.
const QByteArray kSecretBody =
    QByteArrayLiteral("{\"shopid\":\"100001\",\"password\":\"hunter2\"}");
// The shop name and the "success" key from this reply are among the strings that must never appear
// in a log line.
const QByteArray kReplyBody = QByteArrayLiteral("{\"success\":true,\"shopname\":\"Fresh Mart\"}");

QStringList s_lines;
QtMessageHandler s_previous = nullptr;

// Messages that are not info in "veltaro.net" go to the handler that was installed before, so
// other output still appears.
void recordNetLines(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (qstrcmp(context.category, "veltaro.net") == 0 && type == QtInfoMsg)
        s_lines << message;
    else
        s_previous(type, context, message);
}

} // namespace

class TestExchangeLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void offByDefault();
    void oneLinePerExchange_data();
    void oneLinePerExchange();
};

void TestExchangeLog::initTestCase() {
    s_previous = qInstallMessageHandler(recordNetLines);
}

void TestExchangeLog::init() {
    s_lines.clear();
}

void TestExchangeLog::cleanupTestCase() {
    qInstallMessageHandler(s_previous);
    // Removes the info rule that the data rows set, along with the handler.
    QLoggingCategory::setFilterRules(QString());
}

void TestExchangeLog::offByDefault() {
    // Info is off here because main removed QT_LOGGING_RULES and no rule has been set yet; a full
    // exchange must still log nothing.
    QVERIFY(!veltaro::lcNet().isInfoEnabled());
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(answerOnce(httpReply(200, kReplyBody)));
    HttpsClient client(kPatient);
    client.addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
    QVERIFY(nettest::postAndWait(client, server.url(), kSecretBody));
    QCOMPARE(s_lines, QStringList());
}

void TestExchangeLog::oneLinePerExchange_data() {
    QTest::addColumn<ScriptedServer::Transport>("transport");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QList<ServerScript>>("scripts"); // one per connection
    QTest::addColumn<QString>("line");                // a pattern; the duration varies
    // Sent once the request arrived and the clock moved half the idle time; for a time-out.
    QTest::addColumn<QByteArray>("thenSent");

    const auto tls = ScriptedServer::Transport::Tls;
    const QString server = QStringLiteral("server");
    // Every row without a redirect ends with zero redirects and a duration of any number of
    // milliseconds.
    const QString tail = QStringLiteral(", redirects 0, \\d+ ms");

    QTest::newRow("complete") << tls << server << QList{answerOnce(httpReply(200, kReplyBody))}
                              << QStringLiteral("complete, HTTP 200") + tail << QByteArray();
    QTest::newRow("complete, HTTP 500")
        << tls << server << QList{answerOnce(httpReply(500, kReplyBody))}
        << QStringLiteral("complete, HTTP 500") + tail << QByteArray();
    // The redirect's Location carries a token that must not reach the log; the second connection's
    // script answers the followed request.
    QTest::newRow("complete after a redirect")
        << tls << server
        << QList{answerOnce(httpReply(302, "", {"Location: /next?token=abc"})),
                 answerOnce(httpReply(200, kReplyBody))}
        << QStringLiteral("complete, HTTP 200, redirects 1, \\d+ ms") << QByteArray();
    // The reply declares 90 body bytes but carries only the shorter reply body, so it is logged as
    // cut, with its status.
    QTest::newRow("cut") << tls << server
                         << QList{answerOnce("HTTP/1.0 200 OK\r\nContent-Length: 90\r\n\r\n" +
                                             kReplyBody)}
                         << QStringLiteral("cut, HTTP 200") + tail << QByteArray();
    QTest::newRow("malformed") << tls << server << QList{answerOnce("hello\r\n")}
                               << QStringLiteral("malformed, no HTTP status") + tail
                               << QByteArray();
    QTest::newRow("time-out waiting for the reply")
        << tls << server << QList{ServerScript().receiveRequest()}
        << QStringLiteral("time-out \\(waiting for the reply\\), no HTTP status") + tail
        << QByteArray();
    // Only a head announcing 9 body bytes is sent, so the idle time runs out while the body is
    // still being awaited.
    QTest::newRow("time-out in the middle of the reply")
        << tls << server << QList{ServerScript().receiveRequest()}
        << QStringLiteral("time-out \\(in the middle of the reply\\), HTTP 200") + tail
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n");
    // A plain server never answers the client's TLS handshake, so the time-out falls in the
    // handshake.
    QTest::newRow("time-out in the TLS handshake")
        << ScriptedServer::Transport::Plain << server << QList{ServerScript()}
        << QStringLiteral("time-out \\(in the TLS handshake\\), no HTTP status") + tail
        << QByteArray();
    QTest::newRow("TLS failed, self-signed")
        << tls << QStringLiteral("selfsigned") << QList<ServerScript>()
        << QStringLiteral(
               "TLS failed \\(The certificate is self-signed, and untrusted\\), no HTTP status") +
               tail
        << QByteArray();
    QTest::newRow("TLS failed, expired")
        << tls << QStringLiteral("expired") << QList<ServerScript>()
        << QStringLiteral("TLS failed \\(The certificate has expired\\), no HTTP status") + tail
        << QByteArray();
    QTest::newRow("TLS failed, other host")
        << tls << QStringLiteral("otherhost") << QList<ServerScript>()
        << QStringLiteral("TLS failed \\(The host name did not match any of the valid hosts for "
                          "this certificate\\), no HTTP status") +
               tail
        << QByteArray();
    // An empty certificate marks this row; the test then points the URL at a port whose listener
    // is already closed.
    QTest::newRow("connect failed")
        << tls << QString() << QList<ServerScript>()
        << QStringLiteral("connect failed \\(Connection refused\\), no HTTP status") + tail
        << QByteArray();
}

void TestExchangeLog::oneLinePerExchange() {
    QFETCH(ScriptedServer::Transport, transport);
    QFETCH(QString, certificate);
    QFETCH(QList<ServerScript>, scripts);
    QFETCH(QString, line);
    QFETCH(QByteArray, thenSent);

    // Enables the category's info messages for this row only; cleanupTestCase clears the rules
    // again.
    QLoggingCategory::setFilterRules(QStringLiteral("veltaro.net.info=true"));
    ScriptedServer server(transport,
                          certificate.isEmpty() ? QStringLiteral("server") : certificate);
    QVERIFY(server.listen());
    for (const ServerScript &script : scripts)
        server.addScript(script);
    // The query carries the shop id and password, so the log line must show only the path.
    QString url =
        QStringLiteral("https://localhost:%1/app/shop/login?shopid=100001&password=hunter2")
            .arg(server.port());
    if (certificate.isEmpty()) {
        QTcpServer closed;
        // The listener ends with this block, so nothing accepts connections on its port when the
        // post connects.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url = QStringLiteral("https://localhost:%1/app/shop/login").arg(closed.serverPort());
    }
    // Time-out rows get the short idle time on the manual clock; all other rows get the patient
    // limit on real time, signalled by a null clock.
    const bool timesOut = line.startsWith(QStringLiteral("time-out"));
    veltaro::test::ManualClock clock;
    HttpsClient client(timesOut ? kIdle : kPatient, timesOut ? &clock : nullptr);
    client.addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
    nettest::FinishedSpy finished(client);
    QVERIFY(client.post(url, kSecretBody));
    if (timesOut) {
        // The handshake began, and over TLS the request arrived.
        QTRY_VERIFY(server.connectionCount() == 1 && !server.received(0).isEmpty());
        if (transport == ScriptedServer::Transport::Tls)
            QTRY_COMPARE(server.requests().size(), 1);
        if (!thenSent.isEmpty()) {
            clock.advance(kIdle / 2);
            server.play(0, ServerScript().send(thenSent));
            // Received reply bytes must restart the idle timer: after a 1000 ms advance, the wake
            // time must become now + 2000 ms and not stay at the first deadline.
            QTRY_COMPARE(clock.wakeTime(), clock.now() + kIdle);
        }
        clock.advance(kIdle);
    }
    QVERIFY(finished.waitForOne());

    QCOMPARE(s_lines.size(), 1);
    // The anchored pattern must match the whole line, which therefore starts with the bare path
    // and has no query.
    const QRegularExpression expected(
        QRegularExpression::anchoredPattern(QStringLiteral("/app/shop/login: ") + line));
    QVERIFY2(expected.match(s_lines.first()).hasMatch(), qPrintable(s_lines.first()));
    // Checks the shop id, the password, the shop name, the redirect token and a reply key, none of
    // which may appear in the line.
    for (const char *secret : {"100001", "hunter2", "Fresh Mart", "token", "success"})
        QVERIFY2(!s_lines.first().contains(QLatin1String(secret)), secret);
}

int main(int argc, char *argv[]) {
    // The category must be off without rules; a developer's own rules do not count here.
    qunsetenv("QT_LOGGING_RULES");
    QCoreApplication app(argc, argv);
    TestExchangeLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exchangelog.moc"
