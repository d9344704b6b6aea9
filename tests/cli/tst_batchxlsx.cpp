// veltaro-batch with a workbook against a scripted service: the same delivery as CSV and as .xlsx
// sends the same requests, byte for byte, and a workbook that cannot be read sends nothing, not
// even the log-in. Results and templates as workbooks, read back by our reader and by openpyxl.
#include "batch/batchfile.h"
#include "batch/csvreader.h"
#include "batch/xlsxreader.h"
#include "cli/batchcommand.h"
#include "cli/templatecommand.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"
#include "testing/testworkbook.h"
#include "testing/workbookcheck.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::cli;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;
using veltaro::test::TestWorkbook;

namespace {

// Number cells as a spreadsheet stores them: floats a little off, a barcode with its leading zero
// only in the cell's format, names and the header as shared strings, empty cells left out.
TestWorkbook stockInWorkbook() {
    // The workbook holds the same delivery as kStockInCsv, once the reader has turned stored
    // numbers back into what a spreadsheet shows: A2's 6.901234567892E+12 must read as
    // 6901234567892, G2's 2.2999999999999998 as 2.3, F3's cached 19.899999999999999 as 19.9 and
    // F5's 0.30000000000000004 as 0.3.
    TestWorkbook workbook;
    // Indices 0 to 7 are the header words, which the loop below picks by number; 8 to 11 are the
    // texts that rows 2 and 3 point at, so B3's index 11 gives "茶, 绿", the name the CSV must quote
    // for its comma.
    workbook.sharedStrings =
        QStringList{QStringLiteral("条码"),   QStringLiteral("名称"),  QStringLiteral("货号"),
                    QStringLiteral("规格"),   QStringLiteral("进价"),  QStringLiteral("零售价"),
                    QStringLiteral("会员价"), QStringLiteral("数量"),  QStringLiteral("矿泉水"),
                    QStringLiteral("A-01"),   QStringLiteral("550ml"), QStringLiteral("茶, 绿")};
    QByteArray rows = R"(<row r="1">)";
    // Writes A1 to H1 as shared-string cells whose values 0 to 7 select the header words in order.
    for (int i = 0; i < 8; ++i)
        rows += R"(<c r=")" + QByteArray(1, char('A' + i)) + R"(1" t="s"><v>)" +
                QByteArray::number(i) + "</v></c>";
    rows += "</row>";
    // Row 4 is left out, matching the CSV's blank line; row 5's barcode is an inline string and
    // its name, goods number and size cells are absent, as the CSV's fields are empty. A3 carries
    // style 1, the padded format set up below.
    rows +=
        R"(<row r="2"><c r="A2"><v>6.901234567892E+12</v></c><c r="B2" t="s"><v>8</v></c>)"
        R"(<c r="C2" t="s"><v>9</v></c><c r="D2" t="s"><v>10</v></c><c r="E2"><v>1.2</v></c>)"
        R"(<c r="F2"><v>2.5</v></c><c r="G2"><v>2.2999999999999998</v></c><c r="H2"><v>24</v></c></row>)"
        R"(<row r="3"><c r="A3" s="1"><v>123456789012</v></c><c r="B3" t="s"><v>11</v></c>)"
        R"(<c r="E3"><v>12.300000000000001</v></c><c r="F3"><f>E3+7.6</f><v>19.899999999999999</v></c>)"
        R"(<c r="G3"><v>18</v></c><c r="H3"><v>6</v></c></row>)"
        R"(<row r="5"><c r="A5" t="inlineStr"><is><t>4006381333931</t></is></c>)"
        R"(<c r="E5"><v>0.1</v></c><c r="F5"><v>0.30000000000000004</v></c>)"
        R"(<c r="G5"><v>0.3</v></c><c r="H5"><v>1.5</v></c></row>)";
    // The delivery is on the second sheet, behind a sheet of other text, so the run has to take it
    // by the name given in the test data, not by position.
    workbook.sheets = {
        {QStringLiteral("说明"), veltaro::test::inlineStringRow(1, {u"见下一页"_qs})},
        {QStringLiteral("送货单"), rows}};
    // Format 164 pads a number to 13 digits, and style 1 in styleFormats points at it, so A3's
    // 123456789012 reads as 0123456789012, the barcode the CSV spells out.
    workbook.numberFormats = R"(<numFmt numFmtId="164" formatCode="0000000000000"/>)";
    workbook.styleFormats = {0, 164};
    return workbook;
}

// The blank line stands where the workbook has no row 4, so the CSV's lines stay level with the
// workbook's rows.
const QByteArray kStockInCsv = "条码,名称,货号,规格,进价,零售价,会员价,数量\n"
                               "6901234567892,矿泉水,A-01,550ml,1.2,2.5,2.3,24\n"
                               "0123456789012,\"茶, 绿\",,,12.3,19.9,18,6\n"
                               "\n"
                               "4006381333931,,,,0.1,0.3,0.3,1.5\n";

// Both data rows take values from formulas: A3 joins two strings (&amp; is the XML form of &) and
// B3 divides B2 by 4, each with its cached result; the reader must use that cache, since a missing
// one is an error, and the CSV in the test data holds the same results, 4006381333931 and 3.
TestWorkbook stockTakeWorkbook() {
    TestWorkbook workbook;
    workbook.sheets = {
        {QStringLiteral("Sheet1"),
         veltaro::test::inlineStringRow(1, {u"条码"_qs, u"盘点数量"_qs}) +
             R"(<row r="2"><c r="A2"><v>6901234567892</v></c><c r="B2"><v>12</v></c></row>)"
             R"(<row r="3"><c r="A3" t="str"><f>"4006381"&amp;"333931"</f><v>4006381333931</v></c>)"
             R"(<c r="B3"><f>B2/4</f><v>3</v></c></row>)"}};
    return workbook;
}

} // namespace

