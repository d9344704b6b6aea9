// Reading a scan with its quantity, and telling a scanner's burst in a quantity cell from a
// person typing a quantity.
#include "sheets/scaninput.h"

#include <QTest>

using namespace veltaro::sheets;
using Kind = veltaro::batch::Problem::Kind;
using veltaro::batch::Column;

// Lets the Kind and Column data columns be declared and fetched.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Column)

namespace {

// Keys `step` ms apart from `start`.
QList<qint64> evenly(qsizetype keys, qint64 start, qint64 step) {
    QList<qint64> times;
    // For example, evenly(3, 1000, 30) gives 1000, 1030, 1060.
    for (qsizetype i = 0; i < keys; ++i)
        times.append(start + i * step);
    return times;
}

} // namespace

// Covers parseScan on text that is taken and text that is refused, and ScanDetector on timed key
// sequences.
class TestScanInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseScanTaken_data();
    void parseScanTaken();
    void parseScanRefused_data();
    void parseScanRefused();
    void detector_data();
    void detector();
    void detectorReset();
    void detectorOnPaceAlone();
};

// The quantity is an empty QString when the text has no star.
void TestScanInput::parseScanTaken_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("barcode");

    const QString cola = QStringLiteral("6901234567892");
    QTest::newRow("barcode alone") << cola << QString() << cola;
    QTest::newRow("quantity first") << QStringLiteral("12*6901234567892") << "12" << cola;
    // Full-width digits and star come out as ASCII.
    QTest::newRow("full width") << QStringLiteral("１２＊６９０１２３４５６７８９２") << "12"
                                << cola;
    // Spaces, tabs and a carriage return around either part are trimmed.
    QTest::newRow("blanks around both") << QStringLiteral(" 3 *\t6901234567892 \r") << "3" << cola;
    // The full-width point becomes '.', and the quantity stays text exactly as typed, not
    // reformatted.
    QTest::newRow("decimal quantity") << QStringLiteral("1．5*6901234567892") << "1.5" << cola;
    QTest::newRow("zero") << QStringLiteral("0*6901234567892") << "0" << cola;
    QTest::newRow("letters in the code") << QStringLiteral("AB-1234") << QString() << "AB-1234";
    // Marked in the line, not refused: the goods may well be labelled so.
    QTest::newRow("wrong check digit")
        << QStringLiteral("6901234567890") << QString() << "6901234567890";
    // The text is split at the first star only, so "2*AB*7" gives quantity "2" and barcode "AB*7".
    QTest::newRow("a star in the code") << QStringLiteral("2*AB*7") << "2"
                                        << "AB*7";
}

// Result converts to true on success, and -> reaches the parsed Scan.
void TestScanInput::parseScanTaken() {
    QFETCH(QString, text);
    const veltaro::Result<Scan, veltaro::batch::Problem> scan = parseScan(text);
    QVERIFY(scan);
    QTEST(scan->quantity, "quantity");
    QTEST(scan->barcode, "barcode");
}

void TestScanInput::parseScanRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Column>("column");
    QTest::addColumn<Kind>("kind");

    QTest::newRow("nothing") << QString() << Column::Barcode << Kind::Empty;
    QTest::newRow("blanks") << QStringLiteral("  \t") << Column::Barcode << Kind::Empty;
    // An empty part after the star blames the barcode. An empty part before it blames the
    // quantity.
    QTest::newRow("quantity, no barcode")
        << QStringLiteral("12*") << Column::Barcode << Kind::Empty;
    QTest::newRow("star, no quantity")
        << QStringLiteral("*6901234567892") << Column::Quantity << Kind::Empty;
    QTest::newRow("two points") << QStringLiteral("1.2.3*6901234567892") << Column::Quantity
                                << Kind::NotANumber;
    QTest::newRow("a lone point") << QStringLiteral(".*6901234567892") << Column::Quantity
                                  << Kind::NotANumber;
    // A minus sign is refused as a character, not as a negative value.
    QTest::newRow("minus") << QStringLiteral("-1*6901234567892") << Column::Quantity
                           << Kind::NotQuantityCharacters;
    QTest::newRow("letters") << QStringLiteral("AB*6901234567892") << Column::Quantity
                             << Kind::NotQuantityCharacters;
    QTest::newRow("quantity too long")
        << QStringLiteral("123456789*6901234567892") << Column::Quantity << Kind::TooLong;
    // When both parts are wrong, the quantity's problem is the one reported.
    QTest::newRow("both wrong, the quantity told")
        << QStringLiteral("1.2.3*") << Column::Quantity << Kind::NotANumber;
    QTest::newRow("barcode too long")
        << QStringLiteral("2*") + QString(31, u'1') << Column::Barcode << Kind::TooLong;
    // The literal is split in two because a \x escape would otherwise swallow the hex digits that
    // follow it.
    QTest::newRow("control character inside") << QStringLiteral("690123\x01"
                                                                "4567892")
                                              << Column::Barcode << Kind::ControlCharacter;
    // Spreadsheet scientific notation is refused as a barcode turned into a number.
    QTest::newRow("a spreadsheet's number")
        << QStringLiteral("6.90123E+12") << Column::Barcode << Kind::BarcodeAsNumber;
}

// column is optional, and every refused case must set it, or value() fails.
void TestScanInput::parseScanRefused() {
    QFETCH(QString, text);
    const veltaro::Result<Scan, veltaro::batch::Problem> scan = parseScan(text);
    QVERIFY(!scan);
    QTEST(scan.error().column.value(), "column");
    QTEST(scan.error().kind, "kind");
}

