/*
 * Tests the price helpers under chosen default locales. normalisePriceText and readPriceNumber
 * turn typed text into a number, clampPrice bounds it, priceEditText and priceDisplayText render
 * it, and isAcceptablePriceInput screens text as it is typed. Each data function feeds rows to its
 * test slot, which sets the row's locale as the default before calling the helpers. cleanup puts
 * back the C locale after each test. The last test passes a locale explicitly instead of relying
 * on the default.
 */
#include "core/pricenumber.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace veltaro;

namespace {

// zh_CN uses '.' as the decimal mark and ',' for grouping, and de_DE the reverse; the
// locale-specific rows rely on this.
const QString zh = QStringLiteral("zh_CN");
const QString de = QStringLiteral("de_DE");

} // namespace

class TestPriceNumber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void read_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("value");

        // Names each row after its locale and raw text. The texts are decoded as UTF-8 so that the
        // full-width digits survive.
        auto row = [](const QString &locale, const char *text, const char *normalised,
                      bool readable, double value) {
            QTest::addRow("%s \"%s\"", qPrintable(locale), text)
                << locale << QString::fromUtf8(text) << QString::fromUtf8(normalised) << readable
                << value;
        };
        // These rows hold in both locales because they contain neither '.' nor ','. Blank text
        // reads as 0 and a lone '-' as -0.0, and exponents are accepted. Hex, inf, nan, full-width
        // digits and overflow such as 1e400 are rejected, while underflow such as 1e-400 reads as
        // 0.
        for (const QString &locale : {zh, de}) {
            row(locale, "", "", true, 0);
            row(locale, "   ", "", true, 0);
            row(locale, "-", "-", true, -0.0);
            row(locale, "-3", "-3", true, -3);
            row(locale, "+5", "+5", true, 5);
            row(locale, "1e3", "1e3", true, 1000);
            row(locale, "2E-2", "2E-2", true, 0.02);
            row(locale, "1234567", "1234567", true, 1234567);
            row(locale, "abc", "abc", false, 0);
            row(locale, "1e", "1e", false, 0);
            row(locale, "e3", "e3", false, 0);
            row(locale, "+", "+", false, 0);
            row(locale, "--1", "--1", false, 0);
            row(locale, "1 2", "1 2", false, 0);
            row(locale, "0x10", "0x10", false, 0);
            row(locale, "inf", "inf", false, 0);
            row(locale, "nan", "nan", false, 0);
            row(locale, "１２", "１２", false, 0);
            row(locale, "1e400", "1e400", false, 0);
            row(locale, "1e-400", "1e-400", true, 0);
            // Too small to hold, it keeps its sign, as "-0" does; the field clamps it to 0.
            row(locale, "-32E-2999999", "-32E-2999999", true, -0.0);
        }
        // In zh_CN ',' is grouping and is dropped during normalisation even where it is misplaced:
        // "12,5" becomes "125", and a lone ',' becomes empty text that reads as 0. A lone '.' or
        // two '.' marks are rejected.
        row(zh, " 12.5 ", "12.5", true, 12.5);
        row(zh, "12.50", "12.50", true, 12.5);
        row(zh, "1,234.5", "1234.5", true, 1234.5);
        row(zh, "12,5", "125", true, 125);
        row(zh, ",", "", true, 0);
        row(zh, ".5", ".5", true, 0.5);
        row(zh, "5.", "5.", true, 5);
        row(zh, ".", ".", false, 0);
        row(zh, "1.2.3", "1.2.3", false, 0);
        // In de_DE the roles swap. '.' is dropped as grouping, so "12.50" reads as 1250, and
        // "1,234.5" normalises to "1,2345", which reads as 1.2345.
        row(de, " 12,5 ", "12,5", true, 12.5);
        row(de, "12.50", "1250", true, 1250);
        row(de, "1,234.5", "1,2345", true, 1.2345);
        row(de, "1.234,5", "1234,5", true, 1234.5);
        row(de, "1,2,3", "1,2,3", false, 0);
        // Neither mark is a separator here, so both map to the decimal one.
        row(QStringLiteral("fr_FR"), "1.5", "1,5", true, 1.5);
        // The row expects ',' to be mapped onto '.', the decimal mark of de_CH.
        row(QStringLiteral("de_CH"), "1,5", "1.5", true, 1.5);
    }

    void read() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(double, value);
        QLocale::setDefault(QLocale(locale));
        QTEST(normalisePriceText(text), "normalised");
        const std::optional<double> number = readPriceNumber(text);
        QCOMPARE(number.has_value(), readable);
        if (readable) {
            QCOMPARE(*number, value);
            // -0.0 == 0.0 holds, so the sign is compared separately; this is what tells the "-"
            // and underflow rows apart from a plain zero.
            QCOMPARE(std::signbit(*number), std::signbit(value));
        }
    }

    // Results stay within 0 to 999999. Negatives, -0.0 and NaN become 0.0, and anything above the
    // range, including 999999.99 and infinity, becomes 999999.
    void clamp_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("clamped");
        QTest::newRow("inside") << 12.5 << 12.5;
        QTest::newRow("negative") << -3.0 << 0.0;
        QTest::newRow("minus zero") << -0.0 << 0.0;
        QTest::newRow("too large") << 1234567.0 << 999999.0;
        QTest::newRow("just above") << 999999.99 << 999999.0;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 999999.0;
    }

    void clamp() {
        QFETCH(double, value);
        QFETCH(double, clamped);
        QCOMPARE(clampPrice(value), clamped);
        // The equality above cannot tell -0.0 from 0.0, so the sign bit is checked on its own.
        QVERIFY(!std::signbit(clampPrice(value)));
    }

    // Edit text drops trailing zeros and shows 0 as empty text. Display text always has two
    // decimals and the locale's grouping. 2.999 is rounded to two places in both, giving 3 and
    // 3.00.
    void texts_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("display");
        QTest::newRow("0") << zh << 0.0 << QString() << QStringLiteral("0.00");
        QTest::newRow("12.5") << zh << 12.5 << QStringLiteral("12.5") << QStringLiteral("12.50");
        QTest::newRow("3") << zh << 3.0 << QStringLiteral("3") << QStringLiteral("3.00");
        QTest::newRow("0.05") << zh << 0.05 << QStringLiteral("0.05") << QStringLiteral("0.05");
        QTest::newRow("rounded to 2")
            << zh << 2.999 << QStringLiteral("3") << QStringLiteral("3.00");
        QTest::newRow("100") << zh << 100.0 << QStringLiteral("100") << QStringLiteral("100.00");
        QTest::newRow("1234.5") << zh << 1234.5 << QStringLiteral("1234.5")
                                << QStringLiteral("1,234.50");
        QTest::newRow("999999") << zh << 999999.0 << QStringLiteral("999999")
                                << QStringLiteral("999,999.00");
        QTest::newRow("1234567.89")
            << zh << 1234567.89 << QStringLiteral("1234567.89") << QStringLiteral("1,234,567.89");
        QTest::newRow("negative") << zh << -1234.5 << QStringLiteral("-1234.5")
                                  << QStringLiteral("-1,234.50");
        QTest::newRow("German 1234.5")
            << de << 1234.5 << QStringLiteral("1234,5") << QStringLiteral("1.234,50");
        QTest::newRow("German 0") << de << 0.0 << QString() << QStringLiteral("0,00");
    }

    void texts() {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QLocale::setDefault(QLocale(locale));
        QTEST(priceEditText(value), "edit");
        QTEST(priceDisplayText(value), "display");
        // What the field shows while focused reads back as the value.
        const std::optional<double> reread = readPriceNumber(priceEditText(value));
        QVERIFY(reread);
        // Edit text keeps at most two decimals, so the re-read value is compared with the value
        // rounded to cents: 2.999 gives round(299.9) / 100 = 3.
        QCOMPARE(*reread, std::round(value * 100) / 100);
    }

    // While typing, at most two digits may follow the decimal mark before any exponent, so
    // "1.23e5" passes and "1.234e5" does not. Incomplete text such as "12.", ".5" or "-" passes,
    // but "1e" does not. A minus is accepted only alone or as "-0", so no negative price can be
    // typed.
    void typing_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("acceptable");
        auto row = [](const QString &locale, const char *candidate, bool acceptable) {
            QTest::addRow("%s \"%s\"", qPrintable(locale), candidate)
                << locale << QString::fromUtf8(candidate) << acceptable;
        };
        row(zh, "1", true);
        row(zh, "12.34", true);
        row(zh, "12.345", false);
        row(zh, "12.", true);
        row(zh, ".5", true);
        row(zh, "-", true);
        row(zh, "-0", true);
        row(zh, "-5", false);
        row(zh, "-0.5", false);
        row(zh, "+5", true);
        row(zh, "1.2.", false);
        row(zh, "1e3", true);
        row(zh, "1E-3", true);
        row(zh, "1.23e5", true);
        row(zh, "1.234e5", false);
        row(zh, "1e", false);
        row(zh, "12a", false);
        row(zh, "x", false);
        row(zh, "１", false);
        row(zh, "1中", false);
        row(zh, "1 2", false);
        // The German rows use ',' as the decimal mark, so the two-decimal rule and the single-mark
        // rule apply to ',' instead.
        row(de, "12,34", true);
        row(de, "12,345", false);
        row(de, "1,2,", false);
    }

    void typing() {
        QFETCH(QString, locale);
        QFETCH(QString, candidate);
        QFETCH(bool, acceptable);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(isAcceptablePriceInput(candidate), acceptable);
    }

    // The locale passed in wins over the default one.
    void explicitLocale() {
        // Under this zh_CN default the same text would be read with '.' as the decimal mark, so
        // getting 1234.5 shows the German locale passed in was used.
        QLocale::setDefault(QLocale(zh));
        const QLocale german(de);
        QCOMPARE(readPriceNumber(QStringLiteral("1.234,5"), german), 1234.5);
        QCOMPARE(priceDisplayText(1234.5, german), QStringLiteral("1.234,50"));
        QVERIFY(isAcceptablePriceInput(QStringLiteral("1,25"), german));
    }
};

QTEST_GUILESS_MAIN(TestPriceNumber)
#include "tst_pricenumber.moc"
