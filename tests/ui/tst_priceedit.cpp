/*
 * Qt Test cases for PriceEdit, run on costpriceEdit. They check which typed keys it takes and how
 * often it emits beeped, and how it formats and caps a value when it is left. They also check how
 * the text switches between raw edit text while focused and a grouped two-decimal display
 * otherwise, what setPriceText returns, how paste is checked, and the invalid-number notice that
 * keeps the focus on unreadable text. windowShown installs a static notice callback that collects
 * messages in m_notices, and cleanupTestCase clears it so no callback holding this test object
 * stays behind.
 */
#include "testing/uitest.h"
#include "windowtest.h"

#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

using namespace uitest;
using veltaro::PriceEdit;

class TestPriceEdit : public uitest::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase();

    void typing_data();
    void typing();
    void leaving_data();
    void leaving();
    void displayFollowsFocus();
    void setPriceText_data();
    void setPriceText();
    void clearGivesZero();
    void paste_data();
    void paste();
    void unreadableTextKeepsFocus();
    void unreadableTextLeftByPageSwitch();

private:
    void windowShown() override;
    void focusPrice();
    void typeUnreadable();

    PriceEdit *m_price = nullptr;
    QStringList m_notices;
};

// Removes the static notice callback, whose lambda captures this.
void TestPriceEdit::cleanupTestCase() {
    PriceEdit::setInvalidNumberNotice({});
}

// Installed for each test with an empty list, so notice counts start at zero. costpriceEdit is the
// field under test, with priceEdit after it in the Tab order.
void TestPriceEdit::windowShown() {
    PriceEdit::setInvalidNumberNotice(
        [this](PriceEdit *, const QString &message) { m_notices << message; });
    m_price = m_form->costpriceEdit;
    m_notices.clear();
}

// Focuses the field as Tab would and checks that the focus arrived, since later checks depend on
// the focused display.
void TestPriceEdit::focusPrice() {
    m_price->setFocus(Qt::TabFocusReason);
    QCOMPARE(focused(), static_cast<QWidget *>(m_price));
}

// Rows give the typed keys, the resulting text and the expected beeps. A comma turns into the
// decimal point without a beep. A second separator, a third decimal, a digit after a minus,
// letters, e and non-ASCII characters are each refused with one beep, so a1b beeps twice. A tenth
// character is dropped silently, leaving 9.
void TestPriceEdit::typing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");
    QTest::newRow("third decimal") << QStringLiteral("12.345") << QStringLiteral("12.34") << 1;
    QTest::newRow("minus then digit") << QStringLiteral("-5") << QStringLiteral("-") << 1;
    QTest::newRow("comma is the separator") << QStringLiteral("1,5") << QStringLiteral("1.5") << 0;
    QTest::newRow("second separator") << QStringLiteral("1,2,3") << QStringLiteral("1.23") << 1;
    QTest::newRow("letters") << QStringLiteral("a1b") << QStringLiteral("1") << 2;
    QTest::newRow("full-width digit") << QStringLiteral("１") << QString() << 1;
    QTest::newRow("Chinese character") << QStringLiteral("元") << QString() << 1;
    QTest::newRow("exponent") << QStringLiteral("1e") << QStringLiteral("1") << 1;
    QTest::newRow("tenth character")
        << QStringLiteral("1234567890") << QStringLiteral("123456789") << 0;
}

// The spy is made after focusing, so only beeps from typing are counted.
void TestPriceEdit::typing() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, beeps);
    focusPrice();
    QSignalSpy beeped(m_price, &PriceEdit::beeped);
    type(typed);
    QCOMPARE(m_price->text(), expected);
    QCOMPARE(beeped.count(), beeps);
}

// Rows give the typed text, the text shown after Tab, and the settled value. Values are capped at
// 999999, so both 99999999 and 999999.99 show 999,999.00. A lone minus or nothing shows 0.00 and
// settles to 0.
void TestPriceEdit::leaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("value");
    QTest::newRow("eight nines") << QStringLiteral("99999999") << QStringLiteral("999,999.00")
                                 << 999999.0;
    QTest::newRow("999999.99") << QStringLiteral("999999.99") << QStringLiteral("999,999.00")
                               << 999999.0;
    QTest::newRow("grouped") << QStringLiteral("1234.5") << QStringLiteral("1,234.50") << 1234.5;
    QTest::newRow("lone minus") << QStringLiteral("-") << QStringLiteral("0.00") << 0.0;
    QTest::newRow("nothing") << QString() << QStringLiteral("0.00") << 0.0;
}

