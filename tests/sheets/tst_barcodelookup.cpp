// The look-up against a scripted service: only a clear "not found" marks a barcode unknown,
// everything else unanswered is failed and tried again, and no barcode is asked twice.
#include "sheets/barcodelookup.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace veltaro::sheets;
using namespace std::chrono_literals;
using veltaro::BarcodeSearchResult;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;
using veltaro::test::ServerScript;

Q_DECLARE_METATYPE(veltaro::sheets::Lookup)

namespace {

const QString kCola = QStringLiteral("6901234567892");
const QString kTea = QStringLiteral("6920000000017");
const QString kWater = QStringLiteral("96385074");

const QByteArray kFoundReply =
    R"({"success":true,"name":"可口可乐","guige":"500ml","price":"3.50"})";

// A look-up against a scripted service (or `baseUrl`), with no retry unless the test asks.
struct Fixture {
    explicit Fixture(const QString &baseUrl = {}) {
        listening = server.listen();
        const veltaro::batch::Service service{baseUrl.isEmpty() ? server.url(QString()) : baseUrl,
                                              {veltaro::test::certificate(QStringLiteral("ca"))},
                                              30s,
                                              {}};
        lookups = std::make_unique<BarcodeLookup>(service);
        lookups->setRetryDelays({1h});
        spy = std::make_unique<QSignalSpy>(lookups.get(), &BarcodeLookup::answered);
    }

    ScriptedServer server;
    bool listening = false;
    std::unique_ptr<BarcodeLookup> lookups;
    std::unique_ptr<QSignalSpy> spy;
};

struct Answered {
    QString barcode;
    Lookup lookup;
    std::optional<BarcodeSearchResult> result;
};

Answered answeredAt(const QSignalSpy &spy, qsizetype i) {
    const QList<QVariant> &arguments = spy.at(i);
    return {arguments.at(0).toString(), arguments.at(1).value<Lookup>(),
            arguments.at(2).value<std::optional<BarcodeSearchResult>>()};
}

} // namespace

class TestBarcodeLookup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneReply_data();
    void oneReply();
    void notSearchable_data();
    void notSearchable();
    void askedOncePerBarcode();
    void failureHoldsBackTheWaiting();
    void failedRetriedThenFound();
};

void TestBarcodeLookup::oneReply_data() {
    QTest::addColumn<ServerScript>("script");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<Lookup>("lookup");

    QTest::newRow("found") << answerOnce(httpReply(200, kFoundReply)) << true << Lookup::Found;
    QTest::newRow("clean not found")
        << answerOnce(httpReply(200, R"({"success":false,"msg":"商品不存在"})")) << true
        << Lookup::Unknown;
    // The reader's own "not found" (no "true" in the text) holds for all of these as well.
    QTest::newRow("a gateway's page")
        << answerOnce(httpReply(502, "<html><body>502 Bad Gateway</body></html>")) << true
        << Lookup::Failed;
    QTest::newRow("not found with an error status")
        << answerOnce(httpReply(500, R"({"success":false})")) << true << Lookup::Failed;
    QTest::newRow("cut before its length")
        << ServerScript()
               .receiveRequest()
               .send("HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n{\"success\":fal")
               .close()
        << true << Lookup::Failed;
    QTest::newRow("cut, no length")
        << ServerScript().receiveRequest().send("HTTP/1.0 200 OK\r\n\r\n{\"success\":fal").close()
        << true << Lookup::Failed;
    QTest::newRow("closed after the request")
        << ServerScript().receiveRequest().close() << true << Lookup::Failed;
    QTest::newRow("not JSON") << answerOnce(httpReply(200, "success: false")) << true
                              << Lookup::Failed;
    QTest::newRow("empty body") << answerOnce(httpReply(200, "")) << true << Lookup::Failed;
    QTest::newRow("not UTF-8") << answerOnce(
                                      httpReply(200, "{\"success\":false,\"msg\":\"\xB2\xE2\"}"))
                               << true << Lookup::Failed;
    QTest::newRow("no success member")
        << answerOnce(httpReply(200, R"({"msg":"busy"})")) << true << Lookup::Failed;
    QTest::newRow("success true without goods")
        << answerOnce(httpReply(200, R"({"success":true})")) << true << Lookup::Failed;
    QTest::newRow("redirect") << answerOnce(httpReply(302, "", {"Location: /login.html"})) << true
                              << Lookup::Failed;
    QTest::newRow("refused connection") << ServerScript() << false << Lookup::Failed;
}

void TestBarcodeLookup::oneReply() {
    QFETCH(ServerScript, script);
    QFETCH(bool, reachable);
    QFETCH(Lookup, lookup);

    Fixture f(reachable ? QString() : QStringLiteral("https://127.0.0.1:1"));
    QVERIFY(f.listening);
    f.server.addScript(script);
    f.lookups->request(kCola);
    QTRY_COMPARE_WITH_TIMEOUT(f.spy->size(), 1, 30000);

    const Answered answer = answeredAt(*f.spy, 0);
    QCOMPARE(answer.barcode, kCola);
    QCOMPARE(answer.lookup, lookup);
    QCOMPARE(answer.result.has_value(), lookup == Lookup::Found);
    if (answer.result) {
        QCOMPARE(answer.result->name, QStringLiteral("可口可乐"));
        QCOMPARE(answer.result->size, QStringLiteral("500ml"));
        QCOMPARE(answer.result->price, QStringLiteral("3.50"));
    }
    if (reachable) {
        QCOMPARE(f.server.requests().size(), 1);
        const QByteArray request = f.server.requests().at(0).bytes;
        QVERIFY(request.startsWith("POST /sh/code/search HTTP/1.0\r\n"));
        QVERIFY(request.endsWith("\r\n\r\n{\"barcode\":\"6901234567892\"}"));
    }
}

