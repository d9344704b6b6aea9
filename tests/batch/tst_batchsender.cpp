// The sender against a scripted service: each row is on record as sending before its request
// arrives, its outcome follows from what the service did, and a request is never sent twice.
#include "batch/batchsender.h"
#include "batch/journal.h"
#include "net/httpsclient.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace veltaro::batch;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;
using veltaro::test::ServerScript;

namespace {

// One stock-in row sent to a scripted service, on record in a journal of its own.
struct OneRow {
    explicit OneRow(const ServerScript &script) {
        server.addScript(script);
        ok = dir.isValid() && journal.open(path()) && server.listen() &&
             journal.startBatch({dir.filePath(QStringLiteral("in.csv")), {}, url()}, false);
        // The service's address is known once it listens.
        sender = std::make_unique<BatchSender>(
            journal, BatchKind::StockIn, url(), 1,
            QList<QSslCertificate>{veltaro::test::certificate(QStringLiteral("ca"))},
            std::chrono::seconds(30));
    }
    QString path() const { return dir.filePath(QStringLiteral("journal.sqlite")); }
    QString url() const { return server.url(QStringLiteral("/app/goods/add")); }
    void start() {
        const QString body = QStringLiteral(R"({"barcode":"6901234567892","amount":"3"})");
        sender->start(
            {{{2, QStringLiteral("6901234567892"), body}, rowKey(body, 0), rowKey(body, 0)}});
    }

    QTemporaryDir dir;
    Journal journal;
    ScriptedServer server;
    bool ok = false;
    std::unique_ptr<BatchSender> sender;
};

// What another reader of the journal file sees of its rows, in line order.
QList<int> recordedStates(const QString &path) {
    QList<int> states;
    {
        QSqlDatabase reader =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(path);
        QSqlQuery query(reader);
        if (reader.open() && query.exec(QStringLiteral("SELECT state FROM rows ORDER BY line"))) {
            while (query.next())
                states.append(query.value(0).toInt());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return states;
}

// Of its only row; -1 for none.
int recordedState(const QString &path) {
    return recordedStates(path).value(0, -1);
}

} // namespace

class TestBatchSender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneRow_data();
    void oneRow();
    void statusAndBody_data();
    void statusAndBody();
    void laterCountWaits_data();
    void laterCountWaits();
    void journalFailingMidRunIsNeverHidden();
    void requestWaitsForItsMarkOnDisk_data();
    void requestWaitsForItsMarkOnDisk();
};

void TestBatchSender::oneRow_data() {
    QTest::addColumn<ServerScript>("script");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<RowState>("state");

    QTest::newRow("acknowledged") << answerOnce(httpReply(200, R"({"success":true})"))
                                  << Outcome::Acknowledged << RowState::Acknowledged;
    QTest::newRow("refused") << answerOnce(httpReply(200, R"({"success":false})"))
                             << Outcome::Refused << RowState::Refused;
    // The service may have booked it: neither sent again nor counted as failed.
    QTest::newRow("closed after the request")
        << ServerScript().receiveRequest().close() << Outcome::Unknown << RowState::Unknown;
    // Only a clear answer decides a row; each of these may follow a booking.
    QTest::newRow("a gateway's page")
        << answerOnce(httpReply(502, "<html><body>502 Bad Gateway</body></html>"))
        << Outcome::Unknown << RowState::Unknown;
    QTest::newRow("a refusal with an error status")
        << answerOnce(httpReply(500, R"({"success":false})")) << Outcome::Unknown
        << RowState::Unknown;
    QTest::newRow("cut before its end, no length")
        << ServerScript().receiveRequest().send("HTTP/1.0 200 OK\r\n\r\n{\"success\":fal").close()
        << Outcome::Unknown << RowState::Unknown;
    QTest::newRow("not UTF-8") << answerOnce(
                                      httpReply(200, "{\"success\":false,\"msg\":\"\xB2\xE2\"}"))
                               << Outcome::Unknown << RowState::Unknown;
    QTest::newRow("not JSON") << answerOnce(httpReply(200, "success: false")) << Outcome::Unknown
                              << RowState::Unknown;
    // Not followed: the page it leads to says nothing of the booking, and a 307 would post the
    // booking again elsewhere.
    QTest::newRow("303 to a page") << answerOnce(httpReply(303, "", {"Location: /done.html"}))
                                   << Outcome::Unknown << RowState::Unknown;
    QTest::newRow("307 to a host that is gone")
        << answerOnce(httpReply(307, "", {"Location: https://127.0.0.1:1/app/goods/add"}))
        << Outcome::Unknown << RowState::Unknown;
    QTest::newRow("success neither true nor false")
        << answerOnce(httpReply(200, R"({"success":0})")) << Outcome::Unknown << RowState::Unknown;
}

void TestBatchSender::oneRow() {
    QFETCH(ServerScript, script);
    QFETCH(Outcome, outcome);
    QFETCH(RowState, state);

    OneRow one(script);
    QVERIFY(one.ok);
    QList<int> statesOnArrival;
    connect(&one.server, &ScriptedServer::requestReceived, this,
            [&] { statesOnArrival.append(recordedState(one.path())); });
    QSignalSpy rows(one.sender.get(), &BatchSender::rowFinished);
    QSignalSpy finished(one.sender.get(), &BatchSender::finished);
    one.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);