// settleValue is read both before and after leaving, and the two must match, so the value does not
// depend on the field having been left.
void TestPriceEdit::leaving() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, value);
    focusPrice();
    type(typed);
    QCOMPARE(m_price->settleValue(), value);
    press(Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("priceEdit"));
    QCOMPARE(m_price->text(), shown);
    QCOMPARE(m_price->settleValue(), value);
}

// Unfocused, 1234.5 shows as 1,234.50, right-aligned. Focused, it shows the raw 1234.5,
// left-aligned and fully selected, so typing 8 replaces it. Clearing while focused empties the
// edit text, and leaving then shows 0.00.
void TestPriceEdit::displayFollowsFocus() {
    QVERIFY(m_price->setPriceText(QStringLiteral("1234.5")));
    QCOMPARE(m_price->text(), QStringLiteral("1,234.50"));
    QCOMPARE(m_price->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    focusPrice();
    QCOMPARE(m_price->text(), QStringLiteral("1234.5"));
    QCOMPARE(m_price->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QCOMPARE(m_price->selectedText(), QStringLiteral("1234.5"));
    // Typing replaces the selected text.
    type(QStringLiteral("8"));
    QCOMPARE(m_price->text(), QStringLiteral("8"));

    m_price->clearPrice();
    QCOMPARE(m_price->text(), QString());
    press(Qt::Key_Tab);
    QCOMPARE(m_price->text(), QStringLiteral("0.00"));
    QCOMPARE(m_price->font().pixelSize(), 16);
}

// Rows give the text passed to setPriceText, its expected return, the settled value, the unfocused
// display and the focused edit text. Empty and negative text are accepted as 0 and edit as empty.
// 1234567 is capped to 999999. Letters make it return false, and the earlier 7 stays.
void TestPriceEdit::setPriceText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("edited");
    QTest::newRow("12.50") << QStringLiteral("12.50") << true << 12.5 << QStringLiteral("12.50")
                           << QStringLiteral("12.5");
    QTest::newRow("empty") << QString() << true << 0.0 << QStringLiteral("0.00") << QString();
    QTest::newRow("negative") << QStringLiteral("-3") << true << 0.0 << QStringLiteral("0.00")
                              << QString();
    QTest::newRow("too large") << QStringLiteral("1234567") << true << 999999.0
                               << QStringLiteral("999,999.00") << QStringLiteral("999999");
    QTest::newRow("grouped") << QStringLiteral("1,234.5") << true << 1234.5
                             << QStringLiteral("1,234.50") << QStringLiteral("1234.5");
    QTest::newRow("letters") << QStringLiteral("abc") << false << 7.0 << QStringLiteral("7.00")
                             << QStringLiteral("7");
}

void TestPriceEdit::setPriceText() {
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(QString, edited);
    // Sets 7 first, so the letters row can show that the previous value is kept.
    QVERIFY(m_price->setPriceText(QStringLiteral("7")));
    QCOMPARE(m_price->setPriceText(text), readable);
    QCOMPARE(m_price->text(), shown);
    focusPrice();
    QCOMPARE(m_price->text(), edited);
    QCOMPARE(m_price->settleValue(), value);

    // Set while the field has the focus, the edit text is rewritten at once.
    QVERIFY(m_price->setPriceText(QStringLiteral("7")));
    QCOMPARE(m_price->setPriceText(text), readable);
    QCOMPARE(m_price->text(), edited);
}

// clearPrice without focus settles to 0 and displays 0.00.
void TestPriceEdit::clearGivesZero() {
    QVERIFY(m_price->setPriceText(QStringLiteral("55.1")));
    m_price->clearPrice();
    QCOMPARE(m_price->settleValue(), 0.0);
    QCOMPARE(m_price->text(), QStringLiteral("0.00"));
}

// Rows give the clipboard text, the resulting edit text, the settled value and the beeps. A
// grouped number is kept as pasted. -5 is kept as text yet settles to 0. Twelve characters are cut
// to 9, which settle to the cap of 999999. Letters undo the paste, restoring 12 with one beep.
void TestPriceEdit::paste_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("beeps");
    QTest::newRow("grouped number")
        << QStringLiteral("1,234.5") << QStringLiteral("1,234.5") << 1234.5 << 0;
    QTest::newRow("letters undone") << QStringLiteral("abc") << QStringLiteral("12") << 12.0 << 1;
    QTest::newRow("negative kept as text")
        << QStringLiteral("-5") << QStringLiteral("-5") << 0.0 << 0;
    QTest::newRow("cut at nine characters")
        << QStringLiteral("123456789012") << QStringLiteral("123456789") << 999999.0 << 0;
}

