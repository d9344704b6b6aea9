/*
 * Checks the main form inside the test process: its first state, control geometry and input
 * limits, captions, the banner's link, the status bar's panels and painting, the page buttons, and
 * where the login panel is centred for various window frames. The helpers only observe.
 * UrlRecorder takes the place of the desktop's handler for the vendor address, ButtonRecorder
 * copies the push-button options a widget hands its style, FramedForm reports a window frame
 * chosen by the test, and inkIn counts red pixels in a grab. Most tests use m_form from
 * WindowTest; the centring test builds and shows its own FramedForm.
 */
#include "recordingform.h"
#include "testing/statustexts.h"
#include "testing/uitest.h"
#include "ui/application.h"
#include "ui/form1.h"
#include "windowtest.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QExposeEvent>
#include <QImage>
#include <QMoveEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QUrl>

using namespace uitest;

// Records the addresses handed to the desktop for opening.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // Its name must match the method name passed to QDesktopServices::setUrlHandler, which invokes
    // it by name.
    void open(const QUrl &url) { opened << url; }
};

// Records the push buttons that a widget asks its style to draw.
class ButtonRecorder : public QProxyStyle {
public:
    // Mutable because drawControl is const; each entry is a copy of the option as it was at draw
    // time.
    mutable QList<QStyleOptionButton> buttons;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        if (element == CE_PushButton) {
            if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
                buttons << *button;
        }
        // Forwarding keeps the widget painted normally while its buttons are recorded.
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// The window with a frame of the test's choosing in place of what the window system tells.
class FramedForm : public RecordingForm {
public:
    // Returned as is by windowFrameMargins; the centring test changes it and then notifies the
    // form, standing in for the window system reporting a frame.
    QMargins frame;

protected:
    QMargins windowFrameMargins() const override { return frame; }
};

namespace {

// How many pixels of a rectangle carry the status bar's red ink.
int inkIn(const QImage &image, const QRect &rect) {
    int inked = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) - qGreen(pixel) > 60)
                ++inked;
        }
    }
    return inked;
}

} // namespace

class TestForm1 : public uitest::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void firstShow();
    void layout_data();
    void layout();
    void captionAndApplicationTitle();
    void bannerOpensVendorPage();
    void statusBarPanels_data();
    void statusBarPanels();
    void pageButtons();
    void loginPanelCentredWithFrame_data();
    void loginPanelCentredWithFrame();
};

// The form opens at a fixed 625 by 557 with only a close button, its frame centred on the
// available screen to within a pixel. The login panel is centred on the outer width: with no
// frame, (625 - 297) / 2 = 164.
void TestForm1::firstShow() {
    RecordingForm &form = *m_form;
    QCOMPARE(form.size(), QSize(625, 557));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));

    const QRect screen = form.screen()->availableGeometry();
    const QRect outer = form.frameGeometry();
    QVERIFY(qAbs(outer.center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(outer.center().y() - screen.center().y()) <= 1);

    QVERIFY(form.loginpanel->isVisible());
    QCOMPARE(form.loginpanel->pos(), QPoint((outer.width() - 297) / 2, 211));
    QCOMPARE(form.activePageIndex(), 0);
    QVERIFY(form.TabSheet1->isVisible());
    // Focus starts in the login panel's shop ID field.
    QCOMPARE(focusedName(), QStringLiteral("shopidEdit"));
    QCOMPARE(form.statusText(), QString());
    QCOMPARE(form.StatusBar1->noticeText(),
             QStringLiteral("*需配合Veltaro收银V2023版使用，电脑端需打开运行"));
    for (QLineEdit *price : QList<QLineEdit *>{form.costpriceEdit, form.priceEdit, form.price2Edit})
        QCOMPARE(price->text(), QStringLiteral("0.00"));
    for (QLineEdit *field : QList<QLineEdit *>{
             form.barcodeinputEdit, form.nameEdit, form.goodsNoEdit, form.sizeEdit, form.amountEdit,
             form.barcodeEdit2, form.amountEdit2, form.shopidEdit, form.passEdit})
        QVERIFY(field->text().isEmpty());
    // Showing the form alone must record no calls.
    QVERIFY(form.calls.isEmpty());
}