class TestBatchXlsx : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and data row, so each gets an empty directory and a server
    // whose request list starts empty; the fallback answers every request, the log-in included,
    // with success.
    void init();
    void workbookSendsWhatItsCsvSends_data();
    void workbookSendsWhatItsCsvSends();
    void badWorkbookSendsNothing_data();
    void badWorkbookSendsNothing();
    void resultsWorkbookHoldsTheCsvRows_data();
    void resultsWorkbookHoldsTheCsvRows();
    void templateReadsBack_data();
    void templateReadsBack();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Each call names its own journal in the test directory, so a second run of the same delivery
    // is not taken for a repeat of the first and sends its rows again.
    int run(Options options, const QString &journal);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedServer> m_server;
    QString m_output;
};

void TestBatchXlsx::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<ScriptedServer>();
    m_server->setFallbackScript(answerOnce(httpReply(200, R"({"success":true})")));
    QVERIFY(m_server->listen());
}

QString TestBatchXlsx::write(const QString &name, const QByteArray &bytes) {
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the input file");
    return file.fileName();
}

// The run reads a fixed time instead of the clock, and out and err share one stream, so m_output
// holds everything printed.
int TestBatchXlsx::run(Options options, const QString &journal) {
    options.command = Options::Command::Send;
    options.shopId = QStringLiteral("100001");
    const Service service{m_server->url(QString()),
                          {test::certificate(QStringLiteral("ca"))},
                          std::chrono::seconds(30),
                          m_dir->filePath(journal)};
    m_output.clear();
    QTextStream out(&m_output);
    Console console{out,
                    out,
                    false,
                    [](bool) { return Result<QString>(QStringLiteral("pw")); },
                    {},
                    0,
                    [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 30)); }};
    return runBatch(options, service, console);
}

void TestBatchXlsx::workbookSendsWhatItsCsvSends_data() {
    QTest::addColumn<batch::BatchKind>("kind");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("workbook");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("rows");
    // The rows column counts data rows only: the header and the stock-in CSV's blank line send
    // nothing, giving 3 and 2.
    QTest::newRow("stock-in, the second sheet by name")
        << batch::BatchKind::StockIn << kStockInCsv << stockInWorkbook().zipped()
        << QStringLiteral("送货单") << 3;
    QTest::newRow("stock-take, formulas by their values")
        << batch::BatchKind::StockTake
        << QByteArray("条码,盘点数量\n6901234567892,12\n4006381333931,3\n")
        << stockTakeWorkbook().zipped() << QString() << 2;
}

