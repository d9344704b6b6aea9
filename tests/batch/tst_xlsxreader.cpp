// The .xlsx reader: cells as a spreadsheet shows them, rows by the sheet's own numbers, and every
// kind of bad workbook refused with its problem before a row is read.
#include "batch/batchfile.h"
#include "batch/words.h"
#include "batch/xlsxcells.h"
#include "batch/xlsxreader.h"
#include "testing/testworkbook.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro::batch;
using veltaro::test::TestWorkbook;
using veltaro::test::WorkbookPart;

// Lets WorkbookLimits be a column of a QTest data table, as badWorkbooks_data needs.
Q_DECLARE_METATYPE(WorkbookLimits)

namespace {

// The sheet part that oneSheet's workbook points at. Tests replace it with withPart to feed in
// altered sheet XML.
const QString kSheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
// The XML declaration and an opening worksheet element with the spreadsheet namespace. Tests
// append sheetData, or leave it out, and close the element.
const QByteArray kSheetStart =
    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";

// Every record as "line:field|field", a number cell's field marked with #, a formula without its
// value as {formula}; records joined by " / ", or the problem's kind and line.
QString readAll(QByteArray bytes, const QString &sheet = {}, const WorkbookLimits &limits = {}) {
    // bytes is taken by value, so the buffer points at this call's own copy, which lives as long
    // as the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    XlsxReader reader(buffer, limits);
    if (!reader.open(sheet))
        return QStringLiteral("problem %1 line %2")
            .arg(int(reader.problem().kind))
            .arg(reader.problem().line);
    QStringList records;
    WorkbookRecord record;
    while (true) {
        switch (reader.next(&record)) {
        case XlsxReader::Status::Record: {
            QStringList fields = record.fields;
            // A bare number's field gets a # mark; for example, 3 read from a number cell shows as
            // "3#".
            for (const int at : std::as_const(record.bareNumbers))
                fields[at] += u'#';
            // Formulas are applied after the marks, so a formula field shows only {formula}, keyed
            // by its index in the row.
            for (auto formula = record.formulas.cbegin(); formula != record.formulas.cend();
                 ++formula)
                fields[formula.key()] = u'{' + formula.value() + u'}';
            // The line is the sheet's row number, not a count of the records read.
            records.append(QString::number(record.line) + u':' + fields.join(u'|'));
            continue;
        }
        case XlsxReader::Status::End:
            return records.join(QStringLiteral(" / "));
        case XlsxReader::Status::Error:
            return QStringLiteral("problem %1 line %2")
                .arg(int(reader.problem().kind))
                .arg(reader.problem().line);
        }
    }
}

// Builds the same text that readAll gives for a problem. The line defaults to 0, as whole-workbook
// problems carry no line.
QString problemOf(Problem::Kind kind, int line = 0) {
    return QStringLiteral("problem %1 line %2").arg(int(kind)).arg(line);
}

// The workbook's single sheet is named Sheet1 and holds the given row XML.
TestWorkbook oneSheet(const QByteArray &rows) {
    TestWorkbook workbook;
    workbook.sheets.append({QStringLiteral("Sheet1"), rows});
    return workbook;
}

// A zip whose one entry is encrypted with a password, as an archiver does it.
QByteArray encryptedZip() {
    return veltaro::test::zipParts({{QStringLiteral("xl/workbook.xml"), "<x/>"}}, true, "secret");
}

// The binary file of an older spreadsheet or of an encrypted workbook: its signature, then a
// directory that names its streams in UTF-16.
QByteArray compoundFile(const QString &stream) {
    // 8 signature bytes and 504 zero bytes fill 512 bytes ahead of the stream name. The name is
    // written as the string's UTF-16 code units in host byte order.
    return QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0') +
           QByteArray(reinterpret_cast<const char *>(stream.utf16()), stream.size() * 2);
}

} // namespace

class TestXlsxReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numbersAsShown_data();
    void numbersAsShown();
    void formatDigits_data();
    void formatDigits();
    void cells_data();
    void cells();
    void sheetsByName_data();
    void sheetsByName();
    void badWorkbooks_data();
    void badWorkbooks();
    void rowsChecked();
    void shortBarcodesWarnedWithTheirLine_data();
    void shortBarcodesWarnedWithTheirLine();
    void problemWordsNameTheCure();
};

void TestXlsxReader::numbersAsShown_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("shown");
    QTest::newRow("barcode") << "6901234567892" << 0 << "6901234567892";
    // The exponent form is written out in full and a trailing .0 is dropped, so all three rows
    // read as the same 13 digits.
    QTest::newRow("barcode with exponent") << "6.901234567892E+12" << 0 << "6901234567892";
    QTest::newRow("whole number stored with .0") << "6901234567892.0" << 0 << "6901234567892";
    // Binary float noise is removed: 12.300000000000001 and 0.30000000000000004 show as 12.3 and
    // 0.3.
    QTest::newRow("float price") << "12.300000000000001" << 0 << "12.3";
    QTest::newRow("float sum") << "0.30000000000000004" << 0 << "0.3";
    // Small values are written without an exponent: 1.5E-5 becomes 0.000015, and -2E-7 keeps its
    // sign.
    QTest::newRow("small number without exponent") << "1.5E-5" << 0 << "0.000015";
    QTest::newRow("negative small number") << "-2E-7" << 0 << "-0.0000002";
    // An 18-digit value cannot be shown exactly, so it keeps the exponent form with 15 significant
    // digits rather than invented ones.
    QTest::newRow("digits lost keep the exponent")
        << "123456789012345678" << 0 << "1.23456789012346e+17";
    // digits is the width the cell's format asks for: 12 digits padded to 13 gain one leading
    // zero. A shorter width never truncates, and a fraction is not padded.
    QTest::newRow("leading zeros from the format") << "123456789012" << 13 << "0123456789012";
    QTest::newRow("format shorter than the number") << "6901234567892" << 5 << "6901234567892";
    QTest::newRow("no zeros before a fraction") << "1.5" << 4 << "1.5";
    // Text that is not a finite number, inf included, comes back unchanged.
    QTest::newRow("not a number stays") << "abc" << 13 << "abc";
    QTest::newRow("infinity stays") << "inf" << 0 << "inf";
}

void TestXlsxReader::numbersAsShown() {
    QFETCH(QString, value);
    QFETCH(int, digits);
    QFETCH(QString, shown);
    QCOMPARE(numberAsShown(value, digits), shown);
}

void TestXlsxReader::formatDigits_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("digits");
    // Only zeros count. Thirteen zeros give 13, while the # placeholders in #,##0 add nothing,
    // giving 1.
    QTest::newRow("thirteen zeros") << "0000000000000" << 13;
    QTest::newRow("grouping") << "#,##0" << 1;
    // Only the first section counts, and colour brackets and quoted text are skipped, giving 5 and
    // 6.
    QTest::newRow("colour and negative section") << "[Blue]00000;[Red]-00000" << 5;
    QTest::newRow("quoted text") << "\"No.\"000000" << 6;
    // Decimal places, dates and the text format all give 0, meaning no padding.
    QTest::newRow("decimals: no barcode") << "0.00" << 0;
    QTest::newRow("date") << "yyyy-mm-dd" << 0;
    QTest::newRow("text") << "@" << 0;
}

void TestXlsxReader::formatDigits() {
    QFETCH(QString, format);
    QFETCH(int, digits);
    QCOMPARE(veltaro::batch::formatDigits(format), digits);
}