// Each row's tag is a control's object name, and its other columns the expected parent, geometry,
// text and input limit; a limit of -1 means the control has none to check.
void TestForm1::layout_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");

    const auto row = [](const char *name, const char *parent, QRect geometry, const char *text,
                        int limit = -1) {
        QTest::newRow(name) << QString::fromUtf8(parent) << geometry << QString::fromUtf8(text)
                            << limit;
    };
    row("Image1", "Form1", {0, 0, 625, 130}, "");
    row("PageControl1", "Form1", {0, 133, 625, 388}, "");
    row("StatusBar1", "Form1", {0, 535, 625, 22}, "");
    row("Label2", "TabSheet1", {62, 17, 92, 15}, "商品条码(*):");
    row("barcodeinputEdit", "TabSheet1", {162, 11, 268, 26}, "", 30);
    row("Label3", "TabSheet1", {62, 54, 92, 15}, "商品名称(*):");
    row("nameEdit", "TabSheet1", {162, 48, 268, 26}, "", 50);
    row("Label21", "TabSheet1", {86, 91, 68, 15}, "商品货号:");
    row("goodsNoEdit", "TabSheet1", {162, 85, 268, 26}, "", 30);
    row("Label37", "TabSheet1", {116, 129, 38, 15}, "规格:");
    row("sizeEdit", "TabSheet1", {162, 123, 268, 26}, "", 15);
    row("Label7", "TabSheet1", {116, 167, 38, 15}, "进价:");
    row("costpriceEdit", "TabSheet1", {162, 160, 268, 27}, "0.00", 9);
    row("Label5", "TabSheet1", {101, 205, 53, 15}, "零售价:");
    row("priceEdit", "TabSheet1", {162, 198, 268, 27}, "0.00", 9);
    row("Label10", "TabSheet1", {101, 242, 53, 15}, "会员价:");
    row("price2Edit", "TabSheet1", {162, 235, 268, 27}, "0.00", 9);
    row("Label1", "TabSheet1", {98, 280, 56, 14}, "数量(*):");
    row("amountEdit", "TabSheet1", {162, 273, 268, 26}, "", 8);
    row("saveBtn", "TabSheet1", {241, 312, 110, 36}, "提交录入");
    row("Label4", "TabSheet2", {64, 25, 92, 15}, "商品条码(*):");
    row("barcodeEdit2", "TabSheet2", {163, 19, 268, 26}, "", 30);
    row("Label6", "TabSheet2", {72, 80, 84, 14}, "盘点数量(*):");
    row("amountEdit2", "TabSheet2", {163, 73, 268, 26}, "", 8);
    row("pandianBtn", "TabSheet2", {220, 129, 151, 36}, "提交盘点数量");
    row("sellerinputLbl", "loginpanel", {14, 51, 61, 15}, "店铺ID：");
    row("shopidEdit", "loginpanel", {80, 45, 158, 26}, "", 6);
    row("Label13", "loginpanel", {29, 95, 45, 15}, "密码：");
    row("passEdit", "loginpanel", {80, 89, 158, 25}, "", 20);
    row("loginbtn", "loginpanel", {111, 131, 88, 27}, "登录");
}

void TestForm1::layout() {
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, limit);

    // The data tag doubles as the object name to look up.
    auto *control = m_form->findChild<QWidget *>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->property("text").toString(), text);
    if (limit >= 0)
        QCOMPARE(control->property("inputLimit").toInt(), limit);
    // For direct children of the form, mapping the origin into form coordinates confirms nothing
    // sits between the control and the form.
    if (parent == QLatin1String("Form1"))
        QCOMPARE(control->mapTo(m_form.get(), QPoint()), geometry.topLeft());
}

// The caption and application name are separate strings, and the application name must not be
// added to the caption by the platform.
void TestForm1::captionAndApplicationTitle() {
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Veltaro收银系统-远程入库"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Veltaro收银入库盘点"));
    // A display name set on its own would be appended to the caption by the platform; unset, it
    // follows the application name.
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    // Called again after the probe has changed the application name.
    veltaro::setUpApplication();

    QCOMPARE(m_form->PageControl1->tabText(0), QStringLiteral("远程入库"));
    QCOMPARE(m_form->PageControl1->tabText(1), QStringLiteral("远程盘点"));
    // The same 27-pixel tab height is what pageButtons checks on the drawn buttons.
    QCOMPARE(m_form->PageControl1->tabBar()->tabRect(0).height(), 27);
    QCOMPARE(m_form->loginpanel->windowTitle(), QStringLiteral("登录(同手机APP登录密码)"));
}

// The recorder is installed for the vendor address's scheme, so the click is recorded instead of
// reaching a browser; the status set first must survive the click unchanged.
void TestForm1::bannerOpensVendorPage() {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QUrl(veltaro::VendorHomeUrl()).scheme(), &recorder, "open");
    m_form->setStatusText(veltaro::test::kLoginDone);
    QCOMPARE(m_form->Image1->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(m_form->Image1->pixmap().size(), QSize(600, 130));
    QVERIFY(m_form->Image1->hasScaledContents());

    // Clicks inside the banner's 600 by 130 image area.
    QTest::mouseClick(m_form->Image1, Qt::LeftButton, {}, QPoint(300, 60));
    // Removed before the comparisons so a failing check cannot leave the recorder installed.
    QDesktopServices::unsetUrlHandler(QUrl(veltaro::VendorHomeUrl()).scheme());
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(veltaro::VendorHomeUrl())});
    QCOMPARE(m_form->statusText(), veltaro::test::kLoginDone);
}

