/*
 * Checks the main window as assistive technology sees it, reaching each control through the
 * accessible tree that walk and inTree search from the window. The tests cover names, roles and
 * required marks, the banner's press action and the login panel's visibility. They also cover the
 * status bar's two panels and their geometry, what the price and password fields expose, and
 * editing through the editable-text interface. The form and the press, type and focused helpers
 * come from the WindowTest base, and the form's calls list records which handlers ran.
 */
#include "testing/statustexts.h"
#include "testing/uitest.h"
#include "ui/form1.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace uitest;

namespace {

// Every interface in the tree under root, depth first.
QList<QAccessibleInterface *> walk(QAccessibleInterface *root) {
    // Walks pre-order: the root comes first, then each child's subtree in index order, skipping
    // children reported as null. The root must not be null.
    QList<QAccessibleInterface *> all{root};
    for (int index = 0; index < root->childCount(); ++index) {
        QAccessibleInterface *child = root->child(index);
        if (child)
            all += walk(child);
    }
    return all;
}

// The interface of a control as assistive technology reaches it: through the window's tree.
QAccessibleInterface *inTree(QWidget *window, const QObject *control) {
    // Returns the first interface whose object is the control, or null if the tree never reaches
    // it; each call makes a new walk.
    for (QAccessibleInterface *iface : walk(QAccessible::queryAccessibleInterface(window))) {
        if (iface->object() == control)
            return iface;
    }
    return nullptr;
}

} // namespace

class TestAccessibility : public uitest::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void names_data();
    void names();
    void everyFieldAndButtonNamed();
    void bannerFollowsLink();
    void hiddenLoginPanelLeavesVisibleTree();
    void statusLinePanels();
    void priceFieldExposesWhatItShows();
    void passwordFieldExposesNoCharacters();
    void editingKeepsFieldRules_data();
    void editingKeepsFieldRules();
};

// Each row's tag is a control's object name, followed by the expected name, the role and whether
// the description must mark the control as required. field() covers the line edits, all with role
// EditableText. The banner must be a link named by the vendor home URL, and the Form1 row is the
// window itself.
void TestAccessibility::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<bool>("required");

    const auto row = [](const char *control, const QString &name, QAccessible::Role role,
                        bool required = false) {
        QTest::newRow(control) << name << role << required;
    };
    const auto field = [&row](const char *control, const char *name, bool required = false) {
        row(control, QString::fromUtf8(name), QAccessible::EditableText, required);
    };
    field("barcodeinputEdit", "商品条码", true);
    field("nameEdit", "商品名称", true);
    field("goodsNoEdit", "商品货号");
    field("sizeEdit", "规格");
    field("costpriceEdit", "进价");
    field("priceEdit", "零售价");
    field("price2Edit", "会员价");
    field("amountEdit", "数量", true);
    field("barcodeEdit2", "商品条码", true);
    field("amountEdit2", "盘点数量", true);
    field("shopidEdit", "店铺ID");
    field("passEdit", "密码");
    row("saveBtn", QStringLiteral("提交录入"), QAccessible::Button);
    row("pandianBtn", QStringLiteral("提交盘点数量"), QAccessible::Button);
    row("loginbtn", QStringLiteral("登录"), QAccessible::Button);
    row("closeButton", QStringLiteral("关闭"), QAccessible::Button);
    row("Image1", veltaro::VendorHomeUrl(), QAccessible::Link);
    row("loginpanel", QStringLiteral("登录(同手机APP登录密码)"), QAccessible::Grouping);
    row("Form1", QStringLiteral("Veltaro收银系统-远程入库"), QAccessible::Window);
    row("TabSheet1", QStringLiteral("远程入库"), QAccessible::Client);
    row("TabSheet2", QStringLiteral("远程盘点"), QAccessible::Client);
}

void TestAccessibility::names() {
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(bool, required);

    // The window is not its own child, so the tag equal to the form's object name selects the form
    // itself.
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    QWidget *control =
        tag == m_form->objectName() ? m_form.get() : m_form->findChild<QWidget *>(tag);
    QVERIFY(control);
    QAccessibleInterface *iface = inTree(m_form.get(), control);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->role(), role);
    // Only required fields carry a description, and all other controls must have none.
    QCOMPARE(iface->text(QAccessible::Description), required ? QStringLiteral("必填") : QString());
}

// Every line edit and button must be reachable in the tree and named. The floor of 16 matches the
// 12 fields and 4 buttons listed in names_data, so the loop cannot pass by finding no controls.
void TestAccessibility::everyFieldAndButtonNamed() {
    QWidgetList controls;
    for (QLineEdit *field : m_form->findChildren<QLineEdit *>())
        controls << field;
    for (QAbstractButton *button : m_form->findChildren<QAbstractButton *>())
        controls << button;
    QVERIFY(controls.size() >= 16);
    for (const QWidget *control : controls) {
        const QAccessibleInterface *iface = inTree(m_form.get(), control);
        QVERIFY2(iface, qPrintable(control->objectName()));
        // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): QVERIFY2 has returned on null.
        QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
    }
}

