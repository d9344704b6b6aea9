// The lines asked about before a send: each kind of flag on the line it is on, none on a line
// that will not be sent, and words that name the line, the cure and what would be booked.
#include "sheets/flaggedlines.h"
#include "sheets/sheetwords.h"

#include <QTest>

using namespace veltaro;
using namespace veltaro::sheets;
using Flag = FlaggedLine::Flag;

// Lets the QTest data columns and QFETCH below hold these three types.
Q_DECLARE_METATYPE(veltaro::batch::BatchKind)
Q_DECLARE_METATYPE(veltaro::sheets::SheetLine)
Q_DECLARE_METATYPE(veltaro::sheets::FlaggedLine)

namespace {

// One fixed locale is handed to every flaggedLines call, so the results are compared under the
// same locale whatever the machine's default is.
const QLocale kChina(QLocale::Chinese, QLocale::China);
// Neither barcode draws a check-digit flag in any expectation. kOtherGood is also the one key of
// the others hash in flags(), so it draws InOtherSheet, but only on a stock-take sheet.
const QString kGood = QStringLiteral("6901234567892");
const QString kOtherGood = QStringLiteral("6920000000012");

// Fills only barcode, name, quantity, retail price and lookup. Every other SheetLine field, such
// as outcome or typed, keeps its default unless a case sets it afterwards. Because lookup defaults
// to Found, a line counts as looked up unless the case says otherwise.
SheetLine line(const QString &barcode, const QString &name, const QString &quantity,
               const QString &price, Lookup lookup = Lookup::Found) {
    SheetLine made;
    made.barcode = barcode;
    made.name = name;
    made.quantity = quantity;
    made.retailPrice = price;
    made.lookup = lookup;
    return made;
}

// "line flag context" of each, for a failure's message.
QStringList described(const QList<FlaggedLine> &flagged) {
    QStringList texts;
    for (const FlaggedLine &one : flagged)
        texts.append(QStringLiteral("%1 %2 %3 %4")
                         .arg(one.line)
                         .arg(int(one.flag))
                         .arg(one.barcode, one.context.join(u',')));
    return texts;
}

} // namespace

// Checks which flags flaggedLines raises on a line, then the exact words of flaggedLineText and
// bookedAsText.
class TestFlaggedLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flags_data();
    void flags();
    void wordsNameLineCureAndBooking();
};

