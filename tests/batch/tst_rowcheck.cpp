/*
 * Tests row checking for stock-in and stock-take batches with data-driven Qt tests. A header is
 * mapped with ColumnMap::fromHeader, and the map's cellsOf splits a row's fields into cells.
 * checkRow turns those cells into a CheckedRow holding goods and problems, and requestBody renders
 * a valid row's goods as the JSON body. Each row's problems are compared as one joined string, so
 * their order and severity are part of what is checked. Column mapping, locale-dependent price
 * reading and the expected check digits of EAN-13, EAN-8 and UPC-A codes are tested on their own,
 * all without a GUI.
 */
#include "batch/columns.h"
#include "batch/rowcheck.h"
#include "batch/sendplan.h"
#include "batch/words.h"

#include <QTest>

using namespace veltaro::batch;

namespace {

// Chinese locale, under which a comma groups thousands and a point marks decimals: "1,234.50"
// reads as 1234.5, while "12,5" is refused with a hint.
const QLocale kChina(QLocale::Chinese, QLocale::China);
// The full stock-in header, in the order the row lambda in stockInRows_data fills its fields. In
// the expected bodies these become barcode, name, goods_no, guige, costprice, price, price2 and
// amount.
const QStringList kStockInHeader{QStringLiteral("条码"),   QStringLiteral("名称"),
                                 QStringLiteral("货号"),   QStringLiteral("规格"),
                                 QStringLiteral("进价"),   QStringLiteral("零售价"),
                                 QStringLiteral("会员价"), QStringLiteral("数量")};

// "E:" or "W:" and the message of each problem, joined by "; ".
QString problemsOf(const CheckedRow &row) {
    QStringList texts;
    // Problems are listed in the order checkRow produced them, so each test row also fixes that
    // order.
    for (const Problem &problem : row.problems)
        texts.append((problem.severity == Problem::Severity::Error ? QStringLiteral("E:")
                                                                   : QStringLiteral("W:")) +
                     problemMessage(problem));
    return texts.join(QStringLiteral("; "));
}

} // namespace

class TestRowCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stockInRows_data();
    void stockInRows();
    void stockTakeRows_data();
    void stockTakeRows();
    void columns_data();
    void columns();
    void pricesFollowTheRegionalSettings();
    void checkDigits_data();
    void checkDigits();
};

