// The look-up against a scripted service: only a clear "not found" marks a barcode unknown,
// everything else unanswered is failed and tried again on a clock of the test's, and a barcode
// that keeps failing holds back no other.
#include "sheets/barcodelookup.h"
#include "testing/manualclock.h"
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

// Lets Lookup serve as a QTest data column and be read back out of the spy's QVariant arguments.
Q_DECLARE_METATYPE(veltaro::sheets::Lookup)

namespace {

// Barcodes of thirteen, thirteen and eight digits, lengths the look-up searches, unlike the seven-
// and fourteen-digit rows of notSearchable_data.
const QString kCola = QStringLiteral("6901234567892");
const QString kTea = QStringLiteral("6920000000017");
const QString kWater = QStringLiteral("96385074");

// A found reply; oneReply expects its name, guige and price to come back as the result's name,
// size and price.
const QByteArray kFoundReply =
    R"({"success":true,"name":"可口可乐","guige":"500ml","price":"3.50"})";

// A look-up against a scripted service (or `baseUrl`), retried only when the test moves the clock.
struct Fixture {
    // An empty baseUrl points the look-up at the scripted server. The test CA is trusted and the
    // time-out is 30 s. The manual clock is handed in, so a retry waits until the test advances
    // it.
    explicit Fixture(const QString &baseUrl = {}) {
        listening = server.listen();
        const veltaro::batch::Service service{baseUrl.isEmpty() ? server.url(QString()) : baseUrl,
                                              {veltaro::test::certificate(QStringLiteral("ca"))},
                                              30s,
                                              {}};
        lookups = std::make_unique<BarcodeLookup>(service, &clock);
        // The spy is made right after the look-up, before any request, so it records every
        // answered emission.
        spy = std::make_unique<QSignalSpy>(lookups.get(), &BarcodeLookup::answered);
    }

    // How many requests asked for the barcode.
    int asked(const QString &barcode) const {
        // Counts the requests whose raw bytes contain the barcode's UTF-8 text, which the JSON
        // body carries.
        int count = 0;
        for (const veltaro::test::ReceivedRequest &request : server.requests())
            count += request.bytes.contains(barcode.toUtf8()) ? 1 : 0;
        return count;
    }

