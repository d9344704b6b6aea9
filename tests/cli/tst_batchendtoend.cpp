// veltaro-batch's run against the stand-in as a child process: every row booked exactly once,
// also when the service dies in the middle and the file is sent again.
#include "cli/batchcommand.h"
#include "cli/history.h"
#include "requestrelay.h"
#include "standin/store.h"
#include "testing/standinprocess.h"
#include "testing/testcerts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace veltaro;
using namespace veltaro::batch;
using namespace veltaro::cli;

namespace {

const QString kShop = QStringLiteral("100001");
const QString kPassword = QStringLiteral("batch test pw");
constexpr int kRows = 300;
constexpr int kBarcodes = 40;
// This line repeats the one before it word for word: a delivery that lists the goods twice.
constexpr int kRepeatedLine = 151;
constexpr int kTwiceRow = kRepeatedLine - 2;
constexpr int kAbsentRow = kRepeatedLine - 1;

// How often row `row` stands in the file.
int timesInFile(int row) {
    return row == kTwiceRow ? 2 : row == kAbsentRow ? 0 : 1;
}

// Row i (from 1) names itself in the goods number, so that the stand-in's records can be
// counted per row; rows share barcodes, so that their order per barcode shows.
QString goodsNo(const QString &tag, int row) {
    return QStringLiteral("%1-%2").arg(tag).arg(row);
}

int rowOfLine(int line) {
    return line == kRepeatedLine ? kTwiceRow : line - 1;
}

QByteArray stockInFile(const QString &tag, bool gb18030) {
    const QChar separator = gb18030 ? u';' : u',';
    QStringList lines{QStringLiteral("条码,商品名称,货号,规格,进价,零售价,会员价,入库数量")
                          .replace(u',', separator)};
    for (int line = 2; line <= kRows + 1; ++line) {
        const int row = rowOfLine(line);
        lines.append(QStringList{
            QStringLiteral("B%1").arg(row % kBarcodes), QStringLiteral("测试品 \"%1\"").arg(row),
            goodsNo(tag, row), QStringLiteral("500g"), QStringLiteral("1.50"), QStringLiteral("2"),
            QStringLiteral("1.8"), QString::number(row % 9 + 1)}
                         .join(separator));
    }
    // The name holds quotes, which CSV doubles inside a quoted field.
    for (QString &line : lines) {
        QStringList cells = line.split(separator);
        if (cells.at(1).contains(u'"'))
            cells[1] = u'"' + cells[1].replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        line = cells.join(separator);
    }
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (!gb18030)
        return text.toUtf8();
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

// The number of stock-ins the stand-in recorded per goods number of this tag, and the rows in
// the order received per barcode.
struct Booked {
    QHash<QString, int> count;
    QHash<QString, QList<int>> rowsByBarcode;
};

Booked booked(const QString &database, const QString &tag) {
    standin::Store store(1);
    Booked result;
    if (!store.open(database))
        return result;
    QList<standin::StockInRecord> records = store.latestStockIns(1000000);
    std::reverse(records.begin(), records.end());
    for (const standin::StockInRecord &record : records) {
        const QString &number = record.stockIn.goodsNo;
        if (!number.startsWith(tag + u'-'))
            continue;
        ++result.count[number];
        result.rowsByBarcode[record.stockIn.barcode].append(number.sliced(tag.size() + 1).toInt());
    }
    return result;
}

} // namespace

class TestBatchEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyRowBookedOnce_data();
    void everyRowBookedOnce();
    void serviceKilledThenFileSentAgain();
    void refusedLoginSendsNothing();
    void interruptEndsTheRowsInFlight();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString writeFile(const QString &name, const QByteArray &bytes);
    // What `veltaro-batch history FILE` shows.
    QString history(const QString &file);
    int run(const QString &file, int jobs, const QString &password = kPassword,
            std::function<void(const RowResult &)> rowReported = {}, bool dryRun = false,
            bool summary = false);

    QTemporaryDir m_dir;
    std::unique_ptr<load::StandinProcess> m_standin;
    quint16 m_relayPort = 0; // runs go through a relay to the stand-in while it is set
    QString m_output;
    QString m_errors;
};

void TestBatchEndToEnd::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_standin = std::make_unique<load::StandinProcess>(m_dir.path());
    QVERIFY2(m_standin->addShop(kShop, kPassword), qPrintable(m_standin->errorString()));
    QSignalSpy serving(m_standin.get(), &load::StandinProcess::serving);
    m_standin->start();
    QVERIFY(serving.wait(30000));
}

