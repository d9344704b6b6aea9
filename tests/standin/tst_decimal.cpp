/*
 * Checks the two conversions between decimal text and a qint64 scaled by ten to the number of
 * fraction digits. parseDecimal yields an empty optional for text it refuses, and formatDecimal
 * writes a scaled value back as text. Each row of a data table becomes one run of the matching
 * test function.
 */
#include "standin/decimal.h"

#include <QTest>

using namespace veltaro::standin;

class TestDecimal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void format_data();
    void format();
};

void TestDecimal::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<qint64>("scaled");

    // The scaled value is the text times ten to the digits, so "12" at two digits reads as 1200
    // and "12.5" as 1250.
    QTest::newRow("whole") << "12" << 2 << true << qint64(1200);
    QTest::newRow("one decimal") << "12.5" << 2 << true << qint64(1250);
    QTest::newRow("client price") << "999999.99" << 2 << true << qint64(99999999);
    QTest::newRow("zero") << "0" << 2 << true << qint64(0);
    QTest::newRow("leading dot") << ".5" << 6 << true << qint64(500000);
    QTest::newRow("trailing dot") << "12." << 6 << true << qint64(12000000);
    QTest::newRow("six decimals") << "0.000001" << 6 << true << qint64(1);
    // Fraction digits past the precision are taken only when they are zero; "12.345" at two digits
    // is refused below rather than rounded.
    QTest::newRow("zeros beyond precision") << "1.5000000" << 2 << true << qint64(150);
    QTest::newRow("leading zeros") << "0000000000000007" << 0 << true << qint64(7);
    QTest::newRow("twelve whole digits")
        << "999999999999" << 6 << true << qint64(999999999999000000);
    // The cap is twelve whole digits: 10^12 at six digits would be 10^18, which still fits in
    // qint64, yet the row expects a refusal.
    QTest::newRow("thirteen whole digits") << "1000000000000" << 6 << false << qint64(0);
    QTest::newRow("finer than precision") << "12.345" << 2 << false << qint64(0);
    QTest::newRow("empty") << "" << 2 << false << qint64(0);
    QTest::newRow("lone dot") << "." << 2 << false << qint64(0);
    QTest::newRow("two dots") << "1.2.3" << 6 << false << qint64(0);
    // Only plain ASCII digits and at most one dot are read, so signs, exponents, commas, blanks
    // and full-width digits all make the text unreadable.
    QTest::newRow("minus") << "-1" << 6 << false << qint64(0);
    QTest::newRow("plus") << "+1" << 6 << false << qint64(0);
    QTest::newRow("exponent") << "1e3" << 6 << false << qint64(0);
    QTest::newRow("comma") << "12,5" << 2 << false << qint64(0);
    QTest::newRow("blank") << " 12" << 2 << false << qint64(0);
    QTest::newRow("full-width digit") << QString::fromUtf8("１2") << 2 << false << qint64(0);
}

void TestDecimal::parse() {
    QFETCH(QString, text);
    QFETCH(int, digits);
    QFETCH(bool, reads);
    QFETCH(qint64, scaled);
    const std::optional<qint64> value = parseDecimal(text, digits);
    QCOMPARE(value.has_value(), reads);
    if (reads)
        QCOMPARE(*value, scaled);
}

void TestDecimal::format_data() {
    QTest::addColumn<qint64>("scaled");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("minDigits");
    QTest::addColumn<QString>("text");

    // minDigits pads the fraction with zeros, so 1250 at two digits gives "12.50"; with zero the
    // zeros are trimmed, so 12500000 at six gives "12.5".
    QTest::newRow("quantity") << qint64(12500000) << 6 << 0 << "12.5";
    QTest::newRow("whole quantity") << qint64(3000000) << 6 << 0 << "3";
    QTest::newRow("smallest quantity") << qint64(1) << 6 << 0 << "0.000001";
    QTest::newRow("price") << qint64(1250) << 2 << 2 << "12.50";
    QTest::newRow("zero price") << qint64(0) << 2 << 2 << "0.00";
    QTest::newRow("negative") << qint64(-500000) << 6 << 0 << "-0.5";
}

void TestDecimal::format() {
    QFETCH(qint64, scaled);
    QFETCH(int, digits);
    QFETCH(int, minDigits);
    QFETCH(QString, text);
    QCOMPARE(formatDecimal(scaled, digits, minDigits), text);
    // The round trip is checked only for non-negative values, because parseDecimal refuses the
    // minus sign that formatDecimal writes.
    if (scaled >= 0)
        QCOMPARE(parseDecimal(text, digits), std::optional<qint64>(scaled));
}

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