    veltaro::test::ManualClock clock;
    ScriptedServer server;
    bool listening = false;
    std::unique_ptr<BarcodeLookup> lookups;
    std::unique_ptr<QSignalSpy> spy;
};

// One answered emission, its arguments in signal order: barcode, outcome, goods if found, and
// failures so far.
struct Answered {
    QString barcode;
    Lookup lookup;
    std::optional<BarcodeSearchResult> result;
    int failures;
};

Answered answeredAt(const QSignalSpy &spy, qsizetype i) {
    const QList<QVariant> &arguments = spy.at(i);
    return {arguments.at(0).toString(), arguments.at(1).value<Lookup>(),
            arguments.at(2).value<std::optional<BarcodeSearchResult>>(), arguments.at(3).toInt()};
}

// The goods of every barcode but `failing`, for which the service fails with a 5xx.
ServerScript serviceFailingFor(const QString &failing) {
    // Every connection gets this script: one request is read, and the reply is chosen from its
    // bytes.
    return ServerScript().receiveRequest().sendFor([failing](const QByteArray &request) {
        if (request.contains(failing.toUtf8()))
            return httpReply(500, R"({"success":false,"message":"the database failed"})");
        return httpReply(200, kFoundReply);
    });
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
    void failingBarcodeHoldsBackNoOther();
    void dropsWhatIsNoLongerWanted();
};

// Each row gives what the server does with the one connection, whether it can be reached at all,
// and the outcome expected.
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
    // The service turning the search away is its clear "no", as a refused booking is; after a
    // 5xx it may have failed on the way, so nothing is decided.
    QTest::newRow("not found, 404")
        << answerOnce(httpReply(404, R"({"success":false,"message":"no goods with this barcode"})"))
        << true << Lookup::Unknown;
    QTest::newRow("not found, 400")
        << answerOnce(httpReply(400, R"({"success":false})")) << true << Lookup::Unknown;
    QTest::newRow("too many requests, 429")
        << answerOnce(httpReply(429, R"({"success":false,"msg":"slow down"})")) << true
        << Lookup::Failed;
    // Read with the rows around it, Unknown needs both a 200, 400 or 404 status and a JSON body
    // with success false. A 404 saying success true, an HTML 404, a 429 or any 5xx is Failed.
    QTest::newRow("404 claiming goods")
        << answerOnce(
               httpReply(404, R"({"success":true,"name":"可口可乐","guige":"","price":"3"})"))
        << true << Lookup::Failed;
    QTest::newRow("404 page") << answerOnce(httpReply(404, "<html><body>Not Found</body></html>"))
                              << true << Lookup::Failed;
    QTest::newRow("not found, 500")
        << answerOnce(httpReply(500, R"({"success":false})")) << true << Lookup::Failed;
    QTest::newRow("goods, 503") << answerOnce(httpReply(503, kFoundReply)) << true
                                << Lookup::Failed;
    QTest::newRow("not found, 303")
        << answerOnce(httpReply(303, R"({"success":false})", {"Location: /login.html"})) << true
        << Lookup::Failed;
    // Content-Length says 40, but only 17 body bytes arrive before the close, so even a complete
    // not-found text counts as a broken reply.
    QTest::newRow("cut after a whole not found")
        << ServerScript()
               .receiveRequest()
               .send("HTTP/1.0 404 Not Found\r\nContent-Length: 40\r\n\r\n{\"success\":false}")
               .close()
        << true << Lookup::Failed;
    QTest::newRow("cut before its length")
        << ServerScript()
               .receiveRequest()
               .send("HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n{\"success\":fal")
               .close()
        << true << Lookup::Failed;
    // Without a length the body ends at the close, leaving truncated JSON.
    QTest::newRow("cut, no length")
        << ServerScript().receiveRequest().send("HTTP/1.0 200 OK\r\n\r\n{\"success\":fal").close()
        << true << Lookup::Failed;
    QTest::newRow("closed after the request")
        << ServerScript().receiveRequest().close() << true << Lookup::Failed;
    QTest::newRow("not JSON") << answerOnce(httpReply(200, "success: false")) << true
                              << Lookup::Failed;
    QTest::newRow("empty body") << answerOnce(httpReply(200, "")) << true << Lookup::Failed;
    // The body bytes are not valid UTF-8, which fails the reply even though it says success false.
    QTest::newRow("not UTF-8") << answerOnce(
                                      httpReply(200, "{\"success\":false,\"msg\":\"\xB2\xE2\"}"))
                               << true << Lookup::Failed;
    QTest::newRow("no success member")
        << answerOnce(httpReply(200, R"({"msg":"busy"})")) << true << Lookup::Failed;
    QTest::newRow("success true without goods")
        << answerOnce(httpReply(200, R"({"success":true})")) << true << Lookup::Failed;
    QTest::newRow("redirect") << answerOnce(httpReply(302, "", {"Location: /login.html"})) << true
                              << Lookup::Failed;
    // No script is added; the look-up goes to port 1 on loopback, where the row expects the
    // connection to be refused.
    QTest::newRow("refused connection") << ServerScript() << false << Lookup::Failed;
}

void TestBarcodeLookup::oneReply() {
    QFETCH(ServerScript, script);
    QFETCH(bool, reachable);
    QFETCH(Lookup, lookup);

    // An unreachable row swaps the server's URL for port 1; the server still listens but gets no
    // connection.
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
    // There is exactly one request even on failure, because a retry waits for the manual clock,
    // which this test never moves. The request is an HTTP/1.0 POST whose body is just the barcode
    // as JSON.
    if (reachable) {
        QCOMPARE(f.server.requests().size(), 1);
        const QByteArray request = f.server.requests().at(0).bytes;
        QVERIFY(request.startsWith("POST /sh/code/search HTTP/1.0\r\n"));
        QVERIFY(request.endsWith("\r\n\r\n{\"barcode\":\"6901234567892\"}"));
    }
}

// These are rejected forms around the accepted ones: one digit short of eight, one past thirteen,
// a letter, full-width digits, and a leading blank, which is not trimmed.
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
    // The answer is posted and never emitted during request(), so a caller's handler is not
    // re-entered.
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
    // Trace: the second and fourth kCola requests come while the first is out and are folded into
    // its one answer. Two answers, kCola and kWater, arrive first; the kCola request after them is
    // answered from what is already known.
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
    // One request per barcode, none for the repeats.
    QCOMPARE(f.server.requests().size(), 2);
}