void TestXlsxReader::cells_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // Shared string cells hold indexes into the shared string list. The spaces around " 水 "
    // survive into the field.
    TestWorkbook shared = oneSheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c>)"
                                   R"(<c r="B1" t="s"><v>1</v></c></row>)"
                                   R"(<row r="2"><c r="A2" t="s"><v>1</v></c></row>)");
    shared.sharedStrings = QStringList{QStringLiteral("条码"), QStringLiteral(" 水 ")};
    QTest::newRow("shared strings, blanks kept") << shared.zipped() << "1:条码| 水  / 2: 水 ";

    TestWorkbook rich = oneSheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)");
    // The comma expression first gives the workbook a one-entry shared string list so its parts
    // can be built. withPart then swaps in a sharedStrings.xml whose runs join into one string and
    // whose phonetic guide is left out.
    QTest::newRow("styled header: rich text runs, no phonetic guide")
        << veltaro::test::zipParts(veltaro::test::withPart(
               (rich.sharedStrings = QStringList{QString()}, rich.parts()),
               QStringLiteral("xl/sharedStrings.xml"),
               R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si>)"
               R"(<r><rPr><b/></rPr><t>条</t></r><r><t xml:space="preserve">码 </t></r>)"
               R"(<rPh sb="0" eb="1"><t>tiao</t></rPh></si></sst>)"))
        << "1:条码 ";

    // _x000D_ is the escape for a carriage return, and the runs of an inline string are joined,
    // giving "cd".
    QTest::newRow("inline strings, rich and escaped")
        << oneSheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a_x000D_b</t></is></c>)"
                    R"(<c r="B1" t="inlineStr"><is><r><t>c</t></r><r><t>d</t></r></is></c></row>)")
               .zipped()
        << "1:a\rb|cd";

    // Number cells, with or without t="n", are marked bare and shown as numberAsShown would show
    // them.
    QTest::newRow("numbers: barcode, price, quantity")
        << oneSheet(R"(<row r="1"><c r="A1"><v>6.901234567892E+12</v></c>)"
                    R"(<c r="B1" t="n"><v>12.300000000000001</v></c><c r="C1"><v>3</v></c></row>)")
               .zipped()
        << "1:6901234567892#|12.3#|3#";

    // styleFormats maps a style index to a format id: style 1 to custom format 164 of thirteen
    // zeros, style 2 to format id 1. The padded barcode is expected without the bare mark, while
    // 42 keeps it.
    TestWorkbook zeros = oneSheet(R"(<row r="1"><c r="A1" s="1"><v>123456789012</v></c>)"
                                  R"(<c r="B1" s="2"><v>42</v></c></row>)");
    zeros.numberFormats = R"(<numFmt numFmtId="164" formatCode="0000000000000"/>)";
    zeros.styleFormats = {0, 164, 1};
    QTest::newRow("leading zeros from the cell's number format")
        << zeros.zipped() << "1:0123456789012|42#";

    // Boolean 1 and 0 show as TRUE and FALSE, and an error cell as its error text.
    QTest::newRow("booleans and errors")
        << oneSheet(R"(<row r="1"><c r="A1" t="b"><v>1</v></c><c r="B1" t="b"><v>0</v></c>)"
                    R"(<c r="C1" t="e"><v>#N/A</v></c></row>)")
               .zipped()
        << "1:TRUE|FALSE|#N/A";

    // A skipped column leaves an empty field, and a cell without a reference takes the next
    // column. A row without r takes the number after the previous row, so lines keep the sheet's
    // numbers 2, 5 and 6.
    QTest::newRow("gaps in cells and rows, cells without reference")
        << oneSheet(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>a</t></is></c>)"
                    R"(<c r="C2" t="inlineStr"><is><t>c</t></is></c>)"
                    R"(<c t="inlineStr"><is><t>d</t></is></c></row>)"
                    R"(<row r="5"><c r="B5" t="inlineStr"><is><t>b</t></is></c></row>)"
                    R"(<row><c r="A6" t="inlineStr"><is><t>x</t></is></c></row>)")
               .zipped()
        << "2:a||c|d / 5:|b / 6:x";

    // Rows holding only styled cells, whitespace text or no cells at all are not records.
    QTest::newRow("blank and styled-only rows passed over")
        << oneSheet(
               R"(<row r="1"><c r="A1" s="3"/><c r="B1" t="inlineStr"><is><t> </t></is></c></row>)"
               R"(<row r="2" customHeight="1"/><row r="3"><c r="A3"><v>1</v></c></row>)")
               .zipped()
        << "3:1#";

    // A cached value is used when present. Without one, the formula map gets "=" plus the formula,
    // or the cell reference for a shared formula that has no text.
    QTest::newRow("formulas: cached values, and one without")
        << oneSheet(R"(<row r="1"><c r="A1"><f>B1*2</f><v>4</v></c>)"
                    R"(<c r="B1" t="str"><f>"x"&amp;"y"</f><v>xy</v></c>)"
                    R"(<c r="C1"><f>SUM(A1:B1)</f></c><c r="D1"><f t="shared" si="0"/></c></row>)")
               .zipped()
        << "1:4#|xy|{=SUM(A1:B1)}|{D1}";

    TestWorkbook merged =
        oneSheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>条码</t></is></c>)"
                 R"(<c r="B1" s="1"/><c r="C1" t="inlineStr"><is><t>数量</t></is></c></row>)");
    // The merge follows sheetData. The covered cell B1 stays empty rather than taking the first
    // cell's text.
    merged.afterSheetData = R"(<mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells>)";
    QTest::newRow("merged header cells: the text in the first")
        << merged.zipped() << "1:条码||数量";
}