// The server's request list grows across both runs, so its first sentForCsv entries are the CSV
// run's, log-in first, and the next as many are the workbook run's; the loop pairs request i of
// one run with request i of the other, so both must send in the same order.
void TestBatchXlsx::workbookSendsWhatItsCsvSends() {
    QFETCH(batch::BatchKind, kind);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, workbook);
    QFETCH(QString, sheet);
    QFETCH(int, rows);
    Options options;
    options.kind = kind;
    options.file = write(QStringLiteral("delivery.csv"), csv);
    QCOMPARE(run(options, QStringLiteral("csv.sqlite")), int(kExitAllAcknowledged));
    const qsizetype sentForCsv = m_server->requests().size();
    QCOMPARE(sentForCsv, rows + 1); // and the log-in

    // sheet stays empty for stock-take, whose workbook has a single sheet.
    options.file = write(QStringLiteral("delivery.xlsx"), workbook);
    options.sheet = sheet;
    QCOMPARE(run(options, QStringLiteral("xlsx.sqlite")), int(kExitAllAcknowledged));
    // The leading zero came from the cell's format: no warning that it may be lost.
    QVERIFY2(!m_output.contains(QStringLiteral("12 位的数字")), qPrintable(m_output));
    const QList<test::ReceivedRequest> &requests = m_server->requests();
    QCOMPARE(requests.size(), 2 * sentForCsv);
    for (qsizetype i = 0; i < sentForCsv; ++i)
        QCOMPARE(requests.at(sentForCsv + i).bytes, requests.at(i).bytes);
}

void TestBatchXlsx::badWorkbookSendsNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("message");
    // The loop adds WorkbookLimits().entries + 1 empty media parts, i running from 0 to entries
    // inclusive, so the archive passes the limit even before the workbook's own parts are counted.
    QList<test::WorkbookPart> bomb = stockTakeWorkbook().parts();
    for (int i = 0; i <= batch::WorkbookLimits().entries; ++i)
        bomb.append({QStringLiteral("xl/media/%1.bin").arg(i), QByteArray()});
    QTest::newRow("too many entries")
        << test::zipParts(bomb) << QString() << QStringLiteral("工作簿里的部件超过 1000 个");
    QTest::newRow("no such sheet")
        << stockTakeWorkbook().zipped() << QStringLiteral("盘点")
        << QStringLiteral("工作簿里没有名为“盘点”的工作表；有的是：“Sheet1”");
    QTest::newRow("a text named .xlsx") << QByteArray("条码,盘点数量\n6901234567892,12\n")
                                        << QString() << QStringLiteral("文件不是 .xlsx 工作簿");
    // "<v>3</v>" occurs only in B3, so the replace removes just the cached value of B2/4 and keeps
    // the formula.
    TestWorkbook uncached = stockTakeWorkbook();
    uncached.sheets[0].second.replace("<v>3</v>", "");
    QTest::newRow("a formula without its value")
        << uncached.zipped() << QString()
        << QStringLiteral("第 3 行：数量是公式（=B2/4），但文件里没有保存它算出的值");
}

// Every case must end as a bad invocation with an empty request list: the workbook is read and
// checked before the log-in goes out.
void TestBatchXlsx::badWorkbookSendsNothing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sheet);
    QFETCH(QString, message);
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.file = write(QStringLiteral("count.xlsx"), bytes);
    options.sheet = sheet;
    QCOMPARE(run(options, QStringLiteral("journal.sqlite")), int(kExitBadInvocation));
    QVERIFY2(m_output.contains(message), qPrintable(m_output));
    QVERIFY(m_server->requests().isEmpty());
}

// The results of one delivery written as CSV and as a workbook: the same rows and words, every
// cell text (a barcode's leading zeros, the service's words that start with = or hold what reads
// like a workbook's escape), the header frozen, the outcome shaded by what became of the row.
void TestBatchXlsx::resultsWorkbookHoldsTheCsvRows_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("workbook") << QStringLiteral("results.xlsx");
    // The upper-case suffix must still pick the workbook format, since the checks below read the
    // file as a workbook.
    QTest::newRow("workbook, upper-case suffix") << QStringLiteral("results.XLSX");
}

