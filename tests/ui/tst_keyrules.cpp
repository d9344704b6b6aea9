/*
 * Qt Test cases that drive the main window with simulated keys, clicks, clipboard pastes,
 * input-method commits and context-menu events, then check where the focus lands, what each field
 * keeps and which entries the form's calls list gains. The window and the press, type and
 * focusedName helpers come from the WindowTest fixture, and each _data slot feeds rows to the slot
 * of the same name. The focus helper moves the focus and then empties calls, so every count taken
 * afterwards covers only the test's own input. openContextMenu opens a field's popup menu and
 * hands it back for the paste and barcode-exit cases.
 */
#include "testing/uitest.h"
#include "windowtest.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTabBar>
#include <QTest>

using namespace uitest;

class TestKeyRules : public uitest::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void enterChainEndsInSubmitPress();
    void shiftEnterOnlyMovesToButton();
    void enterThroughLoginPanel();
    void buttonPressedBySpaceAndEnter();
    void escapeDoesNothing();
    void quantityFilter_data();
    void quantityFilter();
    void quantityInputMethodFiltered();
    void contextMenuPasteNotFiltered();
    void pasteKeepsFirstLine_data();
    void pasteKeepsFirstLine();
    void textLimits();
    void focusCycle_data();
    void focusCycle();
    void ctrlTabSwitchesPagesKeepingFields();
    void focusOnHiddenControlIgnored();
    void barcodeExit_data();
    void barcodeExit();

private:
    void focus(QWidget *control);
    QMenu *openContextMenu(QWidget *field);
};

// Runs pending events after setting the focus, so any handling of the focus change has finished
// before calls is emptied. Without this, an entry caused by leaving the previous control, such as
// barcodeinputEditExit, could show up in the test's checks.
void TestKeyRules::focus(QWidget *control) {
    control->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    m_form->calls.clear();
}

// Sends a mouse-reason context-menu event at (5, 5) inside the field, with the matching global
// position. It then looks for the popup among the top-level widgets, where a QMenu shows up as its
// own window. Returns the first visible menu, or nullptr when none opened, which callers turn into
// a failed QVERIFY.
QMenu *TestKeyRules::openContextMenu(QWidget *field) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            field->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(field, &event);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible())
            return menu;
    }
    return nullptr;
}

// Walks the Enter chain of the stock-in page, starting from the barcode field. The count check
// before each press proves that no earlier Return pressed the submit button. The eighth Return,
// pressed in amountEdit, must both move the focus onto saveBtn and record exactly one
// saveBtnClick.
void TestKeyRules::enterChainEndsInSubmitPress() {
    focus(m_form->barcodeinputEdit);
    const QStringList chain{QStringLiteral("nameEdit"),   QStringLiteral("goodsNoEdit"),
                            QStringLiteral("sizeEdit"),   QStringLiteral("costpriceEdit"),
                            QStringLiteral("priceEdit"),  QStringLiteral("price2Edit"),
                            QStringLiteral("amountEdit"), QStringLiteral("saveBtn")};
    for (const QString &next : chain) {
        QCOMPARE(m_form->calls.count(QStringLiteral("saveBtnClick")), 0);
        press(Qt::Key_Return);
        QCOMPARE(focusedName(), next);
    }
    QCOMPARE(m_form->calls.count(QStringLiteral("saveBtnClick")), 1);
    // The fields took no character from the Enter keys.
    QVERIFY(m_form->nameEdit->text().isEmpty());
    // priceEdit shows 0.00 once it is left with nothing typed, so any character taken from an
    // Enter key would change this text.
    QCOMPARE(m_form->priceEdit->text(), QStringLiteral("0.00"));
}