void TestXlsxReader::cells() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(readAll(bytes), expected);
}

void TestXlsxReader::sheetsByName_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("expected");
    // An empty name takes the first visible sheet, b, because the first sheet is hidden. Names
    // match regardless of case, and a hidden sheet can still be chosen by name.
    QTest::newRow("the first visible sheet") << QString() << "1:b";
    QTest::newRow("by name, letter case aside") << "SECOND"
                                                << "1:c";
    QTest::newRow("a hidden sheet by its name") << "hidden"
                                                << "1:a";
    QTest::newRow("no such sheet") << "third" << problemOf(Problem::Kind::SheetNotFound);
}

void TestXlsxReader::sheetsByName() {
    QFETCH(QString, sheet);
    QFETCH(QString, expected);
    TestWorkbook workbook;
    for (const char *text : {"a", "b", "c"})
        workbook.sheets.append(
            {QString(), veltaro::test::inlineStringRow(1, {QString::fromLatin1(text)})});
    // The sheets hold a, b and c in that order; naming them here sets which text each name should
    // find.
    workbook.sheets[0].first = QStringLiteral("Hidden");
    workbook.sheets[1].first = QStringLiteral("首页");
    workbook.sheets[2].first = QStringLiteral("Second");
    QList<WorkbookPart> parts = workbook.parts();
    // Marks the sheet named Hidden as hidden by rewriting the text of every part.
    for (WorkbookPart &part : parts)
        part.second.replace(R"(name="Hidden")", R"(name="Hidden" state="hidden")");
    QCOMPARE(readAll(veltaro::test::zipParts(parts), sheet), expected);
}