void TestBatchXlsx::resultsWorkbookHoldsTheCsvRows() {
    QFETCH(QString, name);
    // Replies by barcode: the refusal's words begin with = and hold _x0041_, which reads as a
    // workbook escape; 4006381333931 gets a 502 with an HTML body; every other row succeeds.
    // "A1,x" has no number for its count, and with skipInvalid it is reported as a row instead of
    // stopping the run.
    m_server->setFallbackScript(
        test::ServerScript().receiveRequest().sendFor([](const QByteArray &request) {
            if (request.contains("6901234567892"))
                return httpReply(200, R"({"success":false,"msg":"=1+1 库存_x0041_不足"})");
            if (request.contains("4006381333931"))
                return httpReply(502, "<html>Bad Gateway</html>");
            return httpReply(200, R"({"success":true})");
        }));
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.skipInvalid = true;
    options.file = write(QStringLiteral("count.csv"), "条码,盘点数量\n"
                                                      "0012345678905,3\n"
                                                      "6901234567892,2\n"
                                                      "4006381333931,1\n"
                                                      "A1,x\n");
    options.resultsPath = m_dir->filePath(QStringLiteral("results.csv"));
    // The same file runs twice, once per results format, each with its own journal so the second
    // run sends its rows again and gets the same replies.
    QCOMPARE(run(options, QStringLiteral("csv.sqlite")), int(kExitSomeNotAcknowledged));
    options.resultsPath = m_dir->filePath(name);
    QCOMPARE(run(options, QStringLiteral("xlsx.sqlite")), int(kExitSomeNotAcknowledged));
    QVERIFY2(m_output.contains(options.resultsPath), qPrintable(m_output));

    QFile csvFile(m_dir->filePath(QStringLiteral("results.csv")));
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    batch::CsvReader csv(csvFile);
    QVERIFY(csv.start());
    // workbookRows gives each sheet row as its row number, a colon, then its cells joined by '|';
    // the header and four data rows make five.
    const QStringList rows = test::workbookRows(options.resultsPath);
    QCOMPARE(rows.size(), 5);
    batch::CsvRecord record;
    for (const QString &row : rows) {
        QCOMPARE(csv.next(&record), batch::CsvReader::Status::Record);
        QStringList cells = row.section(u':', 1).split(u'|');
        QCOMPARE(row.section(u':', 0, 0).toInt(), record.line);
        // An empty cell is no cell in a workbook: the service said nothing to a success.
        QVERIFY2(cells.size() <= record.fields.size(), qPrintable(row));
        // Pads the workbook's cells with empty strings to the CSV record's length, so an empty
        // trailing CSV field compares equal.
        cells.resize(record.fields.size());
        // A CSV cell that a spreadsheet would run starts with '; a workbook's text cell needs none.
        for (qsizetype i = 0; i < cells.size(); ++i)
            QVERIFY2(record.fields.at(i) == cells.at(i) ||
                         record.fields.at(i) == u'\'' + cells.at(i),
                     qPrintable(row));
    }
    QCOMPARE(csv.next(&record), batch::CsvReader::Status::End);
    // The third row is the refusal of 6901234567892, whose words must come back as written,
    // neither run as a formula nor unescaped.
    QVERIFY2(rows.at(2).endsWith(QStringLiteral("|被拒|=1+1 库存_x0041_不足")),
             qPrintable(rows.at(2)));
    // Sent as a delivery, the results would book their rows again.
    const qsizetype sent = m_server->requests().size();
    // The results workbook is now given as the delivery; it has to be recognised and refused
    // before anything, the log-in included, reaches the server.
    options.file = options.resultsPath;
    options.resultsPath.clear();
    QCOMPARE(run(options, QStringLiteral("again.sqlite")), int(kExitBadInvocation));
    QVERIFY2(m_output.contains(QStringLiteral("这是 veltaro-batch 的结果文件")),
             qPrintable(m_output));
    QCOMPARE(m_server->requests().size(), sent);

    // The checks from here on need openpyxl; where the file cannot be read that way the test is
    // skipped, after the checks above have passed.
    const Result<test::OpenpyxlSheet> sheet = test::readWithOpenpyxl(options.file);
    if (!sheet)
        QSKIP(qPrintable(sheet.error()));
    QCOMPARE(sheet->frozen, QStringLiteral("A2"));
    QCOMPARE(sheet->columnFormats.value(QStringLiteral("B")), QStringLiteral("@"));
    // The header's 结果 cell has no fill, and the refused and invalid rows share one shade.
    const QHash<QString, QString> fills{{QStringLiteral("结果"), QString()},
                                        {QStringLiteral("成功"), QStringLiteral("FFC6EFCE")},
                                        {QStringLiteral("被拒"), QStringLiteral("FFFFC7CE")},
                                        {QStringLiteral("未知"), QStringLiteral("FFFFEB9C")},
                                        {QStringLiteral("无效"), QStringLiteral("FFFFC7CE")}};
    // Index 3 is the fourth column, 结果, after 行号, 条码 and 数量; index 4 is 说明.
    const int outcomeColumn = 3;
    for (const QList<test::OpenpyxlCell> &cells : sheet->rows) {
        for (const test::OpenpyxlCell &cell : cells)
            QVERIFY2(cell.value.isEmpty() || cell.type == u"s", qPrintable(cell.value));
        const test::OpenpyxlCell &outcome = cells.at(outcomeColumn);
        QVERIFY2(fills.contains(outcome.value), qPrintable(outcome.value));
        QCOMPARE(outcome.fill, fills.value(outcome.value));
    }
    // The first data row's barcode keeps both leading zeros because the cell is text.
    QCOMPARE(sheet->rows.at(1).at(1).value, QStringLiteral("0012345678905"));
    // openpyxl shows the workbook's escapes as they are written.
    QVERIFY(sheet->rows.at(2).at(4).value.startsWith(QStringLiteral("=1+1 库存_x")));
}