// On the stock-take page, Shift+Enter from amountEdit2 only moves to pandianBtn, and a second
// Shift+Enter on the button records nothing. The keypad Enter key (Key_Enter with KeypadModifier)
// is what presses it, giving exactly one pandianBtnClick.
void TestKeyRules::shiftEnterOnlyMovesToButton() {
    m_form->PageControl1->setCurrentIndex(1);
    focus(m_form->amountEdit2);
    press(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(focusedName(), QStringLiteral("pandianBtn"));
    QVERIFY(m_form->calls.isEmpty());
    press(Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(m_form->calls.isEmpty());
    press(Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_form->calls, QStringList{QStringLiteral("pandianBtnClick")});
}

// There is no focus call here: the test expects shopidEdit to hold the focus as the window is
// shown. Unlike amountEdit, Return in passEdit stops on loginbtn without pressing it, and only the
// third Return presses it.
void TestKeyRules::enterThroughLoginPanel() {
    QCOMPARE(focusedName(), QStringLiteral("shopidEdit"));
    press(Qt::Key_Return);
    QCOMPARE(focusedName(), QStringLiteral("passEdit"));
    press(Qt::Key_Return);
    QCOMPARE(focusedName(), QStringLiteral("loginbtn"));
    QVERIFY(m_form->calls.isEmpty());
    press(Qt::Key_Return);
    QCOMPARE(m_form->calls, QStringList{QStringLiteral("loginbtnClick")});
}

// Space, Return and a left click each count once, so three presses give three saveBtnClick
// entries.
void TestKeyRules::buttonPressedBySpaceAndEnter() {
    focus(m_form->saveBtn);
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    QTest::mouseClick(m_form->saveBtn, Qt::LeftButton);
    QCOMPARE(m_form->calls.count(QStringLiteral("saveBtnClick")), 3);
}

// Escape must not undo the typing or clear a field, move the focus, hide the window or record a
// call. priceEdit, still focused, shows the raw typed 12 rather than a formatted price.
void TestKeyRules::escapeDoesNothing() {
    focus(m_form->nameEdit);
    type(QStringLiteral("abc"));
    press(Qt::Key_Escape);
    QCOMPARE(m_form->nameEdit->text(), QStringLiteral("abc"));
    focus(m_form->priceEdit);
    type(QStringLiteral("12"));
    press(Qt::Key_Escape);
    QCOMPARE(m_form->priceEdit->text(), QStringLiteral("12"));
    QCOMPARE(focusedName(), QStringLiteral("priceEdit"));
    QVERIFY(m_form->isVisible());
    QVERIFY(m_form->calls.isEmpty());
}

// Rows give the keys typed and the text the quantity field must then hold. Only ASCII digits and
// points get in, with no check on how many points: 12a.5- loses the a and the minus, giving 12.5,
// and 1.2.3 stays whole. Full-width and Chinese characters are refused. Typed length stops at 8,
// so a ninth digit is dropped.
void TestKeyRules::quantityFilter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letters and minus dropped")
        << QStringLiteral("12a.5-") << QStringLiteral("12.5");
    QTest::newRow("points not counted") << QStringLiteral("1.2.3") << QStringLiteral("1.2.3");
    QTest::newRow("full-width digit") << QStringLiteral("１") << QString();
    QTest::newRow("Chinese character") << QStringLiteral("中") << QString();
    QTest::newRow("space and comma") << QStringLiteral(" 1,") << QStringLiteral("1");
    QTest::newRow("ninth character") << QStringLiteral("123456789") << QStringLiteral("12345678");
}

void TestKeyRules::quantityFilter() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    // Runs each row on both quantity fields, first bringing the page that holds the field to the
    // front. setCurrentWidget takes the field's parent widget as that page.
    for (QLineEdit *field : QList<QLineEdit *>{m_form->amountEdit, m_form->amountEdit2}) {
        m_form->PageControl1->setCurrentWidget(field->parentWidget());
        focus(field);
        type(typed);
        QCOMPARE(field->text(), expected);
    }
}

// An input-method commit reaches the field without key events, yet the same filter applies. From
// 1中２.5 the Chinese character and the full-width 2 are dropped, leaving 1.5.
void TestKeyRules::quantityInputMethodFiltered() {
    focus(m_form->amountEdit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("1中２.5"));
    QCoreApplication::sendEvent(m_form->amountEdit, &commit);
    QCOMPARE(m_form->amountEdit->text(), QStringLiteral("1.5"));
}