void TestXlsxReader::badWorkbooks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<WorkbookLimits>("limits");
    QTest::addColumn<QString>("expected");
    using Kind = Problem::Kind;
    // A valid one-sheet workbook whose parts the cases below alter one at a time.
    const QList<WorkbookPart> good =
        oneSheet(veltaro::test::inlineStringRow(1, {QStringLiteral("条码")})).parts();
    const WorkbookLimits defaults;

    // A zip without a workbook and a truncated zip header both count as not a workbook.
    QTest::newRow("zip without a workbook")
        << veltaro::test::zipParts({{QStringLiteral("a.txt"), "x"}}) << defaults
        << problemOf(Kind::NotAWorkbook);
    QTest::newRow("cut zip") << QByteArray("PK\x03\x04 not really") << defaults
                             << problemOf(Kind::NotAWorkbook);
    QTest::newRow("encrypted entry")
        << encryptedZip() << defaults << problemOf(Kind::WorkbookEncrypted);

    // good already has entries, so adding defaults.entries more always passes the entry limit.
    QList<WorkbookPart> many = good;
    for (int i = 0; i < defaults.entries; ++i)
        many.append({QStringLiteral("xl/media/%1.bin").arg(i), QByteArray()});
    // The false argument stores entries as they are, so the barcode's digits appear in the zip
    // bytes and can be changed there. The changed content must then be found broken.
    QByteArray changed = veltaro::test::zipParts(
        oneSheet(R"(<row r="1"><c r="A1"><v>6901234567892</v></c></row>)").parts(), false);
    changed.replace("6901234567892", "6901234567893");
    QTest::newRow("a digit changed in a part stored as it is")
        << changed << defaults << problemOf(Kind::WorkbookBroken);
    QTest::newRow("zip bomb: too many entries")
        << veltaro::test::zipParts(many) << defaults << problemOf(Kind::WorkbookTooLarge);
    // A 64 KiB limit against a sheet of over 100000 bytes once unpacked.
    WorkbookLimits small;
    small.unpackedBytes = qint64{64} * 1024;
    QTest::newRow("zip bomb: unpacks beyond the limit")
        << veltaro::test::zipParts(veltaro::test::withPart(
               good, kSheetPart,
               kSheetStart + "<sheetData>" + QByteArray(100000, ' ') + "</sheetData></worksheet>"))
        << small << problemOf(Kind::WorkbookTooLarge);

    // A DOCTYPE is refused even when its entity is properly declared. The next row shows that
    // entity expansion in the workbook part is refused the same way.
    QTest::newRow("DOCTYPE in the sheet")
        << veltaro::test::zipParts(veltaro::test::withPart(
               good, kSheetPart,
               R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "条码">]>)"
               R"(<worksheet><sheetData><row r="1"><c t="inlineStr"><is><t>&a;</t></is></c>)"
               R"(</row></sheetData></worksheet>)"))
        << defaults << problemOf(Kind::WorkbookDoctype);
    QTest::newRow("entities in the workbook")
        << veltaro::test::zipParts(veltaro::test::withPart(
               good, QStringLiteral("xl/workbook.xml"),
               R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;">]>)"
               R"(<workbook><sheets><sheet name="&b;"/></sheets></workbook>)"))
        << defaults << problemOf(Kind::WorkbookDoctype);
    // An entity with no declaration is broken XML, which is a different problem from a DOCTYPE.
    QTest::newRow("undeclared entity")
        << veltaro::test::zipParts(veltaro::test::withPart(
               good, kSheetPart, kSheetStart + "<sheetData>&x;</sheetData></worksheet>"))
        << defaults << problemOf(Kind::WorkbookBroken);
    QTest::newRow("XML cut short")
        << veltaro::test::zipParts(
               veltaro::test::withPart(good, kSheetPart, kSheetStart + "<sheetData><row r=\"1\">"))
        << defaults << problemOf(Kind::WorkbookBroken);
    QTest::newRow("no sheet data") << veltaro::test::zipParts(veltaro::test::withPart(
                                          good, kSheetPart, kSheetStart + "</worksheet>"))
                                   << defaults << problemOf(Kind::WorkbookBroken);
    // The relationship names a target that the zip does not contain.
    QTest::newRow("missing sheet part")
        << veltaro::test::zipParts(veltaro::test::withPart(
               good, QStringLiteral("xl/_rels/workbook.xml.rels"),
               R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="nowhere.xml"/></Relationships>)"))
        << defaults << problemOf(Kind::WorkbookBroken);
    // Index 7 points past a shared string list that oneSheet leaves without entries.
    QTest::newRow("shared string out of range")
        << oneSheet(R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)").zipped() << defaults
        << problemOf(Kind::WorkbookBroken);
    // Rows and cells must come in rising order: a row numbered 2 after row 3, or B1 before A1, is
    // broken.
    QTest::newRow("rows out of order")
        << oneSheet(veltaro::test::inlineStringRow(3, {QStringLiteral("a")}) +
                    veltaro::test::inlineStringRow(2, {QStringLiteral("b")}))
               .zipped()
        << defaults << problemOf(Kind::WorkbookBroken);
    QTest::newRow("cells out of order")
        << oneSheet(R"(<row r="1"><c r="B1"><v>1</v></c><c r="A1"><v>2</v></c></row>)").zipped()
        << defaults << problemOf(Kind::WorkbookBroken);

    // A limit of two rows against three rows of data.
    WorkbookLimits rows;
    rows.rows = 2;
    QByteArray three;
    for (int line = 1; line <= 3; ++line)
        three += veltaro::test::inlineStringRow(line, {QStringLiteral("a")});
    QTest::newRow("too many rows")
        << oneSheet(three).zipped() << rows << problemOf(Kind::TooManyRows);
    // XFD is the last column a sheet can have. A value there exceeds the column limit and the
    // problem carries row 4, while an empty styled cell there is not counted.
    QTest::newRow("too many columns")
        << oneSheet(R"(<row r="4"><c r="A4"><v>1</v></c><c r="XFD4"><v>1</v></c></row>)").zipped()
        << defaults << problemOf(Kind::TooManyColumns, 4);
    QTest::newRow("a styled cell far right is no column")
        << oneSheet(R"(<row r="4"><c r="A4"><v>1</v></c><c r="XFD4" s="1"/></row>)").zipped()
        << defaults << "4:1#";
}