// The field starts at 12, and focusing selects it, so the paste replaces the whole text. After a
// refused paste the restored text is selected, and the focus stays on the field.
void TestPriceEdit::paste() {
    QFETCH(QString, pasted);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(int, beeps);
    QVERIFY(m_price->setPriceText(QStringLiteral("12")));
    focusPrice();
    QApplication::clipboard()->setText(pasted);
    QSignalSpy beeped(m_price, &PriceEdit::beeped);
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_price->text(), text);
    QCOMPARE(beeped.count(), beeps);
    if (beeps)
        QCOMPARE(m_price->selectedText(), text);
    QCOMPARE(focused(), static_cast<QWidget *>(m_price));
    QCOMPARE(m_price->settleValue(), value);
    QCOMPARE(m_price->text(), text);
}

// Builds the unreadable text 1e. Inserting e between 1 and 5 gives 1e5, and Backspace at the end
// then removes the 5.
void TestPriceEdit::typeUnreadable() {
    focusPrice();
    type(QStringLiteral("15"));
    m_price->setCursorPosition(1);
    type(QStringLiteral("e"));
    QCOMPARE(m_price->text(), QStringLiteral("1e5"));
    press(Qt::Key_End);
    press(Qt::Key_Backspace);
    QCOMPARE(m_price->text(), QStringLiteral("1e"));
}

// Tab with 1e shows one notice naming the text, keeps the focus, selects the text and settles to
// 0. QTRY_COMPARE waits because the notice may arrive through the event loop. Typing 3 then
// replaces the selection, and Tab moves on with 3.00 shown and no second notice.
void TestPriceEdit::unreadableTextKeepsFocus() {
    QVERIFY(m_price->setPriceText(QStringLiteral("7")));
    typeUnreadable();
    press(Qt::Key_Tab);
    QTRY_COMPARE(m_notices.size(), 1);
    QVERIFY(m_notices.first().contains(QStringLiteral("1e")));
    QCOMPARE(focused(), static_cast<QWidget *>(m_price));
    QCOMPARE(m_price->text(), QStringLiteral("1e"));
    QCOMPARE(m_price->selectedText(), QStringLiteral("1e"));
    QCOMPARE(m_price->settleValue(), 0.0);

    // Once readable, the field can be left.
    type(QStringLiteral("3"));
    press(Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCOMPARE(focusedName(), QStringLiteral("priceEdit"));
    QCOMPARE(m_price->text(), QStringLiteral("3.00"));
    QCOMPARE(m_notices.size(), 1);
}

// A page switch does leave the unreadable text. The notice still appears, page 1 comes to the
// front, and the field shows the earlier 7.00 again.
void TestPriceEdit::unreadableTextLeftByPageSwitch() {
    QVERIFY(m_price->setPriceText(QStringLiteral("7")));
    typeUnreadable();
    press(Qt::Key_Tab, Qt::ControlModifier);
    QTRY_COMPARE(m_notices.size(), 1);
    QCOMPARE(m_form->activePageIndex(), 1);
    // The value stands and shows again.
    QCOMPARE(m_price->text(), QStringLiteral("7.00"));
}

QTEST_MAIN(TestPriceEdit)
#include "tst_priceedit.moc"