void TestScanInput::detector_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<int>("decidedAt"); // the key, from 1, that made it a scan; 0: none did
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<QString>("before");

    const QString cola = QStringLiteral("6901234567892");
    // Keys 180 ms apart are typing.
    QTest::newRow("a person") << QStringLiteral("12") << QList<qint64>{1000, 1180} << 0 << QString()
                              << "12";
    // One pair only 15 ms apart among slower keys does not make a scan.
    QTest::newRow("a person, two keys together")
        << QStringLiteral("125") << QList<qint64>{1000, 1015, 1200} << 0 << QString() << "125";
    QTest::newRow("30 ms apart is a person")
        << QStringLiteral("125") << evenly(3, 1000, 30) << 0 << QString() << "125";
    // Thirteen keys 4 ms apart are decided on the third.
    QTest::newRow("a scanner") << cola << evenly(13, 1000, 4) << 3 << cola << QString();
    // The lone "2" comes 500 ms before the burst and stays in typedBefore. The decision falls on
    // the burst's third key, and scanned holds only the barcode.
    QTest::newRow("a quantity, then a scan")
        << QStringLiteral("2") + cola << QList<qint64>{500} + evenly(13, 1000, 4) << 4 << cola
        << "2";
    // Six keys 150 ms apart stay typing. The decision falls at 6 + 3 = 9, the third fast key.
    QTest::newRow("a person's digits, then a scan")
        << QStringLiteral("125125") + cola << evenly(6, 100, 150) + evenly(13, 1000, 4) << 9 << cola
        << "125125";
    // Pace decides without digits: letters and a hyphen 8 ms apart are a scan at key 3.
    QTest::newRow("letters of a code")
        << QStringLiteral("AB-12") << evenly(5, 1000, 8) << 3 << "AB-12" << QString();
    // In the default detector, eight digits make a scan even at 200 ms apart, while seven do not.
    QTest::newRow("eight digits by hand")
        << QStringLiteral("96385074") << evenly(8, 1000, 200) << 8 << "96385074" << QString();
    QTest::newRow("seven digits by hand")
        << QStringLiteral("9638507") << evenly(7, 1000, 200) << 0 << QString() << "9638507";
    // At 45 ms steps the third key decides nothing, and the scan is settled only at the eighth
    // key, the same point as hand-typed digits.
    QTest::newRow("a slow scanner") << cola << evenly(13, 1000, 45) << 8 << cola << QString();
    // Full-width digits count towards the eight, and scanned keeps them full width.
    QTest::newRow("full-width digits") << QStringLiteral("９６３８５０７４") << evenly(8, 1000, 300)
                                       << 8 << QStringLiteral("９６３８５０７４") << QString();
    // Thirteen keys, but only seven are digits, so the count of eight is never reached.
    QTest::newRow("points are no digits")
        << QStringLiteral("1.2.3.4.5.6.7") << evenly(13, 1000, 300) << 0 << QString()
        << "1.2.3.4.5.6.7";
    // Times running backwards do not count as a fast burst.
    QTest::newRow("a clock going back")
        << QStringLiteral("125") << QList<qint64>{1000, 990, 980} << 0 << QString() << "125";
}

// Records the first key whose feed returned true. Later true returns are ignored, because only the
// first decision is checked.
void TestScanInput::detector() {
    QFETCH(QString, keys);
    QFETCH(QList<qint64>, times);
    QFETCH(int, decidedAt);
    // The keys and times must pair one to one.
    QCOMPARE(keys.size(), times.size());

    ScanDetector detector;
    int decided = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (detector.feed(keys.at(i), times.at(i)) && decided == 0)
            decided = int(i + 1);
    }
    QCOMPARE(decided, decidedAt);
    QCOMPARE(detector.isScan(), decidedAt > 0);
    QTEST(detector.scanned(), "scanned");
    QTEST(detector.typedBefore(), "before");
}

// Each edit of a cell starts afresh: a scan in the last one does not make the next one a scan.
void TestScanInput::detectorReset() {
    ScanDetector detector;
    // Thirteen keys 1 ms apart, the last at 1012.
    for (qint64 i = 0; i < 13; ++i)
        detector.feed(u'6', 1000 + i);
    QVERIFY(detector.isScan());
    detector.reset();
    // 1020 is only 8 ms after the last key before reset, yet it is not a scan: reset also forgets
    // the timing.
    QVERIFY(!detector.feed(u'3', 1020));
    QVERIFY(!detector.feed(u'4', 1200));
    QCOMPARE(detector.typedBefore(), QStringLiteral("34"));
}

// A barcode cell's editor: a code typed by hand is no scan, however many digits it has.
void TestScanInput::detectorOnPaceAlone() {
    // Built with false: thirteen digits at 200 ms never decide, unlike eight in the default
    // detector, yet 4 ms steps still do.
    ScanDetector detector(false);
    const QString cola = QStringLiteral("6901234567892");
    const QList<qint64> byHand = evenly(13, 1000, 200);
    for (qsizetype i = 0; i < cola.size(); ++i)
        QVERIFY(!detector.feed(cola.at(i), byHand.at(i)));
    detector.reset();
    const QList<qint64> scanner = evenly(13, 9000, 4);
    for (qsizetype i = 0; i < cola.size(); ++i)
        detector.feed(cola.at(i), scanner.at(i));
    // As in the data cases, scanned holds the whole burst, including the keys fed before the
    // decision.
    QCOMPARE(detector.scanned(), cola);
}

// Runs without creating any application object.
QTEST_APPLESS_MAIN(TestScanInput)
#include "tst_scaninput.moc"
