// A sheet's export, as CSV and as a workbook, read back by the batch's own reader: the rows
// veltaro-batch would send are the rows the sheet sends, request for request.
#include "batch/batchfile.h"
#include "batch/sendplan.h"
#include "sheets/sheetexport.h"
#include "sheets/sheetimport.h"
#include "sheets/sheetrowsource.h"
#include "sheets/sheetwords.h"
#include "testing/workbookcheck.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::sheets;

// Lets the BatchKind and TableFormat data columns be declared and fetched.
Q_DECLARE_METATYPE(veltaro::batch::BatchKind)
Q_DECLARE_METATYPE(veltaro::batch::TableFormat)

namespace {

// Fills every stock-in column. goodsNo follows the barcode, and size and member price are fixed,
// so the columns around the ones a case varies are never empty.
SheetLine stockIn(const QString &barcode, const QString &name, const QString &cost,
                  const QString &retail, const QString &quantity) {
    SheetLine line;
    line.barcode = barcode;
    line.name = name;
    line.goodsNo = QStringLiteral("A-") + barcode;
    line.size = QStringLiteral("500g");
    line.costPrice = cost;
    line.retailPrice = retail;
    line.memberPrice = QStringLiteral("1.80");
    line.quantity = quantity;
    return line;
}

// Only the barcode and quantity, the two fields a stock-take line carries.
SheetLine counted(const QString &barcode, const QString &quantity) {
    SheetLine line;
    line.barcode = barcode;
    line.quantity = quantity;
    return line;
}

// What the batch makes of a row: whether it goes, the request it goes as, and its problems.
QString rowText(BatchKind kind, const batch::CheckedRow &row) {
    // Problem kinds as integers joined by spaces. The request uses a fixed "100001", so two rows'
    // texts differ only by validity, goods and problems.
    QStringList problems;
    for (const batch::Problem &problem : row.problems)
        problems.append(QString::number(int(problem.kind)));
    return QStringList{row.isValid(false) ? QStringLiteral("valid") : QStringLiteral("invalid"),
                       batch::requestBody(kind, QStringLiteral("100001"), row.goods),
                       problems.join(u' ')}
        .join(u'\n');
}

} // namespace

// Exports sheets, reads them back through the batch reader and the sheet importer, and checks the
// file names export uses.
class TestSheetExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readBackAsTheSheetSends_data();
    void readBackAsTheSheetSends();
    void unwritablePlace_data();
    void unwritablePlace();
    void namesAFileCanHave_data();
    void namesAFileCanHave();
};

void TestSheetExport::readBackAsTheSheetSends_data() {
    QTest::addColumn<BatchKind>("kind");
    QTest::addColumn<QList<SheetLine>>("lines");
    QTest::addColumn<batch::TableFormat>("format");

    // Every case runs once per format, named for example "CSV, stock-in, texts to quote".
    const QList<std::pair<QString, batch::TableFormat>> formats{
        {QStringLiteral("CSV"), batch::TableFormat::Csv},
        {QStringLiteral("workbook"), batch::TableFormat::Xlsx}};
    for (const auto &[formatName, format] : formats) {
        // A structured binding is not captured by every compiler the checks run with.
        const QString &prefix = formatName;
        // Returns the QTestData so the << chain of each case continues.
        const auto row = [&prefix](const char *name) -> QTestData & {
            return QTest::newRow(
                qPrintable(prefix + QStringLiteral(", ") + QString::fromUtf8(name)));
        };
        // Covers a name with a comma, one with quotes, one with blanks around it, prices written
        // ".5" and "3.", and a fractional quantity.
        row("stock-in, texts to quote")
            << BatchKind::StockIn
            << QList<SheetLine>{stockIn(QStringLiteral("6901234567892"), QStringLiteral("饼干, 大"),
                                        QStringLiteral("1.20"), QStringLiteral("2"),
                                        QStringLiteral("24")),
                                stockIn(QStringLiteral("B2"), QStringLiteral("茶 \"绿\""),
                                        QStringLiteral("0"), QStringLiteral("12.5"),
                                        QStringLiteral("0.5")),
                                stockIn(QStringLiteral("B3"), QStringLiteral(" 前后有空格 "),
                                        QStringLiteral(".5"), QStringLiteral("3."),
                                        QStringLiteral("1"))}
            << format;
        // Refused alike by both: the export changes nothing to make a line pass.
        row("stock-in, lines with problems")
            << BatchKind::StockIn
            << QList<SheetLine>{stockIn(QStringLiteral("B1"), QStringLiteral("x"),
                                        QStringLiteral("-1"), QStringLiteral("2"),
                                        QStringLiteral("1")),
                                stockIn(QStringLiteral("6901234567893"), QString(),
                                        QStringLiteral("1"), QStringLiteral("2,5"),
                                        QStringLiteral("2"))}
            << format;
        // Digits that a spreadsheet would make a number of, and a formula's look, stay text.
        row("stock-take, texts that look like numbers and formulas")
            << BatchKind::StockTake
            << QList<SheetLine>{counted(QStringLiteral("0012345678905"), QStringLiteral("3")),
                                counted(QStringLiteral("=A1"), QStringLiteral("0.25")),
                                counted(QStringLiteral("0012345678905"), QStringLiteral("4"))}
            << format;
    }
}

