/*
 * Runs the built standin executable as a child process with chosen arguments and stdin, then
 * checks its exit code, its stdout and stderr, and the database it leaves behind, read back
 * through Store. Before every test, init builds a fresh fixture database holding shop 100001 and
 * one catalogue item, and sets m_db to a path in the same folder where no file exists yet. The
 * tests cover refused command lines, add-shop taking its password from stdin, all-or-nothing goods
 * import, the escaped and limited output of show, and one login answered over TLS by serve.
 */
#include "testing/buildpaths.h"
#include "testsupport.h"
#include "tlsclient.h"

#include "standin/goodscsv.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>

using namespace veltaro::standin;
using namespace veltaro::standin::test;

namespace {

// Result of one run; exitCode stays -1 when the process did not finish in time or did not exit
// normally.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runStandin(const QStringList &arguments, const QByteArray &input = {}) {
    QProcess process;
    // Stdin is written and then closed so the tool sees end of input; with no input it reads an
    // empty stream at once instead of waiting. If the process is still running after 120 s, the
    // Run keeps exitCode -1 and empty output.
    process.start(veltaro::test::buildPath("VELTARO_STANDIN_EXE"), arguments);
    process.write(input);
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Weights the first twelve digits 1,3,1,3,… and compares the last digit with (10 − sum mod 10) mod
// 10. For 6901234567892 the sum is 128, 128 mod 10 is 8, and 10 − 8 gives the final digit 2.
bool hasValidEan13CheckDigit(const QString &barcode) {
    if (barcode.size() != 13)
        return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += barcode.at(i).digitValue() * (i % 2 ? 3 : 1);
    return barcode.at(12).digitValue() == (10 - sum % 10) % 10;
}

} // namespace

class TestAdmin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void usage_data();
    void usage();
    void addShopReadsThePasswordFromStdin();
    void importGoodsTakesAllOrNothing();
    void showListsRecordsAndStock();
    void serveAnswersOverTls();

private:
    // A database with a shop and a catalogue, and the path of one not made yet.
    std::unique_ptr<StoreFixture> m_fixture;
    QString m_db;
};

void TestAdmin::init() {
    m_fixture = std::make_unique<StoreFixture>();
    QVERIFY(m_fixture->setUp());
    m_db = m_fixture->dir.filePath(QStringLiteral("new.sqlite"));
}

// Each "%1" in an argument is replaced by m_db in usage. The expected codes are 0 for help, 2 for
// a bad command line and 1 for a command that is well formed but fails, such as show on a database
// that does not exist.
void TestAdmin::usage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    const QString db = QStringLiteral("--db=%1");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0;
    QTest::newRow("command help") << QStringList{QStringLiteral("show"), QStringLiteral("--help")}
                                  << 0;
    QTest::newRow("no command") << QStringList{} << 2;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("drop")} << 2;
    QTest::newRow("no --db") << QStringList{QStringLiteral("show")} << 2;
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("show"), db, QStringLiteral("--all")} << 2;
    QTest::newRow("add-shop without ID") << QStringList{QStringLiteral("add-shop"), db} << 2;
    QTest::newRow("password as argument")
        << QStringList{QStringLiteral("add-shop"), db, QStringLiteral("100001"),
                       QStringLiteral("s3cret")}
        << 2;
    QTest::newRow("show without a database") << QStringList{QStringLiteral("show"), db} << 1;
    QTest::newRow("limit 0") << QStringList{QStringLiteral("show"), db, QStringLiteral("--limit"),
                                            QStringLiteral("0")}
                             << 1;
    QTest::newRow("serve without key")
        << QStringList{QStringLiteral("serve"), db, QStringLiteral("--cert"),
                       testCertificate("server.pem")}
        << 2;
    QTest::newRow("serve on a name")
        << QStringList{QStringLiteral("serve"),    db,
                       QStringLiteral("--cert"),   testCertificate("server.pem"),
                       QStringLiteral("--key"),    testCertificate("server.key"),
                       QStringLiteral("--listen"), QStringLiteral("localhost")}
        << 1;
}