    QCOMPARE(statesOnArrival, QList<int>{int(RowState::Sending)});
    QCOMPARE(one.server.connectionCount(), 1);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(0).value<RowResult>().outcome, outcome);
    QCOMPARE(recordedState(one.path()), int(state));
    QVERIFY(one.sender->errorString().isEmpty());
}

// Only a whole JSON reply decides, and only with HTTP 2xx, or 4xx for a refusal: a 4xx is the
// service turning the booking away before acting on it, a 5xx may come after it booked.
void TestBatchSender::statusAndBody_data() {
    QTest::addColumn<ServerScript>("script");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("detail");

    const auto reply = [](int status, const QByteArray &body) {
        return answerOnce(httpReply(status, body));
    };
    QTest::newRow("201 acknowledged")
        << reply(201, R"({"success":true})") << Outcome::Acknowledged << QString();
    QTest::newRow("200 refused") << reply(200, R"({"success":false,"msg":"商品已停售"})")
                                 << Outcome::Refused << QStringLiteral("商品已停售");
    QTest::newRow("400 refused") << reply(400, R"({"success":false,"message":"amount is missing"})")
                                 << Outcome::Refused << QStringLiteral("amount is missing");
    QTest::newRow("403 refused") << reply(403, R"({"success":false,"message":"unknown shop"})")
                                 << Outcome::Refused << QStringLiteral("unknown shop");
    QTest::newRow("422 refused, no words") << reply(422, R"({"success":false})") << Outcome::Refused
                                           << QStringLiteral("服务拒绝了这一行，没有说明原因");
    QTest::newRow("429 refused") << reply(429, R"({"success":false,"msg":"稍后再试"})")
                                 << Outcome::Refused << QStringLiteral("稍后再试");
    // Taken as acknowledged, a booking turned away would never go again; taken as refused, one
    // that may have been booked would go again unasked.
    QTest::newRow("400 claiming success")
        << reply(400, R"({"success":true,"msg":"ok"})") << Outcome::Unknown
        << QStringLiteral("服务回复了 HTTP 400：ok");
    QTest::newRow("404 page") << reply(404, "<html>Not Found</html>") << Outcome::Unknown
                              << QStringLiteral("服务回复了 HTTP 404");
    QTest::newRow("400 without success") << reply(400, R"({"msg":"bad"})") << Outcome::Unknown
                                         << QStringLiteral("服务回复了 HTTP 400：bad");
    QTest::newRow("500 refusal") << reply(500,
                                          R"({"success":false,"message":"the database failed"})")
                                 << Outcome::Unknown
                                 << QStringLiteral("服务回复了 HTTP 500：the database failed");
    QTest::newRow("503 success") << reply(503, R"({"success":true})") << Outcome::Unknown
                                 << QStringLiteral("服务回复了 HTTP 503");
    QTest::newRow("301 refusal") << answerOnce(httpReply(301, R"({"success":false})",
                                                         {"Location: /moved"}))
                                 << Outcome::Unknown << QStringLiteral("服务回复了 HTTP 301");
    // The body so far reads as a refusal, but the reply is cut: the rest might have said more.
    QTest::newRow("cut after a whole refusal")
        << ServerScript()
               .receiveRequest()
               .send("HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n{\"success\":false}")
               .close()
        << Outcome::Unknown << QStringLiteral("回复完整之前连接断开");
    QTest::newRow("cut 4xx after a whole refusal")
        << ServerScript()
               .receiveRequest()
               .send("HTTP/1.0 422 Status\r\nContent-Length: 40\r\n\r\n{\"success\":false}")
               .close()
        << Outcome::Unknown << QStringLiteral("回复完整之前连接断开");
}

