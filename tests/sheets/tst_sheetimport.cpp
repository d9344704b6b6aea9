// Files read into a sheet as veltaro-batch reads them: every problem at once, the good rows kept
// with their texts as written, and a file that cannot be read as a whole stopping the import.
#include "sheets/sheetimport.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::sheets;
using batch::Problem;

// Registered so QTest data columns and QFETCH can carry BatchKind values; addColumn<BatchKind>
// needs it.
Q_DECLARE_METATYPE(veltaro::batch::BatchKind)

namespace {

// "barcode|name|quantity|cost|retail|member" of each line.
QStringList linesOf(const QList<SheetLine> &lines) {
    // The fields go out in this fixed order whatever the file's column order, and an empty field
    // leaves two bars side by side, so "A1||3|||" is a barcode and a quantity with nothing else.
    QStringList texts;
    for (const SheetLine &line : lines)
        texts.append(QStringList{line.barcode, line.name, line.quantity, line.costPrice,
                                 line.retailPrice, line.memberPrice}
                         .join(u'|'));
    return texts;
}

} // namespace

// Every input file of a run goes into the one temporary directory, named in1.csv, in2.csv and so
// on by a counter, so no case overwrites another's file.
class TestSheetImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }
    void everyProblemListedGoodRowsKept();
    void encodingsAndNames_data();
    void encodingsAndNames();
    void wholeFileProblems_data();
    void wholeFileProblems();

private:
    QString write(const QByteArray &bytes);

    QTemporaryDir m_dir;
    int m_files = 0;
};