void TestRowCheck::stockInRows_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("problems");
    QTest::addColumn<QString>("body"); // when valid (warnings allowed)

    // Builds a full eight-field row with a fixed name, goods number and spec, so each case varies
    // only the barcode, the prices and the quantity.
    const auto row = [](const QString &barcode, const QString &cost, const QString &price,
                        const QString &price2, const QString &amount) {
        return QStringList{barcode,
                           QStringLiteral("矿泉水"),
                           QStringLiteral("A-1"),
                           QStringLiteral("550ml"),
                           cost,
                           price,
                           price2,
                           amount};
    };
    // Expects the spaces around the barcode to go, "1,234.50" to be sent as "1234.5" and the empty
    // member price to be sent as "0".
    QTest::newRow("whole row")
        << row(QStringLiteral(" 6901234567892 "), QStringLiteral("1.2"), QStringLiteral("1,234.50"),
               QString(), QStringLiteral("24"))
        << QString()
        << QStringLiteral(R"({"shopid":"100001","fendian":"0","barcode":"6901234567892",)"
                          R"("name":"矿泉水","goods_no":"A-1","costprice":"1.2",)"
                          R"("price":"1234.5","price2":"0","amount":"24","guige":"550ml"})");
    // Only one field is given, and cellsOf leaves the other columns empty. That yields just a name
    // warning and an empty-quantity error; empty prices raise no problem.
    QTest::newRow("missing cells are empty")
        << QStringList{QStringLiteral("X1")}
        << QStringLiteral("W:名称为空：新商品入库后没有名称; E:数量为空") << QString();
    // What a Chinese input method types: full-width digits and point; the name keeps its own.
    QTest::newRow("full-width digits")
        << QStringList{QStringLiteral("６９０１２３４５６７８９２"),
                       QStringLiteral("矿泉水２４"),
                       {},
                       {},
                       QStringLiteral("１．２"),
                       QStringLiteral("２"),
                       {},
                       QStringLiteral("２４")}
        << QString()
        << QStringLiteral(R"({"shopid":"100001","fendian":"0","barcode":"6901234567892",)"
                          R"("name":"矿泉水２４","costprice":"1.2","price":"2","price2":"0",)"
                          R"("amount":"24"})");
    // The upper bound 999999 is accepted, both written plainly and as "999,999.00". One cent as a
    // member price is kept as "0.01".
    QTest::newRow("price at the top")
        << row(QStringLiteral("X1"), QStringLiteral("999999"), QStringLiteral("999,999.00"),
               QStringLiteral("0.01"), QStringLiteral("1"))
        << QString()
        << QStringLiteral(R"({"shopid":"100001","fendian":"0","barcode":"X1",)"
                          R"("name":"矿泉水","goods_no":"A-1","costprice":"999999",)"
                          R"("price":"999999","price2":"0.01","amount":"1","guige":"550ml"})");
    // The price fields would clamp these; a file row is refused instead.
    QTest::newRow("price refusals")
        << row(QStringLiteral("X1"), QStringLiteral("-1"), QStringLiteral("999999.01"),
               QStringLiteral("1.005"), QStringLiteral("1"))
        << QStringLiteral("E:进价小于 0; E:零售价大于 999999; E:会员价超过两位小数") << QString();
    // Under the Chinese locale "12,5" is reported as a decimal comma, with the point form
    // suggested. "1,23,456" and "12,34.5" have commas not followed by groups of three digits, so
    // both are reported as misplaced grouping.
    QTest::newRow("decimal comma where the comma groups thousands")
        << row(QStringLiteral("X1"), QStringLiteral("12,5"), QStringLiteral("1,23,456"),
               QStringLiteral("12,34.5"), QStringLiteral("1"))
        << QStringLiteral(
               "E:进价写成了“12,5”：用小数点，写成 12.5; E:零售价的千位分隔符位置不对：1,23,456; "
               "E:会员价的千位分隔符位置不对：12,34.5")
        << QString();
    // Text after the digits makes the whole cost unreadable; the cell is not read up to the unit.
    QTest::newRow("unreadable price") << row(QStringLiteral("X1"), QStringLiteral("12元"),
                                             QString(), QString(), QStringLiteral("1"))
                                      << QStringLiteral("E:进价不是数字：12元") << QString();
    // A barcode of only spaces counts as empty once trimmed.
    QTest::newRow("empty barcode") << row(QStringLiteral("  "), {}, {}, {}, QStringLiteral("1"))
                                   << QStringLiteral("E:条码为空") << QString();
    // 31 characters is one over the 30-character barcode limit. The message gives both the limit
    // and the actual count.
    QTest::newRow("barcode over the limit")
        << row(QString(31, u'1'), {}, {}, {}, QStringLiteral("1"))
        << QStringLiteral("E:条码超过 30 个字符（有 31 个）") << QString();
    // Unlike in prices, a comma in a quantity fails the character check instead of being read as a
    // separator.
    QTest::newRow("quantity characters")
        << row(QStringLiteral("X1"), {}, {}, {}, QStringLiteral("1,5"))
        << QStringLiteral("E:数量只能含数字和小数点") << QString();
    // Nine digits exceed the eight-character quantity limit, which is measured on the text and not
    // on the value.
    QTest::newRow("quantity over the limit")
        << row(QStringLiteral("X1"), {}, {}, {}, QStringLiteral("123456789"))
        << QStringLiteral("E:数量超过 8 个字符（有 9 个）") << QString();
    // A quantity that is no number would reach the service as text it cannot book.
    QTest::newRow("quantity with two points")
        << row(QStringLiteral("X1"), {}, {}, {}, QStringLiteral("1.2.3"))
        << QStringLiteral("E:数量不是一个数") << QString();
    // A lone point passes the character check but is no number, so it gets the same error as
    // "1.2.3".
    QTest::newRow("quantity a lone point")
        << row(QStringLiteral("X1"), {}, {}, {}, QStringLiteral("."))
        << QStringLiteral("E:数量不是一个数") << QString();
    // An empty quantity is the only problem; the empty price cells of this row raise none.
    QTest::newRow("quantity empty") << row(QStringLiteral("X1"), {}, {}, {}, QString())
                                    << QStringLiteral("E:数量为空") << QString();
    // A spreadsheet that took the barcode column as numbers wrote these.
    QTest::newRow("barcode in scientific notation")
        << row(QStringLiteral("6.90123E+12"), {}, {}, {}, QStringLiteral("1"))
        << QStringLiteral("E:条码被电子表格当成了数字（6.90123E+12）：在电子表格里把条码列设为"
                          "“文本”格式，重新输入条码后再另存为 CSV")
        << QString();
    // Digits ending in ".0" are taken as a number a spreadsheet wrote, and get the same advice as
    // the exponent form.
    QTest::newRow("barcode with a trailing .0")
        << row(QStringLiteral("6901234567892.0"), {}, {}, {}, QStringLiteral("1"))
        << QStringLiteral("E:条码被电子表格当成了数字（6901234567892.0）：在电子表格里把条码列设为"
                          "“文本”格式，重新输入条码后再另存为 CSV")
        << QString();
    // Letters around the point keep this barcode as text, so it is sent unchanged; only the digit
    // forms in the two rows above are refused.
    QTest::newRow("barcode text with a point and letters")
        << row(QStringLiteral("AB.0E"), {}, {}, {}, QStringLiteral("1")) << QString()
        << QStringLiteral(R"({"shopid":"100001","fendian":"0","barcode":"AB.0E",)"
                          R"("name":"矿泉水","goods_no":"A-1","costprice":"0",)"
                          R"("price":"0","price2":"0","amount":"1","guige":"550ml"})");
    // Only the first and last fields are given, so both warnings appear, check digit first.
    // Warnings alone keep the row sendable. The body leaves out the empty name, goods number and
    // spec, while the prices default to "0".
    QTest::newRow("wrong check digit warns")
        << QStringList{QStringLiteral("6901234567891"), {}, {}, {}, {}, {}, {}, QStringLiteral("2")}
        << QStringLiteral("W:条码的校验位不对：最后一位应是 2，条码可能输错了; "
                          "W:名称为空：新商品入库后没有名称")
        << QStringLiteral(R"({"shopid":"100001","fendian":"0","barcode":"6901234567891",)"
                          R"("costprice":"0","price":"0","price2":"0","amount":"2"})");
    // A newline in the name and a control character in the goods number are both errors, each
    // reported against its own column.
    QTest::newRow("line break and control character")
        << QStringList{QStringLiteral("X1"),
                       QStringLiteral("a\nb"),
                       QStringLiteral("A\x01"),
                       {},
                       {},
                       {},
                       {},
                       QStringLiteral("1")}
        << QStringLiteral("E:名称含有换行; E:货号含有控制字符") << QString();
    // Each text field is one over its limit: name 51 of 50, goods number 31 of 30, spec 16 of 15.
    QTest::newRow("text limits") << QStringList{QStringLiteral("X1"),
                                                QString(51, u'名'),
                                                QString(31, u'a'),
                                                QString(16, u's'),
                                                {},
                                                {},
                                                {},
                                                QStringLiteral("1")}
                                 << QStringLiteral("E:名称超过 50 个字符（有 51 个）; "
                                                   "E:货号超过 30 个字符（有 31 个）; "
                                                   "E:规格超过 15 个字符（有 16 个）")
                                 << QString();
}