void TestFlaggedLines::flags_data() {
    QTest::addColumn<BatchKind>("kind");
    QTest::addColumn<SheetLine>("flagged"); // the second line, after a line with nothing to ask
    QTest::addColumn<QList<FlaggedLine>>("expected");

    const auto in = BatchKind::StockIn;
    const auto take = BatchKind::StockTake;
    const auto flags = [](const QString &barcode, std::initializer_list<Flag> kinds,
                          const QStringList &context = {}) {
        QList<FlaggedLine> list;
        for (const Flag kind : kinds)
            list.append({2, kind, barcode,
                         kind == Flag::WrongCheckDigit || kind == Flag::InOtherSheet
                             ? context
                             : QStringList()});
        return list;
    };
    // kOtherGood on a stock-in line: being in the others hash raises nothing here.
    const SheetLine clean =
        line(kOtherGood, QStringLiteral("茶"), QStringLiteral("2"), QStringLiteral("3.50"));
    QTest::newRow("nothing to ask") << in << clean << QList<FlaggedLine>();
    // Booked once as 13 units of a new article.
    const QString typo = QStringLiteral("6901234567893");
    // The typo differs from kGood only in its last digit. The expected context "2" is the digit
    // the check-digit flag says it should end in.
    QTest::newRow("wrong check digit")
        << in << line(typo, QStringLiteral("可乐"), QStringLiteral("13"), QStringLiteral("3"))
        << flags(typo, {Flag::WrongCheckDigit}, {QStringLiteral("2")});
    // A name and price typed for an unknown barcode leave only the unknown-barcode flag. When both
    // are empty, NoName and NoRetailPrice follow it, in that order.
    QTest::newRow("unknown barcode, name and price typed")
        << in
        << line(kGood, QStringLiteral("新品"), QStringLiteral("1"), QStringLiteral("9"),
                Lookup::Unknown)
        << flags(kGood, {Flag::UnknownBarcode});
    // Booked once with price 0 and no name.
    QTest::newRow("unknown barcode, nothing typed")
        << in << line(kGood, {}, QStringLiteral("1"), {}, Lookup::Unknown)
        << flags(kGood, {Flag::UnknownBarcode, Flag::NoName, Flag::NoRetailPrice});
    // What the search would fill is not asked twice.
    QTest::newRow("not searched yet")
        << in << line(kGood, {}, QStringLiteral("1"), {}, Lookup::NotAsked)
        << flags(kGood, {Flag::WaitingForLookup});
    // A failed lookup is treated as still waiting, and the empty name and price are not flagged on
    // top of it.
    QTest::newRow("search failed, tried again")
        << in << line(kGood, {}, QStringLiteral("1"), {}, Lookup::Failed)
        << flags(kGood, {Flag::WaitingForLookup});
    // Even with the lookup failed, a line whose name was typed by hand (typed set to TypedName)
    // with a price of 3 raises nothing.
    SheetLine typedName = line(kGood, QStringLiteral("可乐"), QStringLiteral("1"),
                               QStringLiteral("3"), Lookup::Failed);
    typedName.typed = TypedName;
    QTest::newRow("search failed, name typed") << in << typedName << QList<FlaggedLine>();
    // A name of blanks alone counts as no name.
    QTest::newRow("no name") << in
                             << line(kGood, QStringLiteral("  "), QStringLiteral("1"),
                                     QStringLiteral("3"))
                             << flags(kGood, {Flag::NoName});
    // The price is judged by its value, so "0.00" counts as no price.
    QTest::newRow("retail price 0")
        << in << line(kGood, QStringLiteral("可乐"), QStringLiteral("1"), QStringLiteral("0.00"))
        << flags(kGood, {Flag::NoRetailPrice});
    // Edited to 0: booked as 0.
    QTest::newRow("quantity 0") << in
                                << line(kGood, QStringLiteral("可乐"), QStringLiteral("0"),
                                        QStringLiteral("3"))
                                << flags(kGood, {Flag::ZeroQuantity});
    // "0.00" is zero just as "0" is.
    QTest::newRow("quantity 0.00")
        << in << line(kGood, QStringLiteral("可乐"), QStringLiteral("0.00"), QStringLiteral("3"))
        << flags(kGood, {Flag::ZeroQuantity});
    // This line would raise several flags: bad check digit, unknown barcode, no name, no price and
    // zero quantity. It raises none because its outcome says it was acknowledged before.
    SheetLine acknowledged = line(typo, {}, QStringLiteral("0"), {}, Lookup::Unknown);
    acknowledged.outcome = batch::Outcome::AcknowledgedBefore;
    QTest::newRow("acknowledged: not sent again") << in << acknowledged << QList<FlaggedLine>();
    SheetLine unknown =
        line(typo, QStringLiteral("可乐"), QStringLiteral("1"), QStringLiteral("3"));
    // An Unknown outcome does not exempt the line: it is flagged as if it had never been sent.
    unknown.outcome = batch::Outcome::Unknown;
    QTest::newRow("unknown outcome: may go again")
        << in << unknown << flags(typo, {Flag::WrongCheckDigit}, {QStringLiteral("2")});

    // A count of 0 is a count; a count has no name or price of its own.
    QTest::newRow("stock-take, 0 counted")
        << take << line(kGood, {}, QStringLiteral("0"), {}) << QList<FlaggedLine>();
    // A stock-take line is not flagged for the name and price it lacks, only for the barcode.
    QTest::newRow("stock-take, unknown barcode")
        << take << line(kGood, {}, QStringLiteral("4"), {}, Lookup::Unknown)
        << flags(kGood, {Flag::UnknownBarcode});
    QTest::newRow("stock-take, not searched yet")
        << take << line(kGood, {}, QStringLiteral("4"), {}, Lookup::NotAsked)
        << flags(kGood, {Flag::WaitingForLookup});
    // The context is the OtherCount the flags() hash holds for kOtherGood: the other sheet's
    // title, then its count.
    QTest::newRow("stock-take, counted in another sheet")
        << take << line(kOtherGood, {}, QStringLiteral("4"), {})
        << flags(kOtherGood, {Flag::InOtherSheet}, {QStringLiteral("后仓"), QStringLiteral("12")});
}

