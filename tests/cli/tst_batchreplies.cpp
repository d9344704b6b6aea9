// veltaro-batch against a scripted service: what the service says reaches the terminal with its
// control characters written out, history names each row's state as the run did, and two runs
// started in the same second keep a results file each.
#include "cli/batchcommand.h"
#include "cli/history.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::cli;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;

namespace {

const QByteArray kAcknowledged = R"({"success":true})";

// Its reply to the login, then one per row in the order given.
void script(ScriptedServer &server, const QList<QByteArray> &replies) {
    server.addScript(answerOnce(httpReply(200, kAcknowledged)));
    for (const QByteArray &reply : replies)
        server.addScript(answerOnce(httpReply(200, reply)));
}

} // namespace

class TestBatchReplies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void serviceWordsShownWithControlsEscaped();
    void historyShowsAWaitingRowAsWaiting();
    void runsInOneSecondKeepTheirResults();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Everything the run prints, out and err alike, lands in `output`.
    int run(Options options, QString &output, const std::function<void()> &atPrompt = {});
    QString journalPath() const { return m_dir->filePath(QStringLiteral("journal.sqlite")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedServer> m_server;
    QString m_output;
};

void TestBatchReplies::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<ScriptedServer>();
    QVERIFY(m_server->listen());
}

QString TestBatchReplies::write(const QString &name, const QByteArray &bytes) {
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the input file");
    return file.fileName();
}

int TestBatchReplies::run(Options options, QString &output, const std::function<void()> &atPrompt) {
    options.command = Options::Command::Send;
    options.shopId = QStringLiteral("100001");
    const Service service{m_server->url(QString()),
                          {test::certificate(QStringLiteral("ca"))},
                          std::chrono::seconds(30),
                          journalPath()};
    output.clear();
    QTextStream out(&output);
    Console console{out,
                    out,
                    false,
                    [atPrompt](bool) {
                        if (atPrompt)
                            atPrompt();
                        return Result<QString>(QStringLiteral("pw"));
                    },
                    {},
                    0,
                    [] { return QDateTime(QDate(2026, 12, 13), QTime(9, 30)); }};
    return runBatch(options, service, console);
}

// A refusal's words with ESC and BEL (which would retitle the window and ring), and a name with a
// C1 CSI, which the checks let through: written out, in the list of rows and in the summary.
void TestBatchReplies::serviceWordsShownWithControlsEscaped() {
    script(*m_server, {kAcknowledged, R"({"success":false,"msg":"\u001b]0;x\u0007库存不足"})"});
    Options options;
    options.kind = batch::BatchKind::StockIn;
    options.summary = true;
    options.file = write(QStringLiteral("in.csv"), "条码,名称,数量\n"
                                                   "6901234567892,水\xc2\x9b"
                                                   "31m,1\n"
                                                   "6901234567892,茶,2\n");
    QCOMPARE(run(options, m_output), int(kExitSomeNotAcknowledged));
    QVERIFY2(m_output.contains(
                 QStringLiteral("第 3 行 条码 6901234567892 被拒：\\x1B]0;x\\x07库存不足")),
             qPrintable(m_output));
    QVERIFY2(m_output.contains(QStringLiteral("6901234567892\t水\\x9B31m\t1\n")),
             qPrintable(m_output));
    for (const QChar c : std::as_const(m_output))
        QVERIFY2(c == u'\n' || c == u'\t' || (c >= u' ' && (c < u'\x7f' || c > u'\x9f')),
                 qPrintable(QString::number(c.unicode(), 16)));
}

// The second count of a barcode waits behind the first, which the service refused: history says
// 等待, as the run did, not 未发送.
void TestBatchReplies::historyShowsAWaitingRowAsWaiting() {
    script(*m_server, {R"({"success":false,"msg":"no"})"});
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.repeated = batch::RepeatedCounts::Each;
    options.file = write(QStringLiteral("count.csv"), "条码,数量\nA1,1\nA1,2\n");
    QCOMPARE(run(options, m_output), int(kExitSomeNotAcknowledged));
    QVERIFY2(m_output.contains(QStringLiteral("等待\t1\n")), qPrintable(m_output));

    QString shown;
    QTextStream out(&shown);
    QCOMPARE(showHistory(journalPath(), options.file, out, out), int(kExitAllAcknowledged));
    QVERIFY2(shown.contains(QStringLiteral("  第 2 行\tA1\t被拒\t")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("  第 3 行\tA1\t等待\t")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("等待 1，未发送 0")), qPrintable(shown));
}

// A second run of the same file starts and ends while the first waits for its password, in the
// same second: each run's results stay in a file of its own.
void TestBatchReplies::runsInOneSecondKeepTheirResults() {
    m_server->setFallbackScript(answerOnce(httpReply(200, kAcknowledged)));
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.file = write(QStringLiteral("count.csv"), "条码,数量\nA1,1\n");
    QString secondOutput;
    int secondExit = -1;
    QCOMPARE(run(options, m_output, [&] { secondExit = run(options, secondOutput); }),
             int(kExitAllAcknowledged));
    QCOMPARE(secondExit, int(kExitAllAcknowledged));

    const QString stem = QStringLiteral("count.results-20261213-093000");
    QCOMPARE(QDir(m_dir->path()).entryList({stem + QStringLiteral("*")}),
             QStringList({stem + QStringLiteral("-2.csv"), stem + QStringLiteral(".csv")}));
    const auto outcomeIn = [this](const QString &name) {
        QFile file(m_dir->filePath(name));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).section(QStringLiteral("\r\n"), 1, 1)
                   : QString();
    };
    QCOMPARE(outcomeIn(stem + QStringLiteral(".csv")), QStringLiteral("2,A1,1,成功,"));
    QCOMPARE(outcomeIn(stem + QStringLiteral("-2.csv")),
             QStringLiteral("2,A1,1,已确认,之前的运行已确认"));
    QVERIFY2(
        m_output.contains(
            QStringLiteral("结果文件：%1").arg(m_dir->filePath(stem + QStringLiteral("-2.csv")))),
        qPrintable(m_output));
}

QTEST_GUILESS_MAIN(TestBatchReplies)
#include "tst_batchreplies.moc"