void TestAccessibility::bannerFollowsLink() {
    // Pressing the banner through its accessible action must emit its clicked signal exactly once.
    QSignalSpy clicked(m_form->Image1, &veltaro::BannerImage::clicked);
    QAccessibleActionInterface *actions = inTree(m_form.get(), m_form->Image1)->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicked.count(), 1);
}

// Closing the login panel with its close button must mark both the panel and a field inside it
// invisible, and showing the panel again clears that. The interfaces fetched before the click are
// the same ones checked afterwards.
void TestAccessibility::hiddenLoginPanelLeavesVisibleTree() {
    QAccessibleInterface *panel = inTree(m_form.get(), m_form->loginpanel);
    QAccessibleInterface *shopId = inTree(m_form.get(), m_form->shopidEdit);
    QVERIFY(!panel->state().invisible);
    QVERIFY(!shopId->state().invisible);

    QTest::mouseClick(m_form->loginpanel->closeButton(), Qt::LeftButton);
    QVERIFY(panel->state().invisible);
    QVERIFY(shopId->state().invisible);

    m_form->loginpanel->show();
    QVERIFY(!panel->state().invisible);
    QVERIFY(!shopId->state().invisible);
}

// The status bar exposes exactly two panels, addressed by the StatusBar index constants. The
// status line starts with an empty name and follows setStatusText through the same interface, and
// the notice is named by the bar's notice text.
void TestAccessibility::statusLinePanels() {
    veltaro::StatusBar *bar = m_form->StatusBar1;
    QAccessibleInterface *iface = inTree(m_form.get(), bar);
    QCOMPARE(iface->role(), QAccessible::StatusBar);
    QCOMPARE(iface->childCount(), 2);
    QAccessibleInterface *statusLine = iface->child(veltaro::StatusBar::kStatusLinePanel);
    QAccessibleInterface *notice = iface->child(veltaro::StatusBar::kNoticePanel);
    QCOMPARE(statusLine->role(), QAccessible::StaticText);
    QCOMPARE(statusLine->text(QAccessible::Name), QString());
    QCOMPARE(notice->text(QAccessible::Name), bar->noticeText());

    m_form->setStatusText(veltaro::test::kStockTakeDone);
    QCOMPARE(statusLine->text(QAccessible::Name), veltaro::test::kStockTakeDone);

    // The panels stand where they are drawn and lead back to the bar.
    QCOMPARE(statusLine->parent(), iface);
    QCOMPARE(iface->indexOfChild(notice), veltaro::StatusBar::kNoticePanel);
    // The status line spans kStatusLineWidth from the bar's left edge, and the notice ends at the
    // bar's right edge. Hit tests 10 pixels in from each edge at mid-height must land on the
    // matching panel.
    const QRect barRect = iface->rect();
    QCOMPARE(statusLine->rect().left(), barRect.left());
    QCOMPARE(notice->rect().right(), barRect.right());
    QCOMPARE(statusLine->rect().width(), veltaro::StatusBar::kStatusLineWidth);
    QCOMPARE(iface->childAt(barRect.left() + 10, barRect.center().y()), statusLine);
    QCOMPARE(iface->childAt(barRect.right() - 10, barRect.center().y()), notice);
}

// Without focus, a price field shows 1234.5 grouped with two decimals as 1,234.50, and with focus
// it shows the raw text. Its value and its text interface must agree in both states, and tabbing
// away restores the grouped form.
void TestAccessibility::priceFieldExposesWhatItShows() {
    QVERIFY(m_form->priceEdit->setPriceText(QStringLiteral("1234.5")));
    QAccessibleInterface *iface = inTree(m_form.get(), m_form->priceEdit);
    // As its value and as its text.
    const auto exposed = [iface] {
        QAccessibleTextInterface *text = iface->textInterface();
        return QStringList{iface->text(QAccessible::Value), text->text(0, text->characterCount())};
    };
    const QStringList display{QStringLiteral("1,234.50"), QStringLiteral("1,234.50")};
    QCOMPARE(exposed(), display);
    m_form->focusControl(m_form->priceEdit);
    QCOMPARE(exposed(), (QStringList{QStringLiteral("1234.5"), QStringLiteral("1234.5")}));
    press(Qt::Key_Tab);
    QCOMPARE(exposed(), display);
}

// The typed text mixes letters, a digit and a Chinese character. No character of it may appear in
// the name, value or description, or in any text the text interface returns by range, by line or
// after an offset.
void TestAccessibility::passwordFieldExposesNoCharacters() {
    m_form->focusControl(m_form->passEdit);
    const QString typed = QStringLiteral("ab1中x");
    type(typed);
    QCOMPARE(m_form->passEdit->text(), typed);

    QAccessibleInterface *iface = inTree(m_form.get(), m_form->passEdit);
    QVERIFY(iface->state().passwordEdit);
    QAccessibleTextInterface *text = iface->textInterface();
    int start = 0;
    int end = 0;
    const QStringList exposed{
        iface->text(QAccessible::Name),
        iface->text(QAccessible::Value),
        iface->text(QAccessible::Description),
        text->text(0, static_cast<int>(typed.size())),
        text->textAtOffset(0, QAccessible::LineBoundary, &start, &end),
        text->textAfterOffset(0, QAccessible::CharBoundary, &start, &end),
    };
    for (const QString &seen : exposed) {
        for (const QChar c : typed)
            QVERIFY2(!seen.contains(c), qPrintable(seen));
    }
}