// Each case's line is placed second, behind a line that raises nothing, so the line numbers
// reported are checked as counted from 1.
void TestFlaggedLines::flags() {
    QFETCH(BatchKind, kind);
    QFETCH(SheetLine, flagged);
    QFETCH(QList<FlaggedLine>, expected);
    const SheetLine first = line(QStringLiteral("6920000000029"), QStringLiteral("茶"),
                                 QStringLiteral("1"), QStringLiteral("3.50"));
    // Also counted in another sheet: only a stock-take sheet's line is pointed at.
    const QHash<QString, OtherCount> others{
        {kOtherGood, {QStringLiteral("后仓"), QStringLiteral("12")}}};
    const QList<FlaggedLine> found = flaggedLines(kind, {first, flagged}, others, kChina);
    // The lists are compared as described text, so a failure prints each flag's line, kind,
    // barcode and context.
    QCOMPARE(described(found), described(expected));
}

void TestFlaggedLines::wordsNameLineCureAndBooking() {
    // The first line (unknown typo barcode, nothing typed, 13 units) raises four flags. The second
    // raises only ZeroQuantity.
    const QList<SheetLine> lines{
        line(QStringLiteral("6901234567893"), {}, QStringLiteral("13"), {}, Lookup::Unknown),
        line(kGood, QStringLiteral("可乐"), QStringLiteral("0"), QStringLiteral("3.50"))};
    // With an empty others hash, InOtherSheet cannot arise.
    const QList<FlaggedLine> flagged = flaggedLines(BatchKind::StockIn, lines, {}, kChina);
    QStringList texts;
    for (const FlaggedLine &one : flagged)
        texts.append(flaggedLineText(BatchKind::StockIn, one));
    // The texts come in flag order: by line, then check digit, unknown barcode, no name, no price.
    // Each opens with the line number and barcode and ends, after the colon, with what to do.
    QCOMPARE(texts,
             QStringList({QStringLiteral("第 1 行：条码 6901234567893 的校验位不对，最后一位应是 "
                                         "2，条码可能输错了：请对着商品重新扫描，改好条码或删掉"
                                         "这一行"),
                          QStringLiteral("第 1 行：商品库里没有条码 6901234567893，入库会建一个新"
                                         "商品：请核对条码，填好商品名称和零售价"),
                          QStringLiteral("第 1 行：条码 6901234567893 没有商品名称：请在“商品名称”"
                                         "一栏填上"),
                          QStringLiteral("第 1 行：条码 6901234567893 没有零售价，会按 0 元入库："
                                         "请在“零售价”一栏填上"),
                          QStringLiteral("第 2 行：条码 6901234567892 的数量是 0，什么也不会入库："
                                         "请改好数量或删掉这一行")}));
    // Each line once, with what it books.
    QCOMPARE(
        bookedAsText(BatchKind::StockIn, lines, flagged),
        QStringList({QStringLiteral("第 1 行：条码 6901234567893 入库 13 件，没有名称，零售价 "
                                    "0 元"),
                     QStringLiteral("第 2 行：条码 6901234567892 入库 0 件，名称“可乐”，零售价 "
                                    "3.50 元")}));

    const FlaggedLine counted{
        3, Flag::InOtherSheet, kGood, {QStringLiteral("后仓"), QStringLiteral("12")}};
    // The context's two entries appear as the other sheet's title in quotes and its count in
    // parentheses.
    QCOMPARE(flaggedLineText(BatchKind::StockTake, counted),
             QStringLiteral("第 3 行：条码 6901234567892 也在盘点单‘后仓’里（12）：服务只记最后"
                            "发送的数量。两处的数量要相加，请用“合并盘点单”"));
    QCOMPARE(bookedAsText(BatchKind::StockTake,
                          {line(kOtherGood, {}, QStringLiteral("1"), {}),
                           line(QStringLiteral("A"), {}, QStringLiteral("1"), {}),
                           line(kGood, {}, QStringLiteral("7"), {})},
                          {counted}),
             QStringList{QStringLiteral("第 3 行：条码 6901234567892 的库存记为 7")});
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestFlaggedLines)
#include "tst_flaggedlines.moc"
