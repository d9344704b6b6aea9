#include "recordingform.h"
#include "uitest.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <memory>

using namespace uitest;

class TestPasswordEdit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void typingStopsAtTwenty();
    void paste_data();
    void paste();
    void noCopyNoCut();
    void focusSelectsFromStart();

private:
    std::unique_ptr<RecordingForm> m_form;
    QLineEdit *m_pass = nullptr;
};

void TestPasswordEdit::init() {
    m_form = std::make_unique<RecordingForm>();
    QVERIFY(showActive(*m_form));
    m_pass = m_form->passEdit;
    m_pass->setFocus(Qt::TabFocusReason);
}

void TestPasswordEdit::cleanup() {
    m_form.reset();
}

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

void TestPasswordEdit::noCopyNoCut() {
    type(QStringLiteral("secret"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    m_pass->selectAll();
    press(Qt::Key_C, Qt::ControlModifier);
    press(Qt::Key_Insert, Qt::ControlModifier);
    press(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(m_pass->text(), QStringLiteral("secret"));
}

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

QTEST_MAIN(TestPasswordEdit)
#include "tst_passwordedit.moc"