// Copy, cut, paste and undo by keyboard shortcut do nothing in the quantity field. With 12
// selected, Ctrl+C leaves the clipboard at 3, and Ctrl+X, Ctrl+V and Ctrl+Z leave the text at 12.
void TestKeyRules::contextMenuPasteNotFiltered() {
    focus(m_form->amountEdit);
    type(QStringLiteral("12"));
    m_form->amountEdit->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("3"));
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("3"));
    press(Qt::Key_X, Qt::ControlModifier);
    press(Qt::Key_V, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_form->amountEdit->text(), QStringLiteral("12"));

    // The menu's paste is not typing: letters get in, the limit of 8 still holds.
    m_form->amountEdit->setCursorPosition(2);
    QApplication::clipboard()->setText(QStringLiteral("abcdefghij"));
    QMenu *menu = openContextMenu(m_form->amountEdit);
    QVERIFY(menu);
    QAction *paste = nullptr;
    // Keeps the last action whose text starts with the translated paste label. Matching only a
    // prefix lets the action text carry more after the label, such as a shortcut.
    for (QAction *action : menu->actions()) {
        // Qt's own text, in whichever language the application shows it.
        if (action->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste")))
            paste = action;
    }
    QVERIFY(paste);
    paste->trigger();
    // Closes the popup, which triggering the action directly does not do, so no menu stays open.
    menu->close();
    // The 2 existing characters plus the first 6 of the 10 pasted letters reach the limit of 8,
    // giving 12abcdef.
    QCOMPARE(m_form->amountEdit->text(), QStringLiteral("12abcdef"));
}

// Rows name a field by its object name, the clipboard text, and what a Shift+Insert paste must
// leave. Only the text before the first line break is kept, and tabs and other control characters
// inside it are dropped. For example, 69\t01\x01 gives 6901, and a clipboard that starts with a
// line break pastes nothing.
void TestKeyRules::pasteKeepsFirstLine_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *tag, const char *field, const QString &clipboard,
                        const QString &expected) {
        QTest::newRow(tag) << QString::fromLatin1(field) << clipboard << expected;
    };
    row("text, line break", "sizeEdit", QStringLiteral("ab\ncd"), QStringLiteral("ab"));
    row("text, CR LF", "shopidEdit", QStringLiteral("12\r\n34"), QStringLiteral("12"));
    row("text, tab", "barcodeinputEdit", QStringLiteral("69\t01\x01"), QStringLiteral("6901"));
    row("text, line break first", "nameEdit", QStringLiteral("\nabc"), QString());
    // Pasted, not typed: letters pass the quantity filter, control characters do not.
    row("quantity", "amountEdit", QStringLiteral("1\tb\n3"), QStringLiteral("1b"));
    row("price", "priceEdit", QStringLiteral("1\t2\r"), QStringLiteral("12"));
    row("password", "passEdit", QStringLiteral("p\tw\n"), QStringLiteral("pw"));
}

// The row's field must name a QLineEdit child of the form. The last two checks show that a pasted
// line break is not taken as Enter: the focus stays put and no button is pressed.
void TestKeyRules::pasteKeepsFirstLine() {
    QFETCH(QString, field);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    auto *control = m_form->findChild<QLineEdit *>(field);
    focus(control);
    QApplication::clipboard()->setText(clipboard);
    press(Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(control->text(), expected);
    QCOMPARE(focused(), static_cast<QWidget *>(control));
    QVERIFY(m_form->calls.isEmpty());
}

// nameEdit takes at most 50 typed characters, yet text given through setText is not cut. Sixty
// characters set directly stay whole, and typing x at the end adds nothing. From 48 characters,
// typing bcd adds only bc, reaching 50.
void TestKeyRules::textLimits() {
    const QString sixty(60, QChar(u'名'));
    m_form->nameEdit->setText(sixty);
    QCOMPARE(m_form->nameEdit->text(), sixty);
    focus(m_form->nameEdit);
    m_form->nameEdit->end(false);
    type(QStringLiteral("x"));
    QCOMPARE(m_form->nameEdit->text(), sixty);
    m_form->nameEdit->setText(QString(48, QChar(u'a')));
    m_form->nameEdit->end(false);
    type(QStringLiteral("bcd"));
    QCOMPARE(m_form->nameEdit->text(), QString(48, QChar(u'a')) + QStringLiteral("bc"));

    // Pasting and input-method text stop at the limit too.
    focus(m_form->sizeEdit);
    // Pasting these 18 characters into sizeEdit keeps the first 15. Committing seven characters
    // through the input method into shopidEdit keeps six.
    QApplication::clipboard()->setText(QStringLiteral("0123456789ABCDEFGH"));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_form->sizeEdit->text(), QStringLiteral("0123456789ABCDE"));
    focus(m_form->shopidEdit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("一二三四五六七"));
    QCoreApplication::sendEvent(m_form->shopidEdit, &commit);
    QCOMPARE(m_form->shopidEdit->text(), QStringLiteral("一二三四五六"));
}