// statusWhole is false only for the doubled text, which is made to be wider than the 400-pixel
// status panel.
void TestForm1::statusBarPanels_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("statusWhole");
    QTest::newRow("no status") << QString() << true;
    QTest::newRow("short status") << veltaro::test::kLoginDone << true;
    QTest::newRow("long status") << veltaro::test::kStockInDone << true;
    QTest::newRow("status wider than its panel")
        << veltaro::test::kStockInDone + veltaro::test::kStockInDone << false;
}

void TestForm1::statusBarPanels() {
    QFETCH(QString, status);
    QFETCH(bool, statusWhole);
    using veltaro::StatusBar;
    StatusBar *bar = m_form->StatusBar1;
    QCOMPARE(bar->font().pixelSize(), 13);
    QCOMPARE(bar->palette().color(QPalette::WindowText), QColor(Qt::red));
    m_form->setStatusText(status);
    QCOMPARE(m_form->statusText(), status);

    const QRect statusPanel = bar->panelRect(StatusBar::kStatusLinePanel);
    const QRect noticePanel = bar->panelRect(StatusBar::kNoticePanel);
    // The two panels split the form's 625-pixel width: 400 for the status line, 225 for the
    // notice.
    QCOMPARE(statusPanel, QRect(0, 0, 400, 22));
    QCOMPARE(noticePanel, QRect(400, 0, 225, 22));

    // Each text inside its own panel, the notice at the bar's right edge, the divider between.
    const QRect statusRect = bar->statusTextRect();
    const QRect noticeRect = bar->noticeTextRect();
    QVERIFY(statusRect.left() >= 0 && statusRect.left() < 10);
    QVERIFY(statusRect.right() < statusPanel.right());
    QVERIFY(noticeRect.left() > noticePanel.left() + 1);
    QVERIFY(bar->width() - noticeRect.right() <= 4);

    const QFontMetrics metrics = bar->fontMetrics();
    const QChar ellipsis(0x2026);
    const QString shownStatus = bar->shownStatusText();
    if (statusWhole) {
        QCOMPARE(shownStatus, status);
        // Shown whole, the text rectangle is exactly as wide as the text's advance.
        QCOMPARE(statusRect.width(), metrics.horizontalAdvance(status));
    } else {
        QVERIFY(shownStatus.endsWith(ellipsis));
        // chopped(1) drops the trailing ellipsis; what remains must be the start of the full
        // status.
        QVERIFY(status.startsWith(shownStatus.chopped(1)));
        QVERIFY(metrics.horizontalAdvance(shownStatus) <= statusRect.width());
    }

    // The notice is wider than its panel at the window's font: it loses its start and keeps its
    // end, the instruction, whatever the status line holds; the tooltip has it whole.
    const QString notice = bar->noticeText();
    QVERIFY(metrics.horizontalAdvance(notice) > noticePanel.width());
    const QString shownNotice = bar->shownNoticeText();
    QVERIFY(shownNotice.startsWith(ellipsis));
    QVERIFY(shownNotice.endsWith(QStringLiteral("电脑端需打开运行")));
    // mid(1) drops the leading ellipsis; what remains must be the end of the full notice.
    QVERIFY(notice.endsWith(shownNotice.mid(1)));
    QVERIFY(metrics.horizontalAdvance(shownNotice) <= noticeRect.width());
    QCOMPARE(bar->toolTip(), notice);

    // What is painted keeps to those places: no ink between the two texts.
    const QImage image = bar->grab().toImage();
    // The grab is at the device pixel ratio, so logical rectangles are scaled before counting; at
    // a ratio of 2 the notice panel (400, 0, 225, 22) becomes (800, 0, 450, 44).
    const qreal scale = image.devicePixelRatio();
    const auto pixels = [scale](const QRect &rect) {
        return QRect(rect.topLeft() * scale, rect.size() * scale);
    };
    QVERIFY(inkIn(image, pixels(noticeRect)) > 0);
    // Ink in the status rectangle exactly when there is a status, so an empty status paints
    // nothing there.
    QCOMPARE(status.isEmpty(), inkIn(image, pixels(statusRect)) == 0);
    // Runs from the first pixel past the status text (left plus width, since right() is one less)
    // to the pixel before the notice, over the bar's full height.
    const QRect gap(QPoint(statusRect.left() + statusRect.width(), 0),
                    QPoint(noticeRect.left() - 1, bar->height() - 1));
    QCOMPARE(inkIn(image, pixels(gap)), 0);
}