QString TestBatchEndToEnd::writeFile(const QString &name, const QByteArray &bytes) {
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

QString TestBatchEndToEnd::history(const QString &file) {
    QString shown;
    QTextStream out(&shown);
    QTextStream err(&shown);
    if (showHistory(path(QStringLiteral("journal.sqlite")), file, out, err) != 0)
        return QStringLiteral("failed: ") + shown;
    return shown;
}

int TestBatchEndToEnd::run(const QString &file, int jobs, const QString &password,
                           std::function<void(const RowResult &)> rowReported, bool dryRun,
                           bool summary) {
    Options options;
    options.dryRun = dryRun;
    options.summary = summary;
    options.command = Options::Command::Send;
    options.kind = BatchKind::StockIn;
    options.file = file;
    options.shopId = kShop;
    options.passwordStdin = true;
    options.jobs = jobs;
    const Service service{QStringLiteral("https://localhost:%1")
                              .arg(m_relayPort != 0 ? m_relayPort : m_standin->port()),
                          {test::certificate(QStringLiteral("ca"))},
                          // The stand-in hashes the password on purpose slowly, and slower still
                          // in a sanitizer build; the login's reply must not time out.
                          std::chrono::seconds(120),
                          path(QStringLiteral("journal.sqlite"))};
    m_output.clear();
    m_errors.clear();
    QTextStream out(&m_output);
    QTextStream err(&m_errors);
    Console console{out, err, false, [password](bool) { return Result<QString>(password); },
                    std::move(rowReported)};
    return runBatch(options, service, console);
}

void TestBatchEndToEnd::everyRowBookedOnce_data() {
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("gb18030");
    QTest::newRow("one connection, UTF-8") << 1 << false;
    QTest::newRow("four connections, GB18030") << 4 << true;
}

void TestBatchEndToEnd::everyRowBookedOnce() {
    QFETCH(int, jobs);
    QFETCH(bool, gb18030);
    const QString tag = QStringLiteral("J%1").arg(jobs);
    const QString file = writeFile(tag + QStringLiteral(".csv"), stockInFile(tag, gb18030));
    QCOMPARE(run(file, jobs), int(kExitAllAcknowledged));
    QVERIFY2(m_output.contains(QStringLiteral("成功\t300")), qPrintable(m_output + m_errors));

    const Booked first = booked(m_standin->databasePath(), tag);
    QCOMPARE(first.count.size(), kRows - 1);
    for (int row = 1; row <= kRows; ++row)
        QCOMPARE(first.count.value(goodsNo(tag, row)), timesInFile(row));
    for (auto rows = first.rowsByBarcode.cbegin(); rows != first.rowsByBarcode.cend(); ++rows)
        QVERIFY2(std::is_sorted(rows->cbegin(), rows->cend()), qPrintable(rows.key()));

    // Sent again: nothing new reaches the service.
    QCOMPARE(run(file, jobs), int(kExitAllAcknowledged));
    QVERIFY2(m_output.contains(QStringLiteral("已确认\t300")), qPrintable(m_output));
    QVERIFY2(m_errors.contains(QStringLiteral("这个文件的所有行都已确认")), qPrintable(m_errors));
    QCOMPARE(booked(m_standin->databasePath(), tag).count, first.count);

    // Each run kept its own results file, and the output names it.
    const QStringList kept =
        QDir(m_dir.path()).entryList({tag + QStringLiteral(".results-*.csv")}, QDir::Files);
    QCOMPARE(kept.size(), 2);
    const qsizetype named = m_output.indexOf(QStringLiteral("结果文件："));
    QVERIFY(named >= 0);
    QFile results(m_output.sliced(named + 5).section(u'\n', 0, 0));
    QVERIFY(results.open(QIODevice::ReadOnly));
    const QByteArray bytes = results.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // what spreadsheet programs look for
    const QStringList lines = QString::fromUtf8(bytes.sliced(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.at(0), QStringLiteral("行号,条码,名称,数量,结果,说明"));
    QCOMPARE(lines.at(1), QStringLiteral("2,B1,\"测试品 \"\"1\"\"\",2,已确认,之前的运行已确认"));
}

void TestBatchEndToEnd::serviceKilledThenFileSentAgain() {
    const QString tag = QStringLiteral("K");
    const QString file = writeFile(QStringLiteral("killed.csv"), stockInFile(tag, false));
    QSignalSpy ended(m_standin.get(), &load::StandinProcess::ended);
    // Killed with a request in its hands, so that a row is left unknown on any machine.
    RequestRelay relay(m_standin->port());
    QVERIFY(relay.listen());
    m_relayPort = relay.port();
    const auto direct = qScopeGuard([this] { m_relayPort = 0; });
    int answered = 0;
    QSet<int> unknown;
    const int firstRun = run(file, 3, kPassword, [&](const RowResult &result) {
        if (++answered == 100)
            relay.armOnce([this] { m_standin->kill(); });
        if (result.outcome == Outcome::Unknown)
            unknown.insert(rowOfLine(result.line));
    });
    QCOMPARE(firstRun, int(kExitSomeNotAcknowledged));
    QVERIFY(!unknown.isEmpty());
    QVERIFY(ended.count() == 1 || ended.wait(30000));

    const quint16 port = m_standin->port();
    QSignalSpy serving(m_standin.get(), &load::StandinProcess::serving);
    m_standin->start(port);
    QVERIFY(serving.wait(30000));

    // Through the relay again: the service is known by its address.
    const int secondRun = run(file, 3);
    QCOMPARE(secondRun, int(kExitSomeNotAcknowledged));
    QCOMPARE(m_output.contains(QStringLiteral("未知\t%1").arg(unknown.size())), true);

    const Booked result = booked(m_standin->databasePath(), tag);
    for (int row = 1; row <= kRows; ++row) {
        const int expected = timesInFile(row);
        const int count = result.count.value(goodsNo(tag, row));
        if (unknown.contains(row))
            QVERIFY2(count <= expected, qPrintable(goodsNo(tag, row)));
        else
            QVERIFY2(
                count == expected,
                qPrintable(QStringLiteral("%1 booked %2 times").arg(goodsNo(tag, row)).arg(count)));
    }
}

void TestBatchEndToEnd::refusedLoginSendsNothing() {
    const QString tag = QStringLiteral("L");
    const QString file = writeFile(QStringLiteral("login.csv"), stockInFile(tag, false));
    QCOMPARE(run(file, 1, QStringLiteral("wrong")), int(kExitLoginRefused));
    QVERIFY(booked(m_standin->databasePath(), tag).count.isEmpty());
    // Nor is anything on record: no run, no row shown as never sent.
    QCOMPARE(history(file),
             QStringLiteral("日志里没有 %1 的批次\n").arg(QFileInfo(file).canonicalFilePath()));
    // Nothing was marked either: the right password sends every row.
    QCOMPARE(run(file, 1), int(kExitAllAcknowledged));
    QCOMPARE(booked(m_standin->databasePath(), tag).count.size(), kRows - 1);
}

void TestBatchEndToEnd::interruptEndsTheRowsInFlight() {
    const QString tag = QStringLiteral("I");
    const QString file = writeFile(QStringLiteral("interrupted.csv"), stockInFile(tag, false));
    QSet<int> acknowledged;
    int reported = 0;
    const int exitCode = run(file, 2, kPassword, [&](const RowResult &result) {
        if (++reported == 20)
            std::raise(SIGINT); // as Ctrl+C in the terminal
        if (result.outcome == Outcome::Acknowledged)
            acknowledged.insert(rowOfLine(result.line));
    });
    QCOMPARE(exitCode, int(kExitInterrupted));
    // What was in flight when the signal came was finished and recorded, nothing more was sent.
    QVERIFY(reported >= 20 && reported < 30);
    const Booked first = booked(m_standin->databasePath(), tag);
    QCOMPARE(first.count.size(), acknowledged.size());
    for (const int row : acknowledged)
        QCOMPARE(first.count.value(goodsNo(tag, row)), 1);
    QVERIFY(m_output.contains(QStringLiteral("未发送\t%1").arg(kRows - reported)));

    // A dry run now knows what went: each row in its state, and nothing of the journal touched.
    const QFileInfo journal(path(QStringLiteral("journal.sqlite")));
    const QDateTime changed = journal.lastModified();
    QCOMPARE(run(file, 2, kPassword, {}, true), int(kExitAllAcknowledged));
    QVERIFY2(m_output.contains(QStringLiteral("%1 行已确认，").arg(acknowledged.size())),
             qPrintable(m_output.right(200)));
    QCOMPARE(QFileInfo(journal.filePath()).lastModified(), changed);

    // History shows the rows the interrupted run never sent, before and after the next run.
    QString shown = history(file);
    QVERIFY2(shown.contains(QStringLiteral("运行 1 次")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("未发送 %1").arg(kRows - reported)),
             qPrintable(shown.left(300)));

    QCOMPARE(run(file, 2, kPassword, {}, false, true), int(kExitAllAcknowledged));
    // The summary adds each barcode's acknowledged quantities, this run's and the earlier ones.
    // B1 stands on rows 1, 41, ..., 281, with quantities 2, 6, 1, 5, 9, 4, 8 and 3.
    QVERIFY2(m_output.contains(QStringLiteral("条码\t名称\t已确认的入库数量合计\nB1\t测试品 "
                                              "\"281\"\t38\n")),
             qPrintable(m_output.left(400)));
    shown = history(file);
    QVERIFY2(shown.contains(QStringLiteral("运行 2 次")), qPrintable(shown.left(300)));
    QVERIFY2(shown.contains(QStringLiteral("已确认 %1").arg(kRows)), qPrintable(shown.left(300)));
    QVERIFY2(shown.contains(QStringLiteral("未发送 0")), qPrintable(shown.left(300)));
    QCOMPARE(shown.count(QStringLiteral("\t已确认\t")), kRows);
    const Booked all = booked(m_standin->databasePath(), tag);
    for (int row = 1; row <= kRows; ++row)
        QCOMPARE(all.count.value(goodsNo(tag, row)), timesInFile(row));
}

QTEST_GUILESS_MAIN(TestBatchEndToEnd)
#include "tst_batchendtoend.moc"