void TestSheetExport::readBackAsTheSheetSends() {
    QFETCH(BatchKind, kind);
    QFETCH(QList<SheetLine>, lines);
    QFETCH(batch::TableFormat, format);
    const bool workbook = format == batch::TableFormat::Xlsx;
    QTemporaryDir dir;
    const QString path =
        dir.filePath(workbook ? QStringLiteral("sheet.xlsx") : QStringLiteral("sheet.csv"));
    // exportSheet returns a Result, true on success.
    QVERIFY(exportSheet(path, kind, lines));

    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The template's own form, which spreadsheet programs on Chinese Windows read as UTF-8.
    const QByteArray header = batch::templateHeader(kind).join(u',').toUtf8();
    // A CSV must open with the UTF-8 byte-order mark, the template header and CRLF. A workbook
    // must not.
    QCOMPARE(bytes.startsWith(QByteArray(QByteArray("\xEF\xBB\xBF") + header + "\r\n")), !workbook);

    // The file is read as veltaro-batch reads it, with the C locale.
    batch::BatchFile file(kind, QLocale::c());
    QVERIFY(file.open(path));
    SheetInfo info;
    info.uid = QStringLiteral("uid");
    info.kind = kind;
    // Gives the rows the sheet itself would send, for comparison with the file's rows row by row.
    SheetRowSource sheet(info, lines, QLocale::c());
    batch::CheckedRow fromFile;
    batch::CheckedRow fromSheet;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QCOMPARE(file.next(&fromFile), batch::RowSource::Status::Row);
        QCOMPARE(sheet.next(&fromSheet), batch::RowSource::Status::Row);
        // The sheet numbers its rows by position, from 1.
        QCOMPARE(fromSheet.line, int(i) + 1);
        QCOMPARE(rowText(kind, fromFile), rowText(kind, fromSheet));
        // Rows are matched across sources by their request, byte for byte.
        QCOMPARE(batch::requestBody(kind, QStringLiteral("100001"), fromFile.goods),
                 batch::requestBody(kind, QStringLiteral("100001"), fromSheet.goods));
    }
    // Both sources must end after exactly as many rows as there are lines.
    QCOMPARE(file.next(&fromFile), batch::RowSource::Status::End);
    QCOMPARE(sheet.next(&fromSheet), batch::RowSource::Status::End);
    // Known as the same content by the journal, whichever of the two is sent; a workbook's
    // rows are matched by their requests instead.
    QCOMPARE(file.contentHash() == sheet.contentHash(), !workbook);

    // Imported again, the lines that pass come back as they were entered.
    const auto imported = importSheet(path, kind, QLocale::c());
    QVERIFY(imported);
    QList<SheetLine> passing;
    // Each line is checked alone through a one-line SheetRowSource. The import must give back
    // exactly the valid lines, in their order.
    for (const SheetLine &line : lines) {
        SheetRowSource one(info, {line}, QLocale::c());
        batch::CheckedRow row;
        one.next(&row);
        if (row.isValid(false))
            passing.append(line);
    }
    QCOMPARE(imported->lines.size(), passing.size());
    // Compared through templateFields, so only the template's columns must match.
    for (qsizetype i = 0; i < passing.size(); ++i)
        QCOMPARE(templateFields(kind, imported->lines.at(i)), templateFields(kind, passing.at(i)));
    if (!workbook)
        return;

    const Result<test::OpenpyxlSheet> openpyxl = test::readWithOpenpyxl(path);
    // When the external reader returns an error, the rest is skipped rather than failed.
    if (!openpyxl)
        QSKIP(qPrintable(openpyxl.error()));
    // The pane is frozen below the header row, and column A is formatted as text ("@").
    QCOMPARE(openpyxl->frozen, QStringLiteral("A2"));
    QCOMPARE(openpyxl->columnFormats.value(QStringLiteral("A")), QStringLiteral("@"));
    // One header row, then one row per line.
    QCOMPARE(openpyxl->rows.size(), lines.size() + 1);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList fields = templateFields(kind, lines.at(i));
        const QList<test::OpenpyxlCell> &cells = openpyxl->rows.at(i + 1);
        for (qsizetype column = 0; column < fields.size(); ++column) {
            const test::OpenpyxlCell cell = cells.value(column);
            QCOMPARE(cell.value, fields.at(column));
            // Every non-empty cell must be stored as a string, so leading zeros and "=A1" come
            // back unchanged.
            QVERIFY2(cell.value.isEmpty() || cell.type == u"s", qPrintable(cell.value));
        }
    }
}