// One barcode the service fails with a 5xx, alone: the others are found as they come, each
// asked once; the failing one is tried again on its own, ever later.
void TestBarcodeLookup::failingBarcodeHoldsBackNoOther() {
    Fixture f;
    QVERIFY(f.listening);
    f.server.setFallbackScript(serviceFailingFor(kCola));
    f.lookups->request(kCola);
    f.lookups->request(kTea);
    QTRY_COMPARE_WITH_TIMEOUT(f.spy->size(), 2, 30000);
    f.lookups->request(kWater);
    QTRY_COMPARE_WITH_TIMEOUT(f.spy->size(), 3, 30000);
    QStringList answers;
    for (qsizetype i = 0; i < f.spy->size(); ++i) {
        const Answered answer = answeredAt(*f.spy, i);
        answers.append(QStringLiteral("%1 %2 %3")
                           .arg(answer.barcode)
                           .arg(answer.lookup == Lookup::Found ? QStringLiteral("found")
                                                               : QStringLiteral("failed"))
                           .arg(answer.failures));
    }
    // Sorted because answers for different barcodes arrive in whatever order the connections
    // finish; failed 1 is kCola's first failure.
    answers.sort();
    QCOMPARE(answers,
             QStringList({kCola + QStringLiteral(" failed 1"), kTea + QStringLiteral(" found 0"),
                          kWater + QStringLiteral(" found 0")}));
    // The first retry of kCola is due at 2000 ms on the manual clock.
    QCOMPARE(f.clock.wakeTime(), std::optional(2000ms));

    // Each retry waits longer than the one before.
    for (const auto &[failures, wait] : {std::pair{2, 4000ms}, std::pair{3, 8000ms}}) {
        const qsizetype before = f.spy->size();
        QVERIFY(f.clock.advanceToWake());
        QTRY_COMPARE_WITH_TIMEOUT(f.spy->size(), before + 1, 30000);
        const Answered again = answeredAt(*f.spy, before);
        QCOMPARE(again.barcode, kCola);
        QCOMPARE(again.failures, failures);
        QCOMPARE(f.clock.wakeTime(), std::optional(f.clock.now() + wait));
    }
    // Three requests for kCola, the first and two retries; the found barcodes are never asked
    // again.
    QCOMPARE(f.asked(kCola), 3);
    QCOMPARE(f.asked(kTea), 1);
    QCOMPARE(f.asked(kWater), 1);
    // Asked for again meanwhile, it is told where it stands, without a request.
    f.lookups->request(kCola);
    // Six answers: three first answers, two retries, and this one, which repeats the failure count
    // of 3 while the next retry is still pending.
    QTRY_COMPARE(f.spy->size(), 6);
    QCOMPARE(answeredAt(*f.spy, 5).failures, 3);
    QCOMPARE(f.asked(kCola), 3);
}

// A failed barcode no line wants any more is not tried again; wanted again, it is asked anew.
void TestBarcodeLookup::dropsWhatIsNoLongerWanted() {
    Fixture f;
    QVERIFY(f.listening);
    // The first connection gets the 502; every later one is answered with the goods.
    f.server.addScript(answerOnce(httpReply(502, "<html>502 Bad Gateway</html>")));
    f.server.setFallbackScript(answerOnce(httpReply(200, kFoundReply)));
    bool wanted = true;
    f.lookups->setWanted([&wanted](const QString &) { return wanted; });
    f.lookups->request(kCola);
    QTRY_COMPARE_WITH_TIMEOUT(f.spy->size(), 1, 30000);
    QCOMPARE(answeredAt(*f.spy, 0).lookup, Lookup::Failed);

    wanted = false;
    // The retry comes due while no line wants kCola, so it is dropped without a request and no new
    // wake is set.
    QVERIFY(f.clock.advanceToWake());
    QVERIFY(!f.clock.wakeTime());
    wanted = true;
    // Asked again, kCola starts fresh: a new request finds it with failures back at 0. That makes
    // two requests in all, the 502 and this one.
    f.lookups->request(kCola);
    QTRY_COMPARE_WITH_TIMEOUT(f.spy->size(), 2, 30000);
    const Answered found = answeredAt(*f.spy, 1);
    QCOMPARE(found.lookup, Lookup::Found);
    QCOMPARE(found.failures, 0);
    QCOMPARE(f.server.requests().size(), 2);
}

// Runs the tests under a QCoreApplication with no GUI, since the look-up needs only the event loop
// and the network.
QTEST_GUILESS_MAIN(TestBarcodeLookup)
#include "tst_barcodelookup.moc"