// The page selector is drawn as flat push buttons yet must stay a tab list to assistive
// technology, and the front page's button must be drawn sunken, on and focused.
void TestForm1::pageButtons() {
    QTabBar *bar = m_form->PageControl1->tabBar();
    QCOMPARE(bar->objectName(), QStringLiteral("pageButtons"));
    // Still a tab bar to keyboard and assistive technology.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(iface->role(), QAccessible::PageTabList);
    for (const int index : {0, 1}) {
        QCOMPARE(iface->child(index)->role(), QAccessible::PageTab);
        QCOMPARE(iface->child(index)->text(QAccessible::Name), bar->tabText(index));
    }

    // Lives on the stack, so the bar's style is reset to the default at the end before it is
    // destroyed.
    ButtonRecorder style;
    bar->setStyle(&style);
    for (const int front : {0, 1}) {
        m_form->PageControl1->setCurrentIndex(front);
        // The bar is given focus so the front button can carry State_HasFocus.
        bar->setFocus(Qt::TabFocusReason);
        style.buttons.clear();
        // repaint paints at once, so the buttons are recorded before the checks read them.
        bar->repaint();
        // Exactly one draw per tab per paint, in tab order, so position in the list is the tab
        // index.
        QCOMPARE(style.buttons.size(), 2);
        for (const int index : {0, 1}) {
            const QStyleOptionButton &button = style.buttons.at(index);
            const bool inFront = index == front;
            QCOMPARE(button.text, m_form->PageControl1->tabText(index));
            QCOMPARE(button.rect, bar->tabRect(index));
            QCOMPARE(button.rect.height(), 27);
            QVERIFY(button.features.testFlag(QStyleOptionButton::Flat));
            QCOMPARE(button.state.testFlag(QStyle::State_Sunken), inFront);
            QCOMPARE(button.state.testFlag(QStyle::State_On), inFront);
            QCOMPARE(button.state.testFlag(QStyle::State_HasFocus), inFront);
        }
    }
    bar->setStyle(nullptr);
}

// atShow is the frame reported when the form is shown, told the one reported later through toldBy,
// and left the expected x of the login panel.
void TestForm1::loginPanelCentredWithFrame_data() {
    QTest::addColumn<QMargins>("atShow");
    QTest::addColumn<QMargins>("told");
    QTest::addColumn<QString>("toldBy"); // the window's first exposure or a move
    QTest::addColumn<bool>("draggedFirst");
    QTest::addColumn<int>("left");

    const QMargins none;
    const QMargins framed(4, 30, 4, 4);
    // No frame: (625 - 297) / 2 = 164.
    QTest::newRow("no frame ever") << none << none << "move" << false << 164;
    // A 4-pixel frame on each side: (625 + 4 + 4 - 297) / 2 = 168.
    QTest::newRow("frame known at show") << framed << framed << "move" << false << 168;
    QTest::newRow("uneven frame, truncated")
        << QMargins(1, 20, 2, 2) << none << "move" << false << 165;
    QTest::newRow("frame told by a move") << none << framed << "move" << false << 168;
    QTest::newRow("frame told at exposure") << none << framed << "expose" << false << 168;
    // The drag from x 50 to x 10 leaves the panel 40 pixels left of 164, and the frame told
    // afterwards does not re-centre it, so 124.
    QTest::newRow("frame told after a drag") << none << framed << "move" << true << 124;
}

void TestForm1::loginPanelCentredWithFrame() {
    QFETCH(QMargins, atShow);
    QFETCH(QMargins, told);
    QFETCH(QString, toldBy);
    QFETCH(bool, draggedFirst);
    QFETCH(int, left);

    FramedForm form;
    form.frame = atShow;
    QVERIFY(showActive(form));
    QWidget *panel = form.loginpanel;
    if (draggedFirst) {
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(50, 10));
        QTest::mouseMove(panel, QPoint(10, 10));
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(10, 10));
    }

    // Changes the reported frame, then sends either an expose to the native window or a move whose
    // old and new positions are equal, so only the notification differs between rows.
    const auto tell = [&form, &toldBy](const QMargins &frame) {
        form.frame = frame;
        if (toldBy == QLatin1String("expose")) {
            QExposeEvent exposed{QRegion(form.rect())};
            QCoreApplication::sendEvent(form.windowHandle(), &exposed);
        } else {
            QMoveEvent moved(form.pos(), form.pos());
            QCoreApplication::sendEvent(&form, &moved);
        }
    };
    // A null QMargins is all zeros; rows whose told frame is none send nothing after show.
    if (!told.isNull())
        tell(told);
    QCOMPARE(panel->pos(), QPoint(left, 211));

    // Once taken, the frame is not taken again.
    if (!form.frame.isNull()) {
        tell(QMargins(20, 20, 20, 20));
        QCOMPARE(panel->pos(), QPoint(left, 211));
    }
}

// A full GUI application, since the form is shown and painted within this process.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