void TestAdmin::usage() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    // Turns "--db=%1" into "--db=<path of the missing database>".
    arguments.replaceInStrings(QStringLiteral("%1"), m_db);
    const Run run = runStandin(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // A successful run must print something to stdout and a refused one something to stderr.
    QVERIFY(!(exitCode ? run.err : run.out).isEmpty());
    QVERIFY(!QFile::exists(m_db)); // refused commands create no database
}

void TestAdmin::addShopReadsThePasswordFromStdin() {
    const QStringList add{QStringLiteral("add-shop"), QStringLiteral("--db"), m_db,
                          QStringLiteral("100001")};
    // The stdin line ends in CRLF and has an inner space. The accepted login below shows that only
    // the line ending is stripped. The output checks show that the password is never echoed.
    Run run = runStandin(add, "pass word\r\n");
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.out.contains("pass word") && !run.err.contains("pass word"));
    {
        Store store;
        QVERIFY(store.open(m_db));
        QCOMPARE(store.checkLogin(QStringLiteral("100001"), QStringLiteral("pass word")),
                 LoginCheck::Accepted);
        // The Store used here has the default iteration count, so this checks that the tool hashes
        // with kDefaultPbkdf2Iterations and not with the fast test count.
        QCOMPARE(store.shopPasswordHash(QStringLiteral("100001"))->iterations,
                 kDefaultPbkdf2Iterations);
    }
    // Adding an existing shop without --replace fails with a message mentioning "exists". With
    // --replace but empty stdin it also fails, and a seven-digit ID is refused.
    run = runStandin(add, "other\n");
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains("exists"));
    QCOMPARE(runStandin(add + QStringList{QStringLiteral("--replace")}, "").exitCode, 1);
    QCOMPARE(runStandin({QStringLiteral("add-shop"), QStringLiteral("--db"), m_db,
                         QStringLiteral("1000001")},
                        "pw\n")
                 .exitCode,
             1);
    // The password "new" has no trailing newline and is still accepted.
    QCOMPARE(runStandin(add + QStringList{QStringLiteral("--replace")}, "new").exitCode, 0);
    Store store(kFastIterations);
    QVERIFY(store.open(m_db));
    QCOMPARE(store.checkLogin(QStringLiteral("100001"), QStringLiteral("new")),
             LoginCheck::Accepted);
}

void TestAdmin::importGoodsTakesAllOrNothing() {
    QFile demo(veltaro::test::buildPath("VELTARO_DEMO_GOODS"));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    const GoodsCsv demoGoods = readGoodsCsv(demo.readAll());
    QVERIFY(demoGoods.problems.isEmpty());
    // The demo catalogue must parse with no problems, hold at least five items, and use valid
    // EAN-13 barcodes and names with Han characters.
    QVERIFY(demoGoods.goods.size() >= 5);
    for (const Goods &goods : demoGoods.goods) {
        QVERIFY2(hasValidEan13CheckDigit(goods.barcode), qPrintable(goods.barcode));
        QVERIFY(goods.name.contains(QRegularExpression(QStringLiteral("\\p{Han}"))));
    }

    const QString bad = m_fixture->dir.filePath(QStringLiteral("bad.csv"));
    QFile badFile(bad);
    QVERIFY(badFile.open(QIODevice::WriteOnly));
    badFile.write("barcode,name,guige,price\n6900000000001,茶,1L,2\n6900000000002,水,1L,abc\n");
    badFile.close();
    Run run = runStandin({QStringLiteral("import-goods"), QStringLiteral("--db"), m_db, bad});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QByteArray(bad.toUtf8() + ":3: ")), run.err.constData());
    QVERIFY(run.err.contains("nothing imported"));

    run = runStandin({QStringLiteral("import-goods"), QStringLiteral("--db"), m_db,
                      veltaro::test::buildPath("VELTARO_DEMO_GOODS")});
    QCOMPARE(run.exitCode, 0);
    // The summary reports the number of items followed by " new".
    QVERIFY(run.out.contains(QByteArray(QByteArray::number(demoGoods.goods.size()) + " new")));
    Store store;
    QVERIFY(store.open(m_db));
    Goods goods;
    QCOMPARE(store.findGoods(QStringLiteral("6900000000001"), &goods), StoreStatus::NotFound);
    QCOMPARE(store.findGoods(demoGoods.goods.first().barcode, &goods), StoreStatus::Ok);
    QCOMPARE(goods.name, demoGoods.goods.first().name);
}