// Each row edits one field through accessibility and gives the text the field must hold
// afterwards. Quantity fields drop letters and minus signs, and a line break or tab never enters a
// text field.
void TestAccessibility::editingKeepsFieldRules_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("how"); // insert, replace, delete or value
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");

    const QString letters(16, QChar(u'x'));
    const auto row = [](const char *tag, const char *field, bool focused, const QString &before,
                        const char *how, int start, int end, const QString &text,
                        const QString &after) {
        QTest::newRow(tag) << QString::fromLatin1(field) << focused << before
                           << QString::fromLatin1(how) << start << end << text << after;
    };
    row("quantity, letters", "amountEdit", true, {}, "insert", 0, 0, letters, {});
    row("quantity, filtered", "amountEdit", false, QStringLiteral("1"), "insert", 1, 1,
        QStringLiteral("2a.5-"), QStringLiteral("12.5"));
    // Setting the value replaces the whole text, so 12 goes and only the first 8 characters of
    // 1234567890 remain.
    row("quantity, limit", "amountEdit", true, QStringLiteral("12"), "value", 0, 0,
        QStringLiteral("1234567890"), QStringLiteral("12345678"));
    // Replacing b in abc with 20 letters keeps only 13 of them, so the text stops at 15
    // characters: a, 13 y and c.
    row("text, limit", "sizeEdit", false, QStringLiteral("abc"), "replace", 1, 2,
        QString(20, QChar(u'y')), QStringLiteral("a") + QString(13, QChar(u'y')) + u'c');
    // Everything from the first line break on is dropped.
    row("text, line break", "shopidEdit", true, {}, "insert", 0, 0, QStringLiteral("1\r2\n3"),
        QStringLiteral("1"));
    row("text, tab", "nameEdit", false, QStringLiteral("ab"), "insert", 1, 1, QStringLiteral("\t-"),
        QStringLiteral("a-b"));
    row("text, delete", "goodsNoEdit", false, QStringLiteral("abcdef"), "delete", 2, 4, {},
        QStringLiteral("abef"));
    // The 18 existing characters stay and only the first two inserted letters fit, reaching 20.
    row("password, limit", "passEdit", true, QString(18, QChar(u'p')), "insert", 0, 0,
        QStringLiteral("abc"), QStringLiteral("ab") + QString(18, QChar(u'p')));
    // Without the focus, a price field takes up what was entered at once and shows it grouped.
    row("price, letters", "priceEdit", false, {}, "value", 0, 0, QStringLiteral("zzz"),
        QStringLiteral("0.00"));
    row("price, number", "priceEdit", false, {}, "value", 0, 0, QStringLiteral("1234.5"),
        QStringLiteral("1,234.50"));
    // The third decimal is dropped as the text goes in.
    row("price, third decimal", "costpriceEdit", true, {}, "insert", 0, 0, QStringLiteral("1.234"),
        QStringLiteral("1.23"));
    // The minus stays but the digit after it does not.
    row("price, minus", "price2Edit", true, {}, "replace", 0, 0, QStringLiteral("-5"),
        QStringLiteral("-"));
}

// Edits run with the first page in front, and before is set only when it is non-empty. Afterwards
// the field must hold the expected text, the focus must not have moved, and no form handler may
// have run.
void TestAccessibility::editingKeepsFieldRules() {
    QFETCH(QString, field);
    QFETCH(bool, focused);
    QFETCH(QString, before);
    QFETCH(QString, how);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, text);
    QFETCH(QString, after);

    auto *control = m_form->findChild<QLineEdit *>(field);
    QVERIFY(control);
    m_form->PageControl1->setCurrentWidget(m_form->TabSheet1);
    if (!before.isEmpty())
        control->setText(before);
    if (focused)
        m_form->focusControl(control);
    // When the field is not focused, whatever held the focus before the edit must still hold it
    // afterwards.
    QWidget *focusBefore = focused ? control : uitest::focused();

    QAccessibleInterface *iface = inTree(m_form.get(), control);
    QAccessibleEditableTextInterface *editable = iface->editableTextInterface();
    QVERIFY(editable);
    // Any how other than insert, replace or delete sets the accessible value, which replaces the
    // whole text.
    if (how == QLatin1String("insert"))
        editable->insertText(start, text);
    else if (how == QLatin1String("replace"))
        editable->replaceText(start, end, text);
    else if (how == QLatin1String("delete"))
        editable->deleteText(start, end);
    else
        iface->setText(QAccessible::Value, text);

    QCOMPARE(control->text(), after);
    QCOMPARE(uitest::focused(), focusBefore);
    QVERIFY(m_form->calls.isEmpty());
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