// Rows give the page shown, whether the login panel is visible, and the expected Tab order
// starting from the tab bar, named pageButtons. Only the shown page's controls take part. The
// login panel's three controls follow them while the panel is visible.
void TestKeyRules::focusCycle_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("panelVisible");
    QTest::addColumn<QStringList>("cycle");
    const QStringList page0{QStringLiteral("barcodeinputEdit"), QStringLiteral("nameEdit"),
                            QStringLiteral("goodsNoEdit"),      QStringLiteral("sizeEdit"),
                            QStringLiteral("costpriceEdit"),    QStringLiteral("priceEdit"),
                            QStringLiteral("price2Edit"),       QStringLiteral("amountEdit"),
                            QStringLiteral("saveBtn")};
    const QStringList page1{QStringLiteral("barcodeEdit2"), QStringLiteral("amountEdit2"),
                            QStringLiteral("pandianBtn")};
    const QStringList panel{QStringLiteral("shopidEdit"), QStringLiteral("passEdit"),
                            QStringLiteral("loginbtn")};
    const QStringList buttons{QStringLiteral("pageButtons")};
    QTest::newRow("stock-in, panel shown") << 0 << true << buttons + page0 + panel;
    QTest::newRow("stock-in, panel hidden") << 0 << false << buttons + page0;
    QTest::newRow("stock-take, panel shown") << 1 << true << buttons + page1 + panel;
    QTest::newRow("stock-take, panel hidden") << 1 << false << buttons + page1;
}

// Starts on the tab bar and presses Tab once per entry, recording each focused name. The last
// press must wrap back to the first entry.
void TestKeyRules::focusCycle() {
    QFETCH(int, page);
    QFETCH(bool, panelVisible);
    QFETCH(QStringList, cycle);
    m_form->PageControl1->setCurrentIndex(page);
    m_form->loginpanel->setVisible(panelVisible);
    focus(m_form->PageControl1->tabBar());

    QStringList forward;
    for (qsizetype i = 0; i < cycle.size(); ++i) {
        forward << focusedName();
        press(Qt::Key_Tab);
    }
    QCOMPARE(forward, cycle);
    QCOMPARE(focusedName(), cycle.first());

    // Shift+Backtab walks the cycle in reverse, and prepending each name restores the forward
    // order. With A, B, C and the focus on A, the presses land on C, B, A, and prepending yields
    // A, B, C.
    QStringList backward;
    for (qsizetype i = 0; i < cycle.size(); ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(focusedName());
    }
    QCOMPARE(backward, cycle);

    // The Enter rule walks the same cycle.
    focus(m_form->findChild<QWidget *>(cycle.at(1)));
    press(Qt::Key_Return);
    // cycle.at(1) is the first field after the tab bar, so Return there must reach the next
    // control, for example barcodeinputEdit to nameEdit on the stock-in page.
    QCOMPARE(focusedName(), cycle.at(2));
}