void TestRowCheck::stockInRows() {
    QFETCH(QStringList, fields);
    QFETCH(QString, problems);
    QFETCH(QString, body);
    // The header is the fixed eight-column one, so mapping must succeed for every case.
    const auto columns = ColumnMap::fromHeader(BatchKind::StockIn, kStockInHeader);
    QVERIFY(columns);
    const CheckedRow row = checkRow(BatchKind::StockIn, 7, columns->cellsOf(fields), kChina);
    QCOMPARE(row.line, 7);
    QCOMPARE(problemsOf(row), problems);
    // isValid(false) must be true exactly when the case gives a body, that is when there are no
    // errors. isValid(true) also fails on warnings, so it must match an empty problem list.
    QCOMPARE(row.isValid(false), !body.isEmpty());
    QCOMPARE(row.isValid(true), row.problems.isEmpty());
    if (!body.isEmpty())
        QCOMPARE(requestBody(BatchKind::StockIn, QStringLiteral("100001"), row.goods), body);
}

void TestRowCheck::stockTakeRows_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("problems");
    QTest::addColumn<QString>("body");
    // The header puts quantity before barcode, so the first field is the count. The tab and space
    // around "A-1" are trimmed, and a stock-take body wraps the goods in a rows array.
    QTest::newRow("count") << QStringList{QStringLiteral("12"), QStringLiteral("\tA-1 ")}
                           << QString()
                           << QStringLiteral(R"({"shopid":"100001","fendian":"0","rows":)"
                                             R"([{"barcode":"A-1","amount":"12"}]})");
    QTest::newRow("empty count") << QStringList{QString(), QStringLiteral("A-1")}
                                 << QStringLiteral("E:数量为空") << QString();
    // A minus sign fails the quantity's character rule, so a negative count gets that message
    // rather than a range error.
    QTest::newRow("negative count") << QStringList{QStringLiteral("-3"), QStringLiteral("A-1")}
                                    << QStringLiteral("E:数量只能含数字和小数点") << QString();
}