void TestBatchSender::statusAndBody() {
    QFETCH(ServerScript, script);
    OneRow one(script);
    QVERIFY(one.ok);
    QSignalSpy rows(one.sender.get(), &BatchSender::rowFinished);
    QSignalSpy finished(one.sender.get(), &BatchSender::finished);
    one.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);

    QCOMPARE(one.server.requests().size(), 1);
    QCOMPARE(rows.size(), 1);
    const RowResult result = rows.at(0).at(0).value<RowResult>();
    QTEST(result.outcome, "outcome");
    QTEST(result.detail, "detail");
}

// Two counts of one barcode: the second goes only once the first is acknowledged, so that an
// older count can never be booked after a newer one.
void TestBatchSender::laterCountWaits_data() {
    QTest::addColumn<ServerScript>("first");
    QTest::addColumn<bool>("trusted"); // false: the TLS handshake fails, nothing leaves
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("requests");
    QTest::newRow("first refused")
        << answerOnce(httpReply(200, R"({"success":false})")) << true << Outcome::Refused << 1;
    QTest::newRow("first unknown")
        << ServerScript().receiveRequest().close() << true << Outcome::Unknown << 1;
    QTest::newRow("first failed") << ServerScript() << false << Outcome::Failed << 0;
}

void TestBatchSender::laterCountWaits() {
    QFETCH(ServerScript, first);
    QFETCH(bool, trusted);
    QFETCH(Outcome, outcome);
    QTemporaryDir dir;
    Journal journal;
    QVERIFY(journal.open(dir.filePath(QStringLiteral("journal.sqlite"))));
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(first);
    server.setFallbackScript(answerOnce(httpReply(200, R"({"success":true})")));
    const QString url = server.url(QStringLiteral("/push/msg/check_goods"));
    QVERIFY(journal.startBatch({dir.filePath(QStringLiteral("count.csv")), {}, url}, false));
    QList<QSslCertificate> authorities;
    if (trusted)
        authorities.append(veltaro::test::certificate(QStringLiteral("ca")));
    BatchSender sender(journal, BatchKind::StockTake, url, 2, authorities,
                       std::chrono::seconds(30));
    QSignalSpy rows(&sender, &BatchSender::rowFinished);
    QSignalSpy finished(&sender, &BatchSender::finished);
    const QString ten = QStringLiteral(R"({"rows":[{"barcode":"A","amount":"10"}]})");
    const QString twelve = QStringLiteral(R"({"rows":[{"barcode":"A","amount":"12"}]})");
    sender.start({{{2, QStringLiteral("A"), ten}, rowKey(ten, 0), rowKey(ten, 0)},
                  {{3, QStringLiteral("A"), twelve}, rowKey(twelve, 0), rowKey(twelve, 0)}});
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);

    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).at(0).value<RowResult>().outcome, outcome);
    const RowResult later = rows.at(1).at(0).value<RowResult>();
    QCOMPARE(later.line, 3);
    QCOMPARE(later.outcome, Outcome::Waiting);
    QTEST(int(server.requests().size()), "requests");
}