// Writes the bytes unchanged, so each case sets its own encoding, byte-order mark and line
// endings; a short or failed write stops the run with qFatal instead of importing a cut file.
QString TestSheetImport::write(const QByteArray &bytes) {
    QFile file(m_dir.filePath(QStringLiteral("in%1.csv").arg(++m_files)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

void TestSheetImport::everyProblemListedGoodRowsKept() {
    const QString path =
        write(QStringLiteral("条码,商品名称,货号,规格,进价,零售价,会员价,入库数量,备注\n"
                             "6901234567892,矿泉水,A-1,550ml,1.20,2.00,1.80,24,x\n"
                             "6901234567893,可乐,A-2,330ml,1.5,3,2.5,6,\n"
                             "B3,面包,A-3,,-1,5,4,2,\n"
                             "B4,\"饼干, 大\",A-4,,2,\"4,5\",4,2,\n"
                             "B5,牛奶,A-5,1L,2,4,3.5,x,\n"
                             ",空条码,A-6,,1,2,1,1,\n"
                             "B7,薯片,A-7,,1,2,3,4,5,6\n"
                             " １２３４５ ,\"茶 \"\"绿\"\"\",A-8,,１.５,3,,１２,\n")
                  .toUtf8());
    // A success holds the kept lines, every row problem and the ignored columns; only a problem
    // with the whole file makes the result an error.
    const auto imported = importSheet(path, BatchKind::StockIn, QLocale::c());
    QVERIFY(imported);

    // Every problem row at once, with its line in the file; a warning keeps its row.
    QStringList problems;
    for (const Problem &problem : imported->problems)
        problems.append(QStringLiteral("%1%2")
                            .arg(problem.line)
                            .arg(problem.severity == Problem::Severity::Warning
                                     ? QStringLiteral("W")
                                     : QStringLiteral("E")));
    QCOMPARE(problems, QStringLiteral("3W 4E 5E 6E 7E 8E").split(u' '));
    QCOMPARE(imported->problems.at(1).kind, Problem::Kind::PriceBelowZero);
    QCOMPARE(imported->problems.at(5).kind, Problem::Kind::TooManyFields);

    // Prices as written; what the checks read differently (blanks, full-width digits) as read.
    QCOMPARE(linesOf(imported->lines),
             QStringList({QStringLiteral("6901234567892|矿泉水|24|1.20|2.00|1.80"),
                          QStringLiteral("6901234567893|可乐|6|1.5|3|2.5"),
                          QStringLiteral("12345|茶 \"绿\"|12|1.5|3|")}));
    // Of the last kept row only the name and the retail price count as typed, although a cost
    // price is written there too.
    QCOMPARE(imported->lines.at(2).typed, unsigned(TypedName | TypedRetailPrice));
    // Every other header column is taken by a field; only the last one is left unused.
    QCOMPARE(imported->ignoredColumns, QStringList{QStringLiteral("备注")});
}

void TestSheetImport::encodingsAndNames_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<BatchKind>("kind");
    QTest::addColumn<QStringList>("lines");

    QStringEncoder gb18030("GB18030");
    // There is no byte-order mark, so the GB18030 bytes, the semicolon separator and the header
    // names must all be recognised from the content; the expected line has quantity 2, an empty
    // cost price and 3.5 as the retail price.
    QTest::newRow("GB18030, semicolons")
        << QByteArray(gb18030(QStringLiteral("商品条码;名称;售价;数量\r\nA1;绿茶;3.5;2\r\n")))
        << BatchKind::StockIn << QStringList{QStringLiteral("A1|绿茶|2||3.5|")};
    // The byte-order mark and the CRLF endings are taken off, and a decimal count of 0.5 is
    // accepted on a stock-take.
    QTest::newRow("UTF-8 with its mark, English names")
        << QByteArray("\xEF\xBB\xBF"
                      "barcode,quantity\r\nA1,3\r\nA2,0.5\r\n")
        << BatchKind::StockTake
        << QStringList{QStringLiteral("A1||3|||"), QStringLiteral("A2||0.5|||")};
    // Tab-separated with LF endings and the stock-take count header.
    QTest::newRow("tabs, the template's names")
        << QStringLiteral("条码\t盘点数量\nA1\t7\n").toUtf8() << BatchKind::StockTake
        << QStringList{QStringLiteral("A1||7|||")};
}

void TestSheetImport::encodingsAndNames() {
    QFETCH(QByteArray, bytes);
    QFETCH(BatchKind, kind);
    QFETCH(QStringList, lines);
    const auto imported = importSheet(write(bytes), kind, QLocale::c());
    QVERIFY(imported);
    // Every row of these cases must import without even a warning.
    QVERIFY(imported->problems.isEmpty());
    QCOMPARE(linesOf(imported->lines), lines);
}

void TestSheetImport::wholeFileProblems_data() {
    QTest::addColumn<QByteArray>("bytes"); // none: the file does not exist
    QTest::addColumn<BatchKind>("kind");
    // Compared as int because Problem::Kind has no metatype declared here.
    QTest::addColumn<int>("problem");

    // With empty bytes, wholeFileProblems uses a path that is never written.
    QTest::newRow("no such file") << QByteArray() << BatchKind::StockIn
                                  << int(Problem::Kind::CannotOpen);
    QTest::newRow("a stock-in file for a stock-take")
        << QStringLiteral("条码,名称,进价,数量\nA1,x,1,2\n").toUtf8() << BatchKind::StockTake
        << int(Problem::Kind::StockInFileForStockTake);
    QTest::newRow("a count for a stock-in")
        << QStringLiteral("条码,数量\nA1,2\n").toUtf8() << BatchKind::StockIn
        << int(Problem::Kind::CountFileForStockIn);
    QTest::newRow("header only") << QStringLiteral("条码,数量\n").toUtf8() << BatchKind::StockTake
                                 << int(Problem::Kind::NoRows);
    // A good first row does not save the file: a quote still open at the end refuses the whole
    // import.
    QTest::newRow("unclosed quote after good rows")
        << QStringLiteral("条码,数量\nA1,2\n\"A2,3\n").toUtf8() << BatchKind::StockTake
        << int(Problem::Kind::UnclosedQuote);
    // Bytes that decode as neither encoding.
    QTest::newRow("neither UTF-8 nor GB18030")
        << QByteArray("\x81\x30\xff\xfe\n\x80\x80\n") << BatchKind::StockTake
        << int(Problem::Kind::UnknownEncoding);
}

void TestSheetImport::wholeFileProblems() {
    QFETCH(QByteArray, bytes);
    QFETCH(BatchKind, kind);
    QFETCH(int, problem);
    const QString path =
        bytes.isEmpty() ? m_dir.filePath(QStringLiteral("missing.csv")) : write(bytes);
    const auto imported = importSheet(path, kind, QLocale::c());
    // A problem with the whole file gives no sheet at all, and error() holds that single problem.
    QVERIFY(!imported);
    QCOMPARE(int(imported.error().kind), problem);
}

QTEST_GUILESS_MAIN(TestSheetImport)
#include "tst_sheetimport.moc"