void TestRowCheck::stockTakeRows() {
    QFETCH(QStringList, fields);
    QFETCH(QString, problems);
    QFETCH(QString, body);
    const auto columns = ColumnMap::fromHeader(
        BatchKind::StockTake, {QStringLiteral("盘点数量"), QStringLiteral("Barcode")});
    // Prints the mapping problem if the two-column header is refused.
    QVERIFY2(columns, qPrintable(columns ? QString() : problemMessage(columns.error())));
    const CheckedRow row = checkRow(BatchKind::StockTake, 2, columns->cellsOf(fields), kChina);
    QCOMPARE(problemsOf(row), problems);
    QCOMPARE(row.isValid(false), !body.isEmpty());
    if (!body.isEmpty())
        QCOMPARE(requestBody(BatchKind::StockTake, QStringLiteral("100001"), row.goods), body);
}

void TestRowCheck::columns_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QString>("expected"); // barcode and quantity positions, ignored; or problem

    // The kind goes through the data table as an int and is cast back to BatchKind in columns().
    const int in = int(BatchKind::StockIn);
    const int take = int(BatchKind::StockTake);
    // Names match regardless of case and surrounding spaces. Quantity at 0 and BARCODE at 1 give
    // "1 0 ", and Member_Price is a known column, so nothing is listed as ignored.
    QTest::newRow("English, any order, any case")
        << in
        << QStringList{QStringLiteral("Quantity"), QStringLiteral(" BARCODE "),
                       QStringLiteral("Member_Price")}
        << QStringLiteral("1 0 ");
    QTest::newRow("Chinese synonyms")
        << in
        << QStringList{QStringLiteral("商品名称"), QStringLiteral("入库数量"),
                       QStringLiteral("条码")}
        << QStringLiteral("2 1 ");
    // Unknown columns do not stop the mapping; they are listed in header order after the two
    // positions.
    QTest::newRow("unknown columns listed")
        << in
        << QStringList{QStringLiteral("条码"), QStringLiteral("备注"), QStringLiteral("名称"),
                       QStringLiteral("产地"), QStringLiteral("数量")}
        << QStringLiteral("0 4 备注,产地");
    QTest::newRow("stock-in needs a barcode")
        << in << QStringList{QStringLiteral("名称"), QStringLiteral("数量")}
        << QStringLiteral("缺少必需的列：“条码”（商品条码/barcode）");
    QTest::newRow("the stock window's own labels")
        << in
        << QStringList{QStringLiteral("商品条码"), QStringLiteral("商品名称"),
                       QStringLiteral("入库数量")}
        << QStringLiteral("0 2 ");
    // A header with the columns of a results file is refused as a whole.
    QTest::newRow("a results file")
        << in << QStringList{QStringLiteral("行号"), QStringLiteral("条码"), QStringLiteral("名称"),
                             QStringLiteral("数量"), QStringLiteral("结果"), QStringLiteral("说明")}
        << QStringLiteral(
               "这是 veltaro-batch 的结果文件，不是要发送的文件：发送它会把其中的行再入账"
               "一次。请发送原来的文件");
    QTest::newRow("stock-in needs a quantity")
        << in << QStringList{QStringLiteral("条码"), QStringLiteral("名称")}
        << QStringLiteral("缺少必需的列：“数量”（入库数量/quantity）");
    // Shared by the two rows below: a header with barcode and quantity but no name or price
    // column, even with an extra note column, is refused with this message.
    const QString countForStockIn = QStringLiteral(
        "这像是盘点文件（只有条码和数量，没有名称和价格）：用它入库会把盘点数量当成进货，"
        "名称为空、价格为 0。盘点请用 veltaro-batch stock-take；入库文件还要有名称或价格列");
    QTest::newRow("a scanner's count export for stock-in")
        << in << QStringList{QStringLiteral("条码"), QStringLiteral("数量")} << countForStockIn;
    QTest::newRow("a count with a note for stock-in")
        << in
        << QStringList{QStringLiteral("条码"), QStringLiteral("盘点数量"), QStringLiteral("备注")}
        << countForStockIn;
    // Either a name column or a price column is enough to pass the count-file check.
    QTest::newRow("stock-in with a name only")
        << in << QStringList{QStringLiteral("条码"), QStringLiteral("名称"), QStringLiteral("数量")}
        << QStringLiteral("0 2 ");
    QTest::newRow("stock-in with a price only")
        << in << QStringList{QStringLiteral("条码"), QStringLiteral("进价"), QStringLiteral("数量")}
        << QStringLiteral("0 2 ");
    QTest::newRow("stock-take needs both")
        << take << QStringList{QStringLiteral("条码")}
        << QStringLiteral("缺少必需的列：“盘点数量”（数量/quantity）");
    // Stock-take refuses a header that carries stock-in price columns. The next row shows it also
    // refuses one whose quantity column uses the stock-in quantity name.
    QTest::newRow("the stock-in template for stock-take")
        << take
        << QStringList{QStringLiteral("条码"),   QStringLiteral("名称"), QStringLiteral("货号"),
                       QStringLiteral("规格"),   QStringLiteral("进价"), QStringLiteral("零售价"),
                       QStringLiteral("会员价"), QStringLiteral("数量")}
        << QStringLiteral(
               "这像是入库文件（有“进价”、“零售价”、“会员价”列）：用它盘点会把进货数量"
               "当成盘点数量。入库请用 veltaro-batch stock-in；盘点文件只要条码和盘点数量"
               "两列");
    QTest::newRow("a delivery's quantity for stock-take")
        << take << QStringList{QStringLiteral("条码"), QStringLiteral("入库数量")}
        << QStringLiteral("这像是入库文件（有“入库数量”列）：用它盘点会把进货数量当成盘点数量。"
                          "入库请用 veltaro-batch stock-in；盘点文件只要条码和盘点数量两列");
    // Stock-take does not use a name column, so the header is accepted with the name listed as
    // ignored.
    QTest::newRow("a count with names for stock-take")
        << take
        << QStringList{QStringLiteral("条码"), QStringLiteral("商品名称"),
                       QStringLiteral("盘点数量")}
        << QStringLiteral("0 2 商品名称");
    // Two headers that map to the quantity column are refused. The message counts columns from 1,
    // while the successful positions above count from 0.
    QTest::newRow("same column twice")
        << in
        << QStringList{QStringLiteral("数量"), QStringLiteral("条码"), QStringLiteral("名称"),
                       QStringLiteral("quantity")}
        << QStringLiteral("第 1 列和第 4 列都是“数量”列");
}