// The template as CSV and as a workbook: read by the batch's own reader as a header it knows and
// one valid example row; the workbook's header frozen and its barcode column text.
void TestBatchXlsx::templateReadsBack_data() {
    QTest::addColumn<batch::BatchKind>("kind");
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("stock-in, CSV") << batch::BatchKind::StockIn << false;
    QTest::newRow("stock-in, workbook") << batch::BatchKind::StockIn << true;
    QTest::newRow("stock-take, workbook") << batch::BatchKind::StockTake << true;
}

void TestBatchXlsx::templateReadsBack() {
    QFETCH(batch::BatchKind, kind);
    QFETCH(bool, xlsx);
    Options options;
    options.command = Options::Command::Template;
    options.kind = kind;
    options.xlsx = xlsx;
    QString errors;
    QTextStream err(&errors);
    QBuffer terminal;
    QVERIFY(terminal.open(QIODevice::WriteOnly));
    // A workbook is never written to a terminal; a CSV text is.
    QCOMPARE(writeTemplate(options, terminal, true, err), xlsx ? int(kExitBadInvocation) : 0);
    QCOMPARE(terminal.data().isEmpty(), xlsx);

    // A full disk is reported, not left as a cut template.
    QFile full(QStringLiteral("/dev/full"));
    // /dev/full opens but fails every write; where the device does not exist the open fails and
    // this check is passed over.
    if (full.open(QIODevice::WriteOnly))
        QCOMPARE(writeTemplate(options, full, false, err), int(kExitBadInvocation));

    QFile file(
        m_dir->filePath(xlsx ? QStringLiteral("template.xlsx") : QStringLiteral("template.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(writeTemplate(options, file, false, err), 0);
    file.close();
    // Reads the template back with the reader a delivery goes through: every header column must be
    // known, and exactly one example row must follow, valid and with barcode 6901234567892.
    batch::BatchFile read(kind);
    QVERIFY(read.open(file.fileName()));
    QVERIFY(read.columns().ignored().isEmpty());
    batch::CheckedRow row;
    QCOMPARE(read.next(&row), batch::RowSource::Status::Row);
    QVERIFY(row.isValid(true));
    QCOMPARE(row.goods.barcode, QStringLiteral("6901234567892"));
    QCOMPARE(read.next(&row), batch::RowSource::Status::End);
    if (!xlsx)
        return;
    // Only the workbook is checked with openpyxl: the header frozen, column A formatted as text,
    // and the example barcode stored as a string so its digits do not become a number.
    const Result<test::OpenpyxlSheet> sheet = test::readWithOpenpyxl(file.fileName());
    if (!sheet)
        QSKIP(qPrintable(sheet.error()));
    QCOMPARE(sheet->frozen, QStringLiteral("A2"));
    QCOMPARE(sheet->columnFormats.value(QStringLiteral("A")), QStringLiteral("@"));
    QCOMPARE(sheet->rows.at(1).at(0).type, QStringLiteral("s"));
}

QTEST_GUILESS_MAIN(TestBatchXlsx)
#include "tst_batchxlsx.moc"