// Nothing is left at the place, and the reason names what to mend.
void TestSheetExport::unwritablePlace_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporaryIsAFile"); // where the system's temporary folder should be
    QTest::addColumn<QString>("reason");
    QTest::newRow("CSV, no such folder")
        << QStringLiteral("no/such/folder/sheet.csv") << false << QStringLiteral("不存在");
    QTest::newRow("workbook, no such folder")
        << QStringLiteral("no/such/folder/sheet.xlsx") << false << QStringLiteral("不存在");
    // TMPDIR points at a plain file, so the workbook cannot be built in a temporary folder.
    QTest::newRow("workbook, no temporary folder to make it in")
        << QStringLiteral("sheet.xlsx") << true << QStringLiteral("无法在临时文件夹");
}

void TestSheetExport::unwritablePlace() {
    QFETCH(QString, name);
    QFETCH(bool, temporaryIsAFile);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // TMPDIR is saved before the case and restored, or unset again, when the function leaves, so
    // the change does not reach later cases.
    const std::optional<QByteArray> systemTemporary =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    const auto restore = qScopeGuard([&] {
        if (systemTemporary)
            qputenv("TMPDIR", *systemTemporary);
        else
            qunsetenv("TMPDIR");
    });
    if (temporaryIsAFile) {
        QFile file(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        qputenv("TMPDIR", QFile::encodeName(file.fileName()));
    }
    // "no/such/folder" is never created inside dir, so the first two cases have no folder to write
    // into.
    const QString path = dir.filePath(name);
    const Result<> written = exportSheet(path, BatchKind::StockTake,
                                         {counted(QStringLiteral("A1"), QStringLiteral("1"))});
    QVERIFY(!written);
    QVERIFY2(written.error().contains(reason), qPrintable(written.error()));
    // A failed export must leave no file at the target path.
    QVERIFY(!QFile::exists(path));
}

// A new sheet's title is unique among the sheets, and its export's name is one that a USB stick
// formatted for Windows takes.
void TestSheetExport::namesAFileCanHave_data() {
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fileName");
    // An empty taken set gives the first sheet of the day, and here the title is already a valid
    // file name.
    const QString first = QStringLiteral("入库单 2026-12-14 第1张");
    QTest::newRow("first of the day") << QStringList() << first << first;
    // With that title taken, the number after 第 moves to 2.
    QTest::newRow("second in the same minute")
        << QStringList{first} << QStringLiteral("入库单 2026-12-14 第2张")
        << QStringLiteral("入库单 2026-12-14 第2张");
    // ':', '/', '\' and each of *?"<>| become '-', so "c*?\"<>|" ends as "c" followed by six
    // dashes.
    QTest::newRow("a title typed with colons and slashes")
        << QStringList() << QStringLiteral("后仓 10:30 a/b\\c*?\"<>|")
        << QStringLiteral("后仓 10-30 a-b-c------");
}

void TestSheetExport::namesAFileCanHave() {
    QFETCH(QStringList, taken);
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    // Only the stock-in titles are checked against defaultSheetTitle. A typed title only goes
    // through fileNameOf.
    if (title.startsWith(u"入库单"))
        QCOMPARE(sheets::defaultSheetTitle(BatchKind::StockIn, QDate(2026, 12, 14),
                                           QSet<QString>(taken.cbegin(), taken.cend())),
                 title);
    QCOMPARE(sheets::fileNameOf(title), fileName);
}

QTEST_GUILESS_MAIN(TestSheetExport)
#include "tst_sheetexport.moc"