void TestRowCheck::columns() {
    QFETCH(int, kind);
    QFETCH(QStringList, header);
    QFETCH(QString, expected);
    // A successful map is rendered as barcode position, quantity position and ignored names; a
    // refused one as its problem message. Both outcomes can then be compared against one string.
    const auto map = ColumnMap::fromHeader(BatchKind(kind), header);
    const QString actual = map ? QStringLiteral("%1 %2 %3")
                                     .arg(map->position(Column::Barcode))
                                     .arg(map->position(Column::Quantity))
                                     .arg(map->ignored().join(u','))
                               : problemMessage(map.error());
    QCOMPARE(actual, expected);
}

void TestRowCheck::pricesFollowTheRegionalSettings() {
    const auto columns = ColumnMap::fromHeader(
        BatchKind::StockIn,
        {QStringLiteral("barcode"), QStringLiteral("price"), QStringLiteral("quantity")});
    QVERIFY(columns);
    const QLocale germany(QLocale::German, QLocale::Germany);
    const CheckedRow row = checkRow(
        BatchKind::StockIn, 2,
        columns->cellsOf({QStringLiteral("X1"), QStringLiteral("1.234,5"), QStringLiteral("1")}),
        germany);
    QCOMPARE(row.goods.price, 1234.5);
    QVERIFY(row.isValid(false));
    const CheckedRow decimalComma = checkRow(
        BatchKind::StockIn, 2,
        columns->cellsOf({QStringLiteral("X1"), QStringLiteral("12,5"), QStringLiteral("1")}),
        germany);
    QCOMPARE(decimalComma.goods.price, 12.5);
}

