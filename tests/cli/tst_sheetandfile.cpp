// A sheet and its export, each sent by its own program: exported, the export sent by
// veltaro-batch, the sheet sent as the window sends it, extended and sent again, the file run
// again and the extended sheet exported over it. Nothing is booked twice, and each stop says why.
#include "batch/words.h"
#include "cli/batchcommand.h"
#include "cli/history.h"
#include "sheets/sheetexport.h"
#include "sheets/sheetsend.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::cli;
using batch::BatchKind;
using sheets::SheetInfo;
using sheets::SheetLine;
using sheets::SheetSend;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;

namespace {

const QString kShop = QStringLiteral("100001");

SheetLine line(qint64 id, const QString &barcode, const QString &quantity) {
    SheetLine made;
    made.id = id;
    made.barcode = barcode;
    made.name = QStringLiteral("测试品 ") + barcode;
    made.retailPrice = QStringLiteral("2.50");
    made.quantity = quantity;
    return made;
}

} // namespace

class TestSheetAndFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void nothingBookedTwice();
    void lineUnknownUnderTheFile();

private:
    // veltaro-batch stock-in on the file; what it printed lands in m_output.
    int runFile(const QString &file, batch::BatchChoice choice = batch::BatchChoice::Ask);
    // The sheet sent as the window sends it, its unknown lines confirmed or not; its lines'
    // words, or why it did not start.
    QString sendSheet(const QList<SheetLine> &lines, batch::BatchChoice choice,
                      unsigned confirmed = 0);
    // Bookings the service received so far.
    int bookings() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedServer> m_server;
    SheetInfo m_sheet;
    QString m_output;
    std::optional<batch::Problem> m_stop;
    QList<int> m_unknownLines; // of the sheet's last check
};

void TestSheetAndFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<ScriptedServer>();
    QVERIFY(m_server->listen());
    m_server->setFallbackScript(answerOnce(httpReply(200, R"({"success":true})")));
    m_sheet.uid = QStringLiteral("sheet-1");
    m_sheet.kind = BatchKind::StockIn;
    m_sheet.shopId = kShop;
    m_sheet.title = QStringLiteral("周一到货");
    m_sheet.created = QDateTime::currentDateTimeUtc();
}

int TestSheetAndFile::runFile(const QString &file, batch::BatchChoice choice) {
    Options options;
    options.command = Options::Command::Send;
    options.kind = BatchKind::StockIn;
    options.shopId = kShop;
    options.file = file;
    options.choice = choice;
    options.resultsPath = m_dir->filePath(QStringLiteral("results.csv"));
    const batch::Service service{m_server->url(QString()),
                                 {test::certificate(QStringLiteral("ca"))},
                                 std::chrono::seconds(30),
                                 m_dir->filePath(QStringLiteral("journal.sqlite"))};
    m_output.clear();
    QTextStream out(&m_output);
    Console console{out, out, false, [](bool) { return Result<QString>(QStringLiteral("pw")); }};
    return runBatch(options, service, console);
}

QString TestSheetAndFile::sendSheet(const QList<SheetLine> &lines, batch::BatchChoice choice,
                                    unsigned confirmed) {
    SheetSend send({m_server->url(QString()),
                    {test::certificate(QStringLiteral("ca"))},
                    std::chrono::seconds(30),
                    m_dir->filePath(QStringLiteral("journal.sqlite"))},
                   kShop, m_sheet, lines);
    QStringList words(lines.size(), QStringLiteral("-"));
    m_stop.reset();
    connect(&send, &SheetSend::lineFinished, this,
            [&words](int place, qint64, batch::Outcome outcome) {
                words[place] = batch::outcomeText(outcome);
            });
    QSignalSpy finished(&send, &SheetSend::finished);
    // As the window: the check first, whose unknown lines its confirmation is about.
    if (const SheetSend::Status checked = send.check();
        checked != SheetSend::Status::Ready && checked != SheetSend::Status::NeedsConfirmation)
        return send.errorString();
    m_unknownLines = send.unknownLines();
    const SheetSend::Status status = send.send(confirmed, choice);
    m_stop = send.elsewhere();
    if (status == SheetSend::Status::BookedElsewhere)
        return QStringLiteral("booked elsewhere");
    if (status != SheetSend::Status::Ready)
        return send.errorString();
    if (!finished.wait(30000))
        return QStringLiteral("not finished");
    return words.join(u' ');
}

int TestSheetAndFile::bookings() const {
    int count = 0;
    for (const test::ReceivedRequest &request : m_server->requests())
        count += request.bytes.contains("goods/add") ? 1 : 0;
    return count;
}