// Ctrl+Tab and Ctrl+Shift+Backtab switch pages without clearing the fields on either page, and
// costpriceEdit still settles to 3.5 after the page switch takes it away. From the login panel,
// which sits outside the pages, Ctrl+Tab must leave page 0 in front.
void TestKeyRules::ctrlTabSwitchesPagesKeepingFields() {
    focus(m_form->nameEdit);
    type(QStringLiteral("goods"));
    focus(m_form->costpriceEdit);
    type(QStringLiteral("3.5"));
    press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(m_form->activePageIndex(), 1);
    QCOMPARE(m_form->nameEdit->text(), QStringLiteral("goods"));
    QCOMPARE(m_form->costpriceEdit->settleValue(), 3.5);

    focus(m_form->amountEdit2);
    type(QStringLiteral("7"));
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_form->activePageIndex(), 0);
    QCOMPARE(m_form->amountEdit2->text(), QStringLiteral("7"));
    QCOMPARE(m_form->nameEdit->text(), QStringLiteral("goods"));

    // From the login panel, outside the pages, Ctrl+Tab switches nothing.
    focus(m_form->shopidEdit);
    press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(m_form->activePageIndex(), 0);
}

// focusControl skips a target that cannot be seen. barcodeEdit2 sits on the page not shown, and
// shopidEdit is inside the hidden panel, so nameEdit keeps the focus in both cases. A visible
// target such as barcodeinputEdit takes it.
void TestKeyRules::focusOnHiddenControlIgnored() {
    focus(m_form->nameEdit);
    m_form->focusControl(m_form->barcodeEdit2);
    QCOMPARE(focusedName(), QStringLiteral("nameEdit"));
    m_form->loginpanel->hide();
    m_form->focusControl(m_form->shopidEdit);
    QCOMPARE(focusedName(), QStringLiteral("nameEdit"));
    m_form->focusControl(m_form->barcodeinputEdit);
    QCOMPARE(focusedName(), QStringLiteral("barcodeinputEdit"));
}

// Rows name how the barcode field is left and the calls expected afterwards. Each way of leaving
// records one barcodeinputEditExit, placed ahead of any button click it causes. Opening the
// field's context menu records nothing.
void TestKeyRules::barcodeExit_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("calls");
    const QString exit = QStringLiteral("barcodeinputEditExit");
    QTest::newRow("Tab") << QStringLiteral("tab") << QStringList{exit};
    QTest::newRow("Enter") << QStringLiteral("enter") << QStringList{exit};
    QTest::newRow("click into a field") << QStringLiteral("click name") << QStringList{exit};
    QTest::newRow("click on submit")
        << QStringLiteral("click save") << QStringList{exit, QStringLiteral("saveBtnClick")};
    QTest::newRow("click on login")
        << QStringLiteral("click login") << QStringList{exit, QStringLiteral("loginbtnClick")};
    QTest::newRow("page switch") << QStringLiteral("ctrl tab") << QStringList{exit};
    QTest::newRow("context menu") << QStringLiteral("menu") << QStringList{};
}

// The how string picks the action, and any value not matched falls through to the context-menu
// case. QTRY_COMPARE waits for entries that may arrive through the event loop. The second
// comparison, after processEvents, shows that no further or repeated entry turns up later.
void TestKeyRules::barcodeExit() {
    QFETCH(QString, how);
    QFETCH(QStringList, calls);
    focus(m_form->barcodeinputEdit);
    type(QStringLiteral("6901234567892"));
    if (how == QLatin1String("tab"))
        press(Qt::Key_Tab);
    else if (how == QLatin1String("enter"))
        press(Qt::Key_Return);
    else if (how == QLatin1String("click name"))
        QTest::mouseClick(m_form->nameEdit, Qt::LeftButton);
    else if (how == QLatin1String("click save"))
        QTest::mouseClick(m_form->saveBtn, Qt::LeftButton);
    else if (how == QLatin1String("click login"))
        QTest::mouseClick(m_form->loginbtn, Qt::LeftButton);
    else if (how == QLatin1String("ctrl tab"))
        press(Qt::Key_Tab, Qt::ControlModifier);
    else {
        // Only a menu that did open shows that opening it is not leaving the field.
        QMenu *menu = openContextMenu(m_form->barcodeinputEdit);
        QVERIFY(menu);
        menu->close();
    }
    QTRY_COMPARE(m_form->calls, calls);
    QCoreApplication::processEvents();
    QCOMPARE(m_form->calls, calls);
}

QTEST_MAIN(TestKeyRules)
#include "tst_keyrules.moc"
