/*
 * Runs PostJson once against a server that reads the request and never answers, using a client
 * built with its default idle time-out. The call must last at least 10 s, clear the caller's
 * reply, report the exchange as TimedOut and close the connection.
 */
#include "net/postjson.h"
#include "netwait.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QElapsedTimer>
#include <QTest>

using veltaro::ExchangeOutcome;
using veltaro::HttpsClient;
using veltaro::test::ScriptedServer;
using veltaro::test::ServerScript;

// The program's own idle time-out, once; the other tests use short ones.
class TestRealTimeout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void silentServer();
};

void TestRealTimeout::silentServer() {
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(ServerScript().receiveRequest());
    HttpsClient client;
    client.addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
    nettest::FinishedSpy finished(client);

    QString reply = QStringLiteral("caller's text");
    QElapsedTimer clock;
    clock.start();
    veltaro::PostJson(client, server.url(), QStringLiteral("{}"), reply);

    // 10000 ms is the default idle time-out, so this test alone takes over ten seconds.
    QVERIFY(clock.elapsed() >= 10000);
    QCOMPARE(reply, QString());
    QCOMPARE(finished.outcomes(), QList{ExchangeOutcome::TimedOut});
    QTRY_VERIFY(!server.isConnectionOpen(0));
}

QTEST_GUILESS_MAIN(TestRealTimeout)
#include "tst_realtimeout.moc"