void TestSheetAndFile::nothingBookedTwice() {
    QList<SheetLine> lines{line(1, QStringLiteral("A1"), QStringLiteral("2")),
                           line(2, QStringLiteral("B1"), QStringLiteral("3"))};
    const QString exported = m_dir->filePath(QStringLiteral("周一.csv"));
    QVERIFY(sheets::exportSheet(exported, BatchKind::StockIn, lines));

    QCOMPARE(runFile(exported), int(kExitAllAcknowledged));
    QCOMPARE(bookings(), 2);

    // The sheet finds its lines booked from its export, and says so before anything is sent.
    QCOMPARE(sendSheet(lines, batch::BatchChoice::Ask), QStringLiteral("booked elsewhere"));
    QVERIFY(m_stop);
    QCOMPARE(m_stop->value, QFileInfo(exported).canonicalFilePath());
    QCOMPARE(m_stop->context.value(1), QStringLiteral("2"));
    QCOMPARE(sendSheet(lines, batch::BatchChoice::Continue), QStringLiteral("已确认 已确认"));
    QCOMPARE(bookings(), 2);

    // Extended, the sheet sends its new line only, asking nothing: the two are linked.
    lines.append(line(3, QStringLiteral("C1"), QStringLiteral("1")));
    QCOMPARE(sendSheet(lines, batch::BatchChoice::Ask), QStringLiteral("已确认 已确认 成功"));
    QCOMPARE(bookings(), 3);

    // The file again: everything acknowledged, nothing sent.
    QCOMPARE(runFile(exported), int(kExitAllAcknowledged));
    QVERIFY2(m_output.contains(QStringLiteral("这个文件的所有行都已确认")), qPrintable(m_output));
    QCOMPARE(bookings(), 3);

    // The extended sheet exported over it: other content stops, and --continue finds the new row
    // booked by the sheet, linked.
    QVERIFY(sheets::exportSheet(exported, BatchKind::StockIn, lines));
    QCOMPARE(runFile(exported), int(kExitBadInvocation));
    QVERIFY2(m_output.contains(QStringLiteral("文件内容和日志里这个文件的批次不一样")),
             qPrintable(m_output));
    QCOMPARE(runFile(exported, batch::BatchChoice::Continue), int(kExitAllAcknowledged));
    QVERIFY2(m_output.contains(QStringLiteral("3 行在之前的运行中已确认，不再发送")),
             qPrintable(m_output));
    QCOMPARE(bookings(), 3);

    // History names the sheet as the operator knows it.
    QString shown;
    QTextStream out(&shown);
    QCOMPARE(showHistory(m_dir->filePath(QStringLiteral("journal.sqlite")), {}, out, out),
             int(kExitAllAcknowledged));
    QVERIFY2(shown.contains(QStringLiteral("veltaro-sheets 的单“周一到货”")), qPrintable(shown));
}

// A line whose request from the file has no known outcome may have been booked: the sheet's
// question counts it apart from the rest, 只发送其余 leaves it unknown, and only the confirmation
// of unknown lines at a later send sends it.
void TestSheetAndFile::lineUnknownUnderTheFile() {
    const QList<SheetLine> lines{line(1, QStringLiteral("A1"), QStringLiteral("2")),
                                 line(2, QStringLiteral("B1"), QStringLiteral("3"))};
    const QString exported = m_dir->filePath(QStringLiteral("周一.csv"));
    QVERIFY(sheets::exportSheet(exported, BatchKind::StockIn, lines));
    // The login, then a gateway's page for the first row.
    m_server->addScript(answerOnce(httpReply(200, R"({"success":true})")));
    m_server->addScript(answerOnce(httpReply(502, "<html>Bad Gateway</html>")));
    QCOMPARE(runFile(exported), int(kExitSomeNotAcknowledged));
    QCOMPARE(bookings(), 2);

    QCOMPARE(sendSheet(lines, batch::BatchChoice::Ask), QStringLiteral("booked elsewhere"));
    QVERIFY(m_unknownLines.isEmpty()); // the question's, not the confirmation's
    QCOMPARE(m_stop->context.value(1), QStringLiteral("2"));
    QCOMPARE(m_stop->context.value(3), QStringLiteral("1"));
    // 只发送其余 with the confirmation given for the sheet's own unknown lines: still not sent.
    QCOMPARE(sendSheet(lines, batch::BatchChoice::Continue, SheetSend::ResendUnknown),
             QStringLiteral("未知 已确认"));
    QCOMPARE(bookings(), 2);
    // Linked now, it is the sheet's unknown line: without the confirmation it stays so.
    QCOMPARE(sendSheet(lines, batch::BatchChoice::Ask), QStringLiteral("未知 已确认"));
    QCOMPARE(m_unknownLines, QList<int>{0});
    QCOMPARE(bookings(), 2);
    QCOMPARE(sendSheet(lines, batch::BatchChoice::Ask, SheetSend::ResendUnknown),
             QStringLiteral("成功 已确认"));
    QCOMPARE(bookings(), 3);
    // And the file, linked with the sheet, sends nothing more.
    QCOMPARE(runFile(exported), int(kExitAllAcknowledged));
    QCOMPARE(bookings(), 3);
}

QTEST_GUILESS_MAIN(TestSheetAndFile)
#include "tst_sheetandfile.moc"
