/*
 * Qt Test cases for the login panel that floats inside the main window. They cover its caption
 * close button, dragging by the caption bar, clamping of that drag to the parent area, and keeping
 * the dropped position when the panel or the window is shown again. Positions are read with pos(),
 * in the parent's coordinates.
 */
#include "testing/statustexts.h"
#include "testing/uitest.h"
#include "windowtest.h"

#include <QTest>
#include <QToolButton>

using namespace uitest;

class TestLoginPanel : public uitest::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void closeButtonOnlyHides();
    void dragByCaptionBar();
    void dragStaysInsideWindow();
    void dragOutsideCaptionDoesNothing();
    void placeKeptWhenShownAgain();
};

// The close button takes no focus and lies within the caption height. Clicking it only hides the
// panel: the position, status text and typed shop id stay, and no call is recorded. The focus then
// rests on the window, so Tab starts the cycle again at pageButtons.
void TestLoginPanel::closeButtonOnlyHides() {
    m_form->shopidEdit->setText(QStringLiteral("123"));
    m_form->setStatusText(veltaro::test::kLoginFailed);
    const QPoint place = m_form->loginpanel->pos();
    QToolButton *close = m_form->loginpanel->closeButton();
    QCOMPARE(close->focusPolicy(), Qt::NoFocus);
    QVERIFY(close->geometry().bottom() < veltaro::LoginPanel::kCaptionHeight);

    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!m_form->loginpanel->isVisible());
    QCOMPARE(m_form->loginpanel->pos(), place);
    QCOMPARE(m_form->statusText(), veltaro::test::kLoginFailed);
    QCOMPARE(m_form->shopidEdit->text(), QStringLiteral("123"));
    QVERIFY(m_form->calls.isEmpty());
    // The focus rests on the window; Tab goes on from the start of the cycle.
    QCOMPARE(focused(), static_cast<QWidget *>(m_form.get()));
    press(Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("pageButtons"));
}

// Pressing at (50, 10), within the caption, and moving to (10, 40) shifts the panel by (-40, 30)
// while the button is still down. The release moves it no further.
void TestLoginPanel::dragByCaptionBar() {
    const QPoint start = m_form->loginpanel->pos();
    QTest::mousePress(m_form->loginpanel, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseMove(m_form->loginpanel, QPoint(10, 40));
    QCOMPARE(m_form->loginpanel->pos(), start + QPoint(-40, 30));
    QTest::mouseRelease(m_form->loginpanel, Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(m_form->loginpanel->pos(), start + QPoint(-40, 30));
    QVERIFY(m_form->loginpanel->isVisible());
}

// A far drag up-left stops at (0, 0), and a far drag down-right stops at the parent size less 297
// by 179. At that lowest place the panel lies over the status bar and is the widget found there.
// The login button's bottom-right corner, mapped by the panel's position as its parent, is still
// found as loginbtn.
void TestLoginPanel::dragStaysInsideWindow() {
    QWidget *panel = m_form->loginpanel;
    const QSize area = panel->parentWidget()->size();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseMove(panel, QPoint(-1000, -1000));
    QCOMPARE(panel->pos(), QPoint(0, 0));
    QTest::mouseMove(panel, QPoint(2000, 2000));
    QCOMPARE(panel->pos(), QPoint(area.width() - 297, area.height() - 179));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(50, 10));
    // Its lower edge, over the status bar, is the panel's and shows its login button whole.
    const QPoint overStatusBar = panel->geometry().bottomLeft() + QPoint(5, -2);
    QVERIFY(m_form->StatusBar1->geometry().contains(overStatusBar));
    QCOMPARE(m_form->childAt(overStatusBar), panel);
    const QRect button = m_form->loginbtn->geometry().translated(panel->pos());
    QCOMPARE(m_form->childAt(button.bottomRight()), m_form->loginbtn);
}

// A press at (5, 100), below the caption bar, starts no drag, so the following move leaves the
// panel where it was.
void TestLoginPanel::dragOutsideCaptionDoesNothing() {
    const QPoint start = m_form->loginpanel->pos();
    QTest::mousePress(m_form->loginpanel, Qt::LeftButton, {}, QPoint(5, 100));
    QTest::mouseMove(m_form->loginpanel, QPoint(60, 150));
    QTest::mouseRelease(m_form->loginpanel, Qt::LeftButton, {}, QPoint(60, 150));
    QCOMPARE(m_form->loginpanel->pos(), start);
}

// Drags by (-30, -5), then hides the panel with the close button and shows it again, and then does
// the same with the window. The dropped position must survive both.
void TestLoginPanel::placeKeptWhenShownAgain() {
    QTest::mousePress(m_form->loginpanel, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseMove(m_form->loginpanel, QPoint(20, 5));
    QTest::mouseRelease(m_form->loginpanel, Qt::LeftButton, {}, QPoint(50, 10));
    const QPoint dropped = m_form->loginpanel->pos();
    QTest::mouseClick(m_form->loginpanel->closeButton(), Qt::LeftButton);
    m_form->loginpanel->show();
    QCOMPARE(m_form->loginpanel->pos(), dropped);
    // Showing the window again does not centre the panel again either.
    m_form->hide();
    m_form->show();
    QCOMPARE(m_form->loginpanel->pos(), dropped);
}

QTEST_MAIN(TestLoginPanel)
#include "tst_loginpanel.moc"