void TestAdmin::showListsRecordsAndStock() {
    Store &store = m_fixture->store;
    StockIn in;
    in.shopId = QStringLiteral("100001");
    in.barcode = QStringLiteral("6900000000002");
    in.name = QStringLiteral("older");
    // The amount pairs the decimal text with a scaled integer, here 2.5 as 2500000.
    in.amount = {QStringLiteral("2.5"), 2500000};
    const QDateTime now = ManualClock().now;
    QCOMPARE(store.recordStockIn(in, now.addSecs(-60)), StoreStatus::Ok);
    in.barcode = QStringLiteral("6900000000001");
    // The second stock-in carries a raw ESC control sequence in its name, to check how show prints
    // it.
    in.name = QString::fromUtf8("乌龙茶\x1b[2J");
    QCOMPARE(store.recordStockIn(in, now), StoreStatus::Ok);
    QCOMPARE(
        store.recordStockTake({QStringLiteral("100001"),
                               QStringLiteral("0"),
                               {{QStringLiteral("6900000000001"), {QStringLiteral("7"), 7000000}}}},
                              now),
        StoreStatus::Ok);
    const Run run = runStandin({QStringLiteral("show"), QStringLiteral("--db"), m_fixture->path(),
                                QStringLiteral("--limit"), QStringLiteral("1")});
    QCOMPARE(run.exitCode, 0);
    const QString out = QString::fromUtf8(run.out);
    QVERIFY2(out.contains(QString::fromUtf8("乌龙茶\\u001b[2J")), run.out.constData());
    QVERIFY(!run.out.contains('\x1b'));
    const qsizetype takes = out.indexOf(QLatin1String("Latest stock-takes"));
    QVERIFY(takes > 0);
    QVERIFY(!out.left(takes).contains(QLatin1String("older"))); // the latest stock-in only
    // Stock: the count set by the stock-take, and the second barcode's stock-in.
    QVERIFY(out.contains(QRegularExpression(QStringLiteral("6900000000001 +\\S+ +7 "))));
    QVERIFY(out.contains(QRegularExpression(QStringLiteral("6900000000002 +older +2.5 "))));
}

void TestAdmin::serveAnswersOverTls() {
    QProcess process;
    // Port 0 lets the system pick a free port, which the tool announces on its first stdout line.
    // The port is read from after the last colon of that line.
    process.start(veltaro::test::buildPath("VELTARO_STANDIN_EXE"),
                  {QStringLiteral("serve"), QStringLiteral("--db"), m_fixture->path(),
                   QStringLiteral("--cert"), testCertificate("server.pem"), QStringLiteral("--key"),
                   testCertificate("server.key"), QStringLiteral("--port"), QStringLiteral("0")});
    // Waits up to 30 s for that line, or stops early if the process exits.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine() || process.state() == QProcess::NotRunning,
                             30000);
    const QByteArray line = process.readLine().trimmed();
    QVERIFY2(line.startsWith("veltaro-standin: serving https://127.0.0.1:"), line.constData());
    const quint16 port = line.mid(line.lastIndexOf(':') + 1).toUShort();
    const Exchange done =
        exchange(port, clientRequest("/app/shop/login",
                                     R"({"shopid":"100001","password":"s3cret pw"})", port));
    QVERIFY(done.closed);
    QCOMPARE(replyBody(done.received), QByteArray(R"({"success":true})"));
    // serve keeps running until stopped, so it is killed once the reply has been checked.
    process.kill();
    QVERIFY(process.waitForFinished(10000));
}

// Provides main without a GUI application.
QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