void TestBarcodeLookup::notSearchable_data() {
    QTest::addColumn<QString>("barcode");
    QTest::newRow("empty") << QString();
    QTest::newRow("seven digits") << QStringLiteral("9638507");
    QTest::newRow("fourteen digits") << QStringLiteral("69012345678921");
    QTest::newRow("thirteen with a letter") << QStringLiteral("690123456789X");
    QTest::newRow("full-width digits") << QStringLiteral("９６３８５０７４");
    QTest::newRow("blank around") << QStringLiteral(" 96385074");
}

void TestBarcodeLookup::notSearchable() {
    QFETCH(QString, barcode);
    Fixture f;
    QVERIFY(f.listening);
    f.lookups->request(barcode);
    QCOMPARE(f.spy->size(), 0); // never from inside request()
    QTRY_COMPARE(f.spy->size(), 1);
    QCOMPARE(answeredAt(*f.spy, 0).barcode, barcode);
    QCOMPARE(answeredAt(*f.spy, 0).lookup, Lookup::NotSearchable);
    QCOMPARE(f.server.connectionCount(), 0);
}

// Scans of the same goods while its look-up is under way, and after, cost no further request;
// each later request is told the answer again for its own line.
void TestBarcodeLookup::askedOncePerBarcode() {
    Fixture f;
    QVERIFY(f.listening);
    f.server.setFallbackScript(answerOnce(httpReply(200, kFoundReply)));
    f.lookups->request(kCola);
    f.lookups->request(kCola);
    f.lookups->request(kWater);
    f.lookups->request(kCola);
    QTRY_COMPARE_WITH_TIMEOUT(f.spy->size(), 2, 30000);
    f.lookups->request(kCola);
    QTRY_COMPARE(f.spy->size(), 3);

    QStringList barcodes;
    for (qsizetype i = 0; i < f.spy->size(); ++i) {
        barcodes.append(answeredAt(*f.spy, i).barcode);
        QCOMPARE(answeredAt(*f.spy, i).lookup, Lookup::Found);
    }
    QCOMPARE(barcodes.count(kCola), 2);
    QCOMPARE(answeredAt(*f.spy, 2).barcode, kCola);
    QCOMPARE(answeredAt(*f.spy, 2).result->name, QStringLiteral("可口可乐"));
    QCOMPARE(f.server.requests().size(), 2);
}

// Two look-ups go at a time; when one fails, the one waiting behind them is marked failed
// without a request, to wait for the retry rather than add to a service in trouble.
void TestBarcodeLookup::failureHoldsBackTheWaiting() {
    Fixture f;
    QVERIFY(f.listening);
    // The other of the first two gets no reply while the test runs.
    f.server.addScript(ServerScript().receiveRequest().close());
    f.lookups->request(kCola);
    f.lookups->request(kTea);
    f.lookups->request(kWater);
    QTRY_COMPARE_WITH_TIMEOUT(f.spy->size(), 2, 30000);

    QCOMPARE(answeredAt(*f.spy, 0).lookup, Lookup::Failed);
    QCOMPARE(answeredAt(*f.spy, 1).barcode, kWater);
    QCOMPARE(answeredAt(*f.spy, 1).lookup, Lookup::Failed);
    QTRY_COMPARE(f.server.connectionCount(), 2);
    // A barcode asked for while the service gives no answer is not sent either.
    f.lookups->request(QStringLiteral("036000291452"));
    QTRY_COMPARE(f.spy->size(), 3);
    QCOMPARE(answeredAt(*f.spy, 2).lookup, Lookup::Failed);
    QCOMPARE(f.server.connectionCount(), 2);
}

// The first look-up meets a gateway's page; the next barcode is held back; the retry is found,
// and then the held-back barcode goes at once, not after the next (long) retry delay.
void TestBarcodeLookup::failedRetriedThenFound() {
    Fixture f;
    QVERIFY(f.listening);
    f.server.addScript(answerOnce(httpReply(502, "<html>502 Bad Gateway</html>")));
    f.server.setFallbackScript(answerOnce(httpReply(200, kFoundReply)));
    f.lookups->setRetryDelays({10ms, 1h});
    // Asked at once, before the retry can start.
    connect(f.lookups.get(), &BarcodeLookup::answered, this, [&](const QString &barcode) {
        if (barcode == kCola && f.spy->size() == 1)
            f.lookups->request(kTea);
    });
    f.lookups->request(kCola);
    QTRY_COMPARE_WITH_TIMEOUT(f.spy->size(), 4, 30000);

    QList<std::pair<QString, Lookup>> answers;
    for (qsizetype i = 0; i < f.spy->size(); ++i)
        answers.append({answeredAt(*f.spy, i).barcode, answeredAt(*f.spy, i).lookup});
    const QList<std::pair<QString, Lookup>> expected{{kCola, Lookup::Failed},
                                                     {kTea, Lookup::Failed},
                                                     {kCola, Lookup::Found},
                                                     {kTea, Lookup::Found}};
    QCOMPARE(answers, expected);
    QCOMPARE(f.server.requests().size(), 3);
}

QTEST_GUILESS_MAIN(TestBarcodeLookup)
#include "tst_barcodelookup.moc"
