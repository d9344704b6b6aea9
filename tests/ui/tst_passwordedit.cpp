/*
 * Qt Test cases for passEdit, the password field. They cover its limit of 20 characters for
 * typing, input-method text and paste, and its refusal to copy, cut or open a context menu. They
 * also check the selection when the field is focused again, word moves that match nameEdit, and
 * undo and redo having no effect. windowShown stores the field in m_pass and gives it the focus,
 * so each test types into it directly.
 */
#include "testing/uitest.h"
#include "windowtest.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTest>

using namespace uitest;

class TestPasswordEdit : public uitest::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void typingStopsAtTwenty();
    void paste_data();
    void paste();
    void noCopyNoCut();
    void focusSelectsFromStart();
    void wordMovesAsInOtherFields_data();
    void wordMovesAsInOtherFields();
    void undoChangesNothing();

private:
    void windowShown() override;

    QLineEdit *m_pass = nullptr;
};

// Fixture hook run once the window is up. TabFocusReason focuses the field as a Tab key would.
void TestPasswordEdit::windowShown() {
    m_pass = m_form->passEdit;
    m_pass->setFocus(Qt::TabFocusReason);
}

// 密码 pass is 7 characters, and the committed 中文 makes 9. Of 0123456789xyz only 11 then fit, ending
// at x for 20 in all, which the display shows as 20 mask characters.
void TestPasswordEdit::typingStopsAtTwenty() {
    type(QStringLiteral("密码 pass"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中文"));
    QCoreApplication::sendEvent(m_pass, &commit);
    type(QStringLiteral("0123456789xyz"));
    QCOMPARE(m_pass->text(), QStringLiteral("密码 pass中文0123456789x"));
    QCOMPARE(m_pass->echoMode(), QLineEdit::Password);
    QVERIFY(!m_pass->displayText().contains(QStringLiteral("pass")));
    QCOMPARE(m_pass->displayText().size(), 20);
}

// Rows give the text already present, the clipboard text and the result. A paste that would pass
// 20 characters is dropped whole, not cut: 16 plus 5 stays at 16, 16 plus 4 makes exactly 20, and
// 25 into an empty field leaves it empty.
void TestPasswordEdit::paste_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    const QString sixteen(16, QChar(u's'));
    QTest::newRow("25 characters") << QString() << QString(25, QChar(u'p')) << QString();
    QTest::newRow("one too many") << sixteen << QStringLiteral("abcde") << sixteen;
    QTest::newRow("fits exactly") << sixteen << QStringLiteral("abcd")
                                  << sixteen + QStringLiteral("abcd");
}

// Checks both Ctrl+V and Shift+Insert, resetting the text and moving the caret to the end before
// each.
void TestPasswordEdit::paste() {
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    m_pass->setText(before);
    m_pass->end(false);
    QApplication::clipboard()->setText(pasted);
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_pass->text(), after);
    m_pass->setText(before);
    m_pass->end(false);
    press(Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(m_pass->text(), after);
}

// With the whole text selected, Ctrl+C, Ctrl+Insert and Ctrl+X leave the clipboard at its earlier
// value and the text unchanged. A keyboard context-menu request must leave no visible QMenu.
void TestPasswordEdit::noCopyNoCut() {
    type(QStringLiteral("secret"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    m_pass->selectAll();
    press(Qt::Key_C, Qt::ControlModifier);
    press(Qt::Key_Insert, Qt::ControlModifier);
    press(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(m_pass->text(), QStringLiteral("secret"));

    // Nor a context menu that would offer them.
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                m_pass->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(m_pass, &menuEvent);
    for (const QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<const QMenu *>(top) || !top->isVisible());
}

// Leaving with Tab and coming back with Shift+Backtab puts the caret at 0 and selects all the
// text.
void TestPasswordEdit::focusSelectsFromStart() {
    type(QStringLiteral("secret"));
    press(Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("loginbtn"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusedName(), QStringLiteral("passEdit"));
    QCOMPARE(m_pass->cursorPosition(), 0);
    QCOMPARE(m_pass->selectedText(), QStringLiteral("secret"));
    // Enter moves on to the login button without pressing it.
    press(Qt::Key_Return);
    QCOMPARE(focusedName(), QStringLiteral("loginbtn"));
    QVERIFY(m_form->calls.isEmpty());
}

// Rows give a starting caret position in the 13-character text used below, and the word-move keys
// to press from there. Position 13 is the end of that text.
void TestPasswordEdit::wordMovesAsInOtherFields_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<QKeyCombination>>("keys");
    const QKeyCombination next(Qt::ControlModifier, Qt::Key_Right);
    const QKeyCombination previous(Qt::ControlModifier, Qt::Key_Left);
    const QKeyCombination selectNext(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Right);
    const QKeyCombination selectPrevious(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Left);
    QTest::newRow("forward") << 0 << QList<QKeyCombination>{next, next, next};
    QTest::newRow("backward") << 13 << QList<QKeyCombination>{previous, previous, previous};
    QTest::newRow("select forward") << 1 << QList<QKeyCombination>{selectNext, selectNext};
    QTest::newRow("select backward") << 13 << QList<QKeyCombination>{selectPrevious};
}

// walk sets up a field, presses the row's keys, and records the caret and selected text after each
// one. passEdit must give the same stops as nameEdit. The last check rules out a first move that
// jumps to either end of the text.
void TestPasswordEdit::wordMovesAsInOtherFields() {
    QFETCH(int, start);
    QFETCH(QList<QKeyCombination>, keys);
    const QString text = QStringLiteral("ab cd-ef 密码 9");
    // Where each key leaves the caret and the selection.
    const auto walk = [&](QLineEdit *field) {
        field->setFocus(Qt::TabFocusReason);
        field->setText(text);
        field->setCursorPosition(start);
        QList<QPair<int, QString>> stops;
        for (const QKeyCombination key : keys) {
            press(key.key(), key.keyboardModifiers());
            stops.append({field->cursorPosition(), field->selectedText()});
        }
        return stops;
    };
    const QList<QPair<int, QString>> stops = walk(m_pass);
    QCOMPARE(stops, walk(m_form->nameEdit));
    // By words, not to the ends.
    QVERIFY(stops.first().first != 0 && stops.first().first != text.size());
}

// Typing secret and then Backspace gives secre. Every platform binding for Undo and for Redo must
// leave that text as it is.
void TestPasswordEdit::undoChangesNothing() {
    type(QStringLiteral("secret"));
    press(Qt::Key_Backspace);
    for (const QKeySequence::StandardKey key : {QKeySequence::Undo, QKeySequence::Redo}) {
        for (const QKeySequence &shortcut : QKeySequence::keyBindings(key)) {
            QTest::keySequence(m_pass, shortcut);
            QCOMPARE(m_pass->text(), QStringLiteral("secre"));
        }
    }
}

QTEST_MAIN(TestPasswordEdit)
#include "tst_passwordedit.moc"