// The digit each code should end in; -1 where there is no check digit to know.
void TestRowCheck::checkDigits_data() {
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<int>("digit");
    // EAN-13 weights the first twelve digits 1,3,1,… from the left. For 690123456789 that is 26 +
    // 3×34 = 128, and 10 − 8 gives 2. Each wrong code expects the same digit as its right one,
    // because the digit is computed from the leading digits.
    QTest::newRow("EAN-13 right") << QStringLiteral("6901234567892") << 2;
    QTest::newRow("EAN-13 wrong") << QStringLiteral("6901234567893") << 2;
    // EAN-8 weights the first seven digits 3,1,3,…: 9,6,3,8,5,0,7 give 27+6+9+8+15+0+21 = 86, so
    // 4.
    QTest::newRow("EAN-8 right") << QStringLiteral("96385074") << 4;
    QTest::newRow("EAN-8 wrong") << QStringLiteral("96385075") << 4;
    // UPC-A weights the first eleven digits 3,1,3,…: 03600029145 sums to 58, so 2.
    QTest::newRow("UPC-A right") << QStringLiteral("036000291452") << 2;
    QTest::newRow("UPC-A wrong") << QStringLiteral("036000291453") << 2;
    // Neither a five-digit code nor a code with a letter has a known check digit, so
    // expectedCheckDigit yields no value.
    QTest::newRow("other length") << QStringLiteral("12345") << -1;
    QTest::newRow("not all digits") << QStringLiteral("690123456789X") << -1;
}

void TestRowCheck::checkDigits() {
    QFETCH(QString, barcode);
    // QTEST compares against the "digit" column; value_or(-1) maps an empty result onto the -1
    // used in the table.
    QTEST(expectedCheckDigit(barcode).value_or(-1), "digit");
}

QTEST_GUILESS_MAIN(TestRowCheck)
#include "tst_rowcheck.moc"