void TestXlsxReader::badWorkbooks() {
    QFETCH(QByteArray, bytes);
    QFETCH(WorkbookLimits, limits);
    QFETCH(QString, expected);
    QCOMPARE(readAll(bytes, {}, limits), expected);
}

// Rows of a workbook reach the window's checks as a CSV file's do; a formula without its value
// and a file that only looks like a workbook stop as problems of their own.
void TestXlsxReader::rowsChecked() {
    QTemporaryDir dir;
    // Writes bytes to a file in the temporary directory and returns its name, because BatchFile
    // opens files by name.
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    // The header is in row 1, row 2 is absent, and the data is in rows 3 and 4. Row 4's quantity
    // is a formula with no cached value.
    TestWorkbook workbook = oneSheet(
        veltaro::test::inlineStringRow(1, {QStringLiteral("条码"), QStringLiteral("名称"),
                                           QStringLiteral("零售价"), QStringLiteral("数量")}) +
        R"(<row r="3"><c r="A3"><v>6901234567892</v></c><c r="B3" t="inlineStr"><is><t>水</t></is></c>)"
        R"(<c r="C3"><v>12.300000000000001</v></c><c r="D3"><v>2</v></c></row>)"
        R"(<row r="4"><c r="A4"><v>6901234567892</v></c><c r="B4" t="inlineStr"><is><t>茶</t></is></c>)"
        R"(<c r="C4"><v>3</v></c><c r="D4"><f>C9*2</f></c></row>)");
    // The C locale reads prices with a decimal point.
    BatchFile file(BatchKind::StockIn, QLocale::c());
    QVERIFY(file.open(write(QStringLiteral("in.xlsx"), workbook.zipped())));
    QCOMPARE(file.sheetName(), QStringLiteral("Sheet1"));
    CheckedRow row;
    QCOMPARE(file.next(&row), RowSource::Status::Row);
    QCOMPARE(row.line, 3);
    QVERIFY(row.isValid(true));
    QCOMPARE(row.goods.barcode, QStringLiteral("6901234567892"));
    QCOMPARE(row.goods.price, 12.3);
    QCOMPARE(row.goods.quantity, QStringLiteral("2"));
    // Row 4 still comes back as a row, carrying exactly one problem against the quantity column.
    QCOMPARE(file.next(&row), RowSource::Status::Row);
    QCOMPARE(row.line, 4);
    QCOMPARE(row.problems.size(), 1);
    QCOMPARE(row.problems.first().kind, Problem::Kind::FormulaWithoutValue);
    QCOMPARE(row.problems.first().column, Column::Quantity);
    QCOMPARE(file.next(&row), RowSource::Status::End);

    // A text under a workbook's name is refused rather than read as CSV; --sheet for a CSV file
    // picks nothing; a workbook under another name is still a workbook.
    BatchFile renamed(BatchKind::StockIn);
    QVERIFY(!renamed.open(write(QStringLiteral("text.xlsx"), "条码,数量\n1,1\n")));
    QCOMPARE(renamed.problem().kind, Problem::Kind::NotAWorkbook);
    BatchFile text(BatchKind::StockIn);
    text.setSheet(QStringLiteral("Sheet1"));
    QVERIFY(!text.open(write(QStringLiteral("in.csv"), "条码,数量\n1,1\n")));
    QCOMPARE(text.problem().kind, Problem::Kind::SheetOfText);
    BatchFile named(BatchKind::StockIn);
    QVERIFY(named.open(write(QStringLiteral("in.csv.bak"), workbook.zipped())));
    BatchFile encrypted(BatchKind::StockIn);
    // A compound file that names an encrypted package stream counts as encrypted; one that names a
    // workbook stream counts as an old workbook.
    QVERIFY(!encrypted.open(
        write(QStringLiteral("e.xlsx"), compoundFile(QStringLiteral("EncryptedPackage")))));
    QCOMPARE(encrypted.problem().kind, Problem::Kind::WorkbookEncrypted);
    BatchFile old(BatchKind::StockIn);
    QVERIFY(!old.open(write(QStringLiteral("old.xls"), compoundFile(QStringLiteral("Workbook")))));
    QCOMPARE(old.problem().kind, Problem::Kind::OldWorkbook);
}