// The journal turns read-only while two rows are in flight: both outcomes are still tried, the
// results say unknown where the journal still says sending, and the error is reported.
void TestBatchSender::journalFailingMidRunIsNeverHidden() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal journal;
    QVERIFY(journal.open(path));
    ScriptedServer server;
    QVERIFY(server.listen());
    server.setFallbackScript(answerOnce(httpReply(200, R"({"success":true})")));
    const QString url = server.url(QStringLiteral("/app/goods/add"));
    QVERIFY(journal.startBatch({dir.filePath(QStringLiteral("in.csv")), {}, url}, false));
    // The journal's own connection, as another program or a full disk would leave it.
    connect(&server, &ScriptedServer::requestReceived, this, [] {
        for (const QString &name : QSqlDatabase::connectionNames()) {
            if (name.startsWith(QStringLiteral("veltaro-batch-journal")))
                QSqlQuery(QSqlDatabase::database(name))
                    .exec(QStringLiteral("PRAGMA query_only = 1"));
        }
    });
    BatchSender sender(journal, BatchKind::StockIn, url, 2,
                       {veltaro::test::certificate(QStringLiteral("ca"))},
                       std::chrono::seconds(30));
    QSignalSpy rows(&sender, &BatchSender::rowFinished);
    QSignalSpy finished(&sender, &BatchSender::finished);
    QList<OutgoingRow> outgoing;
    for (int line = 2; line <= 4; ++line) {
        const QString body = QStringLiteral(R"({"barcode":"B%1"})").arg(line);
        outgoing.append(
            {{line, QStringLiteral("B%1").arg(line), body}, rowKey(body, 0), rowKey(body, 0)});
    }
    sender.start(outgoing);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);

    QCOMPARE(rows.size(), 2); // the third was never marked, so never sent
    for (const QList<QVariant> &row : std::as_const(rows))
        QCOMPARE(row.at(0).value<RowResult>().outcome, Outcome::Unknown);
    QCOMPARE(recordedStates(path), (QList<int>{int(RowState::Sending), int(RowState::Sending)}));
    QVERIFY(!sender.errorString().isEmpty());
}

// The request leaves only once its mark is on disk: while the sync is held back the connection
// may be set up but nothing is posted, and a failed sync stops the send, the row not sent and
// the reason said.
void TestBatchSender::requestWaitsForItsMarkOnDisk_data() {
    QTest::addColumn<bool>("synced");
    QTest::newRow("held back, then synced") << true;
    QTest::newRow("held back, then failed") << false;
}

void TestBatchSender::requestWaitsForItsMarkOnDisk() {
    QFETCH(bool, synced);
    QSemaphore entered;
    QSemaphore release;
    OneRow one(answerOnce(httpReply(200, R"({"success":true})")));
    // Lets the sync go however the test ends, before the sender waits for its thread.
    const QSemaphoreReleaser releaser(release);
    QVERIFY(one.ok);
    one.journal.setSyncToDisk([&entered, &release, synced] {
        entered.release();
        release.acquire();
        return synced;
    });
    QList<int> statesOnArrival;
    connect(&one.server, &ScriptedServer::requestReceived, this,
            [&] { statesOnArrival.append(recordedState(one.path())); });
    QSignalSpy rows(one.sender.get(), &BatchSender::rowFinished);
    QSignalSpy finished(one.sender.get(), &BatchSender::finished);
    one.start();
    QTRY_COMPARE(entered.available(), 1);
    QTRY_COMPARE(one.server.connectionCount(), 1);

    const QList<veltaro::HttpsClient *> clients =
        one.sender->findChildren<veltaro::HttpsClient *>();
    QVERIFY(!clients.isEmpty());
    for (const veltaro::HttpsClient *client : clients)
        QVERIFY(!client->isBusy());
    QVERIFY(one.server.requests().isEmpty());
    release.release();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);

    QCOMPARE(rows.size(), 1);
    const RowResult result = rows.at(0).at(0).value<RowResult>();
    if (synced) {
        QCOMPARE(result.outcome, Outcome::Acknowledged);
        QCOMPARE(statesOnArrival, QList<int>{int(RowState::Sending)});
        QVERIFY(one.sender->errorString().isEmpty());
        return;
    }
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY(one.server.requests().isEmpty());
    QCOMPARE(recordedState(one.path()), int(RowState::Failed));
    QCOMPARE(one.sender->errorString(), QStringLiteral("日志写入失败：无法写入磁盘"));
    QCOMPARE(result.detail, one.sender->errorString());
}

QTEST_GUILESS_MAIN(TestBatchSender)
#include "tst_batchsender.moc"