void TestXlsxReader::shortBarcodesWarnedWithTheirLine_data() {
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("warned"); // lines, and the barcodes as sent
    // Row 1 is the header and each case's data rows follow. The warned text is the warning lines,
    // then " / ", then every barcode as sent.
    const QByteArray header =
        veltaro::test::inlineStringRow(1, {QStringLiteral("条码"), QStringLiteral("数量")});
    // A 12-digit number among 13-digit ones is warned at its own line, 3.
    QTest::newRow("a 12-digit number after 13-digit ones")
        << header + R"(<row r="2"><c r="A2"><v>6901234567892</v></c><c r="B2"><v>1</v></c></row>)"
                    R"(<row r="3"><c r="A3"><v>123456789012</v></c><c r="B3"><v>1</v></c></row>)"
        << "3 / 6901234567892,123456789012";
    // A 12-digit number that comes before the 13-digit barcode, here in a text cell, is warned
    // too, so the choice does not rest on earlier rows alone.
    QTest::newRow("before them, too")
        << header +
               R"(<row r="2"><c r="A2"><v>123456789012</v></c><c r="B2"><v>1</v></c></row>)"
               R"(<row r="3"><c r="A3" t="inlineStr"><is><t>6901234567892</t></is></c><c r="B3"><v>1</v></c></row>)"
        << "2 / 123456789012,6901234567892";
    // Style 1 carries the thirteen-zero format, so the barcode is sent padded and not warned.
    QTest::newRow("zeros kept by the format: sent with them, no warning")
        << header +
               R"(<row r="2"><c r="A2"><v>6901234567892</v></c><c r="B2"><v>1</v></c></row>)"
               R"(<row r="3"><c r="A3" s="1"><v>123456789012</v></c><c r="B3"><v>1</v></c></row>)"
        << " / 6901234567892,0123456789012";
    // A text cell is taken as typed, and a column with no 13-digit barcode gives nothing to
    // compare against, so neither is warned.
    QTest::newRow("a 12-digit text cell is what was typed")
        << header +
               R"(<row r="2"><c r="A2"><v>6901234567892</v></c><c r="B2"><v>1</v></c></row>)"
               R"(<row r="3"><c r="A3" t="inlineStr"><is><t>123456789012</t></is></c><c r="B3"><v>1</v></c></row>)"
        << " / 6901234567892,123456789012";
    QTest::newRow("a column of 12-digit codes")
        << header + R"(<row r="2"><c r="A2"><v>123456789012</v></c><c r="B2"><v>1</v></c></row>)"
        << " / 123456789012";
}

void TestXlsxReader::shortBarcodesWarnedWithTheirLine() {
    QFETCH(QByteArray, rows);
    QFETCH(QString, warned);
    TestWorkbook workbook = oneSheet(rows);
    workbook.numberFormats = R"(<numFmt numFmtId="164" formatCode="0000000000000"/>)";
    // Style 1 maps to format 164, which only the third case uses.
    workbook.styleFormats = {0, 164};
    QByteArray bytes = workbook.zipped();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // A stock-take file opened from a buffer; rows are read until the status is no longer Row.
    BatchFile file(BatchKind::StockTake);
    QVERIFY(file.open(buffer));
    QStringList lines;
    QStringList barcodes;
    CheckedRow row;
    while (file.next(&row) == RowSource::Status::Row) {
        barcodes.append(row.goods.barcode);
        // Every problem in these cases must be a short-barcode warning, and its line is collected
        // in order.
        for (const Problem &problem : std::as_const(row.problems)) {
            QCOMPARE(problem.kind, Problem::Kind::ShortBarcodeNumber);
            QCOMPARE(problem.severity, Problem::Severity::Warning);
            lines.append(QString::number(problem.line));
        }
    }
    QCOMPARE(lines.join(u',') + QStringLiteral(" / ") + barcodes.join(u','), warned);
}

void TestXlsxReader::problemWordsNameTheCure() {
    // problemText prefixes the line and quotes the formula as given.
    const QString formula =
        problemText(Problem(Problem::Kind::FormulaWithoutValue, 4, Column::Quantity, u"=C9*2"_qs));
    QVERIFY2(formula.startsWith(QStringLiteral("第 4 行：数量是公式（=C9*2）")),
             qPrintable(formula));
    QVERIFY(formula.contains(QStringLiteral("重新计算后保存")));
    const QString zero = problemText(Problem(Problem::Kind::ShortBarcodeNumber, 3, Column::Barcode,
                                             u"123456789012"_qs, {}, Problem::Severity::Warning));
    QVERIFY2(zero.startsWith(QStringLiteral("第 3 行：[警告] 条码 123456789012 是 12 位的数字")),
             qPrintable(zero));
    QVERIFY(zero.contains(QStringLiteral("0123456789012")));
    // With no line, the text starts with the message, and the extra list names the sheets that do
    // exist.
    const QString sheets = problemText(Problem(Problem::Kind::SheetNotFound, 0, std::nullopt,
                                               u"三月"_qs, {u"一月"_qs, u"二月"_qs}));
    QCOMPARE(sheets, QStringLiteral("工作簿里没有名为“三月”的工作表；有的是：“一月”、“二月”"));
    // 268435456 bytes, that is 256 × 1024 × 1024, is shown as 256 MB.
    const QString bomb = problemText(Problem(Problem::Kind::WorkbookTooLarge, 0, std::nullopt, {},
                                             {u"bytes"_qs, QString::number(256 * 1024 * 1024)}));
    QVERIFY2(bomb.startsWith(QStringLiteral("工作簿解压后超过 256 MB")), qPrintable(bomb));
}

QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
