// The sheets window offscreen, driven by keys as a scanner and an operator type them: scans
// into one line, marks of doubtful barcodes, a scan that lands in a quantity cell, undo, sending
// against a scripted service, a second window on the same store, the table as assistive
// technology reads it, and the window's place kept.
#include "sheets/pendingscans.h"
#include "sheets/sheetlistmodel.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"
#include "sheetsui/problemsdialog.h"
#include "sheetsui/sheetsapplication.h"
#include "sheetsui/sheetswindow.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"
#include "tests/ui/uitest.h"

#include <QAccessible>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace veltaro;
using namespace std::chrono_literals;
using sheets::SheetLine;
using sheets::SheetModel;
using test::answerOnce;
using test::httpReply;
using uitest::focused;
using uitest::focusedName;
using uitest::press;
using uitest::type;

Q_DECLARE_METATYPE(veltaro::sheets::SheetModel::LineMark)

namespace {

const QString kShop = QStringLiteral("100001");
const QString kOtherShop = QStringLiteral("100002");
const QString kCola = QStringLiteral("6901234567892");
const QString kTea = QStringLiteral("6920000000012");

const QByteArray kFoundReply =
    R"({"success":true,"name":"可口可乐","guige":"500ml","price":"3.50"})";
const QByteArray kNotFoundReply = R"({"success":false,"msg":"商品不存在"})";
const QByteArray kAcknowledgedReply = R"({"success":true})";

// Stock-in columns
constexpr int kNameColumn = 1;
constexpr int kQuantityColumn = 4;
constexpr int kStateColumn = 8;

SheetLine fullLine(const QString &barcode, const QString &quantity) {
    SheetLine line;
    line.barcode = barcode;
    line.name = QStringLiteral("测试品 ") + barcode;
    line.quantity = quantity;
    line.costPrice = QStringLiteral("1.20");
    line.retailPrice = QStringLiteral("2.50");
    line.memberPrice = QStringLiteral("2");
    // Searched already: no look-up goes to the scripted service.
    line.lookup = sheets::Lookup::Found;
    return line;
}

// A store in a folder of its own, a scripted service (answering every connection beyond the
// scripts with `fallback`) and the window on both, shown and active.
struct Fixture {
    explicit Fixture(const QByteArray &fallback = kFoundReply) {
        server.setFallbackScript(answerOnce(httpReply(200, fallback)));
        ok = dir.isValid() && server.listen() && store.open(dir.path());
    }

    batch::Service service() const {
        return {server.url(QString()),
                {test::certificate(QStringLiteral("ca"))},
                30s,
                dir.filePath(QStringLiteral("journal.sqlite"))};
    }

    // A new sheet with these lines, open in the window.
    qint64 openSheet(const QList<SheetLine> &lines = {}, const QString &shop = kShop) {
        sheets::SheetInfo sheet;
        if (!store.createSheet(batch::BatchKind::StockIn, shop, QStringLiteral("测试单"), &sheet))
            return 0;
        for (SheetLine line : lines) {
            if (!store.insertLine(sheet.id, &line))
                return 0;
        }
        return show() && window->openSheet(sheet.id) ? sheet.id : 0;
    }

    bool show() {
        if (!window) {
            window = std::make_unique<sheetsui::SheetsWindow>(&store, service());
            if (!uitest::showActive(*window))
                return false;
        }
        return true;
    }

    template <typename T> T *child(const char *name) const {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    SheetModel *lines() const { return window->linesModel(); }
    QString cell(int row, int column, int role = Qt::DisplayRole) const {
        return lines()->index(row, column).data(role).toString();
    }

    QTemporaryDir dir;
    test::ScriptedServer server;
    sheets::SheetStore store;
    std::unique_ptr<sheetsui::SheetsWindow> window;
    bool ok = false;
};

void scan(const QString &code) {
    type(code);
    press(Qt::Key_Return);
}

// Keys to whatever has the focus, `gapMs` apart by their time stamps as a real keyboard or
// scanner stamps them (QTest stamps every key 0).
void typeAt(const QString &text, qint64 startMs, qint64 gapMs) {
    qint64 at = startMs;
    for (const QChar c : text) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key(c.unicode()), Qt::NoModifier, QString(c));
            key.setTimestamp(ulong(at));
            QApplication::sendEvent(focused(), &key);
        }
        at += gapMs;
    }
}

// Logs in and starts sending `lines`, the first booking answered only after a pause: the send is
// under way when this returns true.
bool startHeldSend(Fixture &f, const QList<SheetLine> &lines) {
    f.server.addScript(answerOnce(httpReply(200, kAcknowledgedReply))); // the login
    f.server.addScript(test::ServerScript()
                           .receiveRequest()
                           .pause(500ms)
                           .send(httpReply(200, kAcknowledgedReply))
                           .close());
    if (!f.openSheet(lines))
        return false;
    QTest::mouseClick(f.child<QPushButton>("sendButton"), Qt::LeftButton);
    if (!QTest::qWaitFor([&f] {
            const auto *login = f.child<QDialog>("loginDialog");
            return login != nullptr && login->isActiveWindow();
        }))
        return false;
    type(QStringLiteral("secret"));
    press(Qt::Key_Return);
    return QTest::qWaitFor([&f] { return f.server.requests().size() == 2; });
}

// A key that types no text (Tab, Enter), stamped as typeAt() stamps.
void pressAt(Qt::Key key, qint64 atMs) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier);
        event.setTimestamp(ulong(atMs));
        QApplication::sendEvent(focused(), &event);
    }
}

// Answers the next question box with `button` once it shows, as an operator would.
void answerNextQuestion(QMessageBox::StandardButton button) {
    auto *watch = new QTimer(qApp);
    watch->setInterval(10);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, button] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            watch->deleteLater();
            watch->stop();
            box->button(button)->click();
        }
    });
    watch->start();
}

// Answers the shop dialog of a new sheet with `shop` once it shows; *offered gets the shop it
// offered.
void answerShopDialog(const QString &shop, QString *offered) {
    auto *watch = new QTimer(qApp);
    watch->setInterval(10);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, shop, offered] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != u"shopDialog")
            return;
        watch->deleteLater();
        watch->stop();
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("newSheetShopEdit"));
        *offered = field->text();
        field->setText(shop);
        dialog->accept();
    });
    watch->start();
}

// A cell's editor has the focus.
bool editing(const QTableView *view) {
    return focused() != nullptr && focused()->parentWidget() == view->viewport();
}

// A dialog the keys should not have opened is closed, so that the test fails where it would
// otherwise wait for an operator.
void closeStrayDialogs() {
    QTimer::singleShot(0, qApp, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
}

} // namespace

class TestSheetsWindow : public QObject {
    Q_OBJECT
protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private Q_SLOTS:
    void initTestCase();
    void scansCountIntoOneLine();
    void doubtfulBarcodesMarked_data();
    void doubtfulBarcodesMarked();
    void quantityCellTellsScanFromTyping_data();
    void quantityCellTellsScanFromTyping();
    void scanOfAcknowledgedLineStartsAnother();
    void burstsElsewhereAreScans_data();
    void burstsElsewhereAreScans();
    void tabEndsScanOnlyAtScannersPace_data();
    void tabEndsScanOnlyAtScannersPace();
    void caseQuantityIsOneTo999();
    void readColumnsFitTheirLines();
    void firstStepsToANewSheet();
    void problemListNamesLinesAndWhatCameIn();
    void undoRedoByKeys();
    void anotherShopsSheetRefused();
    void sendShowsEachLinesState();
    void sendStopped();
    void scanDuringSendStartsLineOfItsOwn();
    void busyStoreKeepsScansAside_data();
    void busyStoreKeepsScansAside();
    void closeWaitsForLinesInFlight();
    void secondSheetAsksWhatItIs();
    void secondWindowOnTheStore();
    void tableReadThroughAccessibility();
    void placeKept();

private:
    QTemporaryDir m_config;
};

// A store error's box would wait for an operator, which a test never is: the test fails with its
// text, and the box is closed so that the rest of the tests still run.
bool TestSheetsWindow::eventFilter(QObject *object, QEvent *event) {
    auto *box = qobject_cast<QMessageBox *>(object);
    if (event->type() == QEvent::Show && box != nullptr && box->icon() == QMessageBox::Critical) {
        QTest::qFail(qPrintable(u"a box of the window's: " + box->text()), __FILE__, __LINE__);
        QTimer::singleShot(0, box, [box] {
            box->reject();
            if (QWidget *window = box->parentWidget())
                window->window()->activateWindow();
        });
    }
    return QObject::eventFilter(object, event);
}

void TestSheetsWindow::initTestCase() {
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    sheetsui::setUpSheetsApplication();
    uitest::useChineseSettings();
    qApp->installEventFilter(this);
}

void TestSheetsWindow::scansCountIntoOneLine() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet());
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));

    for (int i = 0; i < 3; ++i)
        scan(kCola);
    QCOMPARE(f.lines()->rowCount(), 1);
    QCOMPARE(f.cell(0, kQuantityColumn), QStringLiteral("3"));
    QCOMPARE(f.child<QTableView>("linesView")->currentIndex().row(), 0);
    QVERIFY(f.child<QTableView>("linesView")->selectionModel()->isRowSelected(0));
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));
    QVERIFY(f.child<QLineEdit>("barcodeEdit")->text().isEmpty());
    // The search's name fills the line once it answers.
    QTRY_COMPARE(f.cell(0, kNameColumn), QStringLiteral("可口可乐"));

    // A quantity before the barcode, then one for every scan.
    scan(QStringLiteral("12*") + kTea);
    QCOMPARE(f.cell(1, kQuantityColumn), QStringLiteral("12"));
    press(Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("caseQuantityEdit"));
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("6"));
    press(Qt::Key_F6);
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));
    scan(kTea);
    QCOMPARE(f.lines()->rowCount(), 2);
    QCOMPARE(f.cell(1, kQuantityColumn), QStringLiteral("18"));
    QCOMPARE(f.child<QTableView>("linesView")->currentIndex().row(), 1);
    QVERIFY(
        f.child<QLabel>("totalsLabel")->text().contains(QStringLiteral("共 2 行，数量合计 21")));

    // What a scan cannot be stays in the field, told, for the next scan to replace.
    scan(QStringLiteral("-3*") + kTea);
    QCOMPARE(f.cell(1, kQuantityColumn), QStringLiteral("18"));
    QCOMPARE(f.child<QLineEdit>("barcodeEdit")->selectedText(), QStringLiteral("-3*") + kTea);
    QVERIFY(!f.window->statusBar()->currentMessage().isEmpty());
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));
}

void TestSheetsWindow::doubtfulBarcodesMarked_data() {
    QTest::addColumn<QByteArray>("searchReply");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<SheetModel::LineMark>("mark");

    QTest::newRow("not in the goods")
        << kNotFoundReply << kTea << SheetModel::LineMark::UnknownBarcode;
    QTest::newRow("EAN-13 check digit")
        << kFoundReply << QStringLiteral("6901234567893") << SheetModel::LineMark::WrongCheckDigit;
    QTest::newRow("EAN-8 check digit")
        << kFoundReply << QStringLiteral("96385075") << SheetModel::LineMark::WrongCheckDigit;
    QTest::newRow("UPC-A check digit")
        << kFoundReply << QStringLiteral("036000291453") << SheetModel::LineMark::WrongCheckDigit;
    QTest::newRow("search unanswered")
        << QByteArray("not JSON") << kTea << SheetModel::LineMark::LookupFailed;
}

void TestSheetsWindow::doubtfulBarcodesMarked() {
    QFETCH(QByteArray, searchReply);
    QFETCH(QString, barcode);
    QFETCH(SheetModel::LineMark, mark);
    Fixture f(searchReply);
    QVERIFY(f.ok);
    QVERIFY(f.openSheet());

    scan(barcode);
    const QModelIndex line = f.lines()->index(0, 0);
    if (mark == SheetModel::LineMark::WrongCheckDigit) {
        // At once, and told, before any search answers.
        QCOMPARE(SheetModel::LineMark(line.data(SheetModel::LineMarkRole).toInt()), mark);
        QCOMPARE(f.window->statusBar()->currentMessage(),
                 line.data(SheetModel::LineMarkTextRole).toString());
    }
    QTRY_COMPARE(SheetModel::LineMark(line.data(SheetModel::LineMarkRole).toInt()), mark);
    // Words, not colour alone: on hover and for a screen reader in every cell of the line.
    const QString text = line.data(SheetModel::LineMarkTextRole).toString();
    QVERIFY(!text.isEmpty());
    for (int column = 0; column < kStateColumn; ++column) {
        QCOMPARE(f.cell(0, column, Qt::ToolTipRole), text);
        QCOMPARE(f.cell(0, column, Qt::AccessibleDescriptionRole), text);
    }
    QVERIFY(!f.window->statusBar()->currentMessage().isEmpty());
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));
}

void TestSheetsWindow::quantityCellTellsScanFromTyping_data() {
    QTest::addColumn<bool>("f2");          // the editor opened by F2, not by the first key
    QTest::addColumn<QString>("typed");    // by a person, 300 ms apart
    QTest::addColumn<qint64>("scanGapMs"); // then the scanner's keys, -1 for QTest's own
    QTest::addColumn<QString>("quantity"); // the cell's, after Enter
    QTest::addColumn<int>("teaRow");       // the scanned tea's line, -1 for none

    QTest::newRow("person types 5") << false << QStringLiteral("5") << qint64(0) << "5" << -1;
    QTest::newRow("person types 12.5, F2")
        << true << QStringLiteral("12.5") << qint64(0) << "12.5" << -1;
    QTest::newRow("scan, QTest's keys") << false << QString() << qint64(-1) << "1" << 1;
    QTest::newRow("scan, QTest's keys, F2") << true << QString() << qint64(-1) << "1" << 1;
    QTest::newRow("scan, 5 ms keys") << false << QString() << qint64(5) << "1" << 1;
    // A code typed by hand into the wrong cell, or a scanner as slow as a person.
    QTest::newRow("scan at a person's pace") << false << QString() << qint64(300) << "1" << 1;
    QTest::newRow("7 then a scan") << false << QStringLiteral("7") << qint64(5) << "7" << 1;
}

void TestSheetsWindow::quantityCellTellsScanFromTyping() {
    QFETCH(bool, f2);
    QFETCH(QString, typed);
    QFETCH(qint64, scanGapMs);
    QFETCH(QString, quantity);
    QFETCH(int, teaRow);
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet({fullLine(kCola, QStringLiteral("1"))}));
    auto *view = f.child<QTableView>("linesView");

    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("linesView"));
    view->setCurrentIndex(f.lines()->index(0, kQuantityColumn));
    closeStrayDialogs();
    if (f2) {
        press(Qt::Key_F2);
        QVERIFY(editing(view));
    }
    typeAt(typed, 1000, 300);
    if (scanGapMs < 0)
        type(kTea);
    else if (scanGapMs > 0)
        typeAt(kTea, 5000, scanGapMs);
    press(Qt::Key_Return);
    // The editor commits on the event loop's next turn.
    QTRY_VERIFY(!editing(view));

    QCOMPARE(f.cell(0, kQuantityColumn), quantity);
    QCOMPARE(f.lines()->rowCount(), teaRow < 0 ? 1 : 2);
    if (teaRow >= 0) {
        QCOMPARE(f.cell(teaRow, 0), kTea);
        QCOMPARE(f.cell(teaRow, kQuantityColumn), QStringLiteral("1"));
        QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));
    }
    // The store holds what the table shows.
    QList<SheetLine> stored;
    QVERIFY(f.store.lines(f.lines()->sheet().id, &stored));
    QCOMPARE(stored.first().quantity, quantity);
}

void TestSheetsWindow::scanOfAcknowledgedLineStartsAnother() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet({fullLine(kCola, QStringLiteral("3"))}));
    // A scan first, so that the window already knows the line as the one scans add to.
    scan(kCola);
    QCOMPARE(f.cell(0, kQuantityColumn), QStringLiteral("4"));
    QVERIFY(f.lines()->setOutcome(f.lines()->line(0).id, batch::Outcome::Acknowledged, {}));

    scan(kCola);
    scan(kCola);
    QCOMPARE(f.lines()->rowCount(), 2);
    QCOMPARE(f.cell(0, kQuantityColumn), QStringLiteral("4"));
    QCOMPARE(f.cell(1, 0), kCola);
    QCOMPARE(f.cell(1, kQuantityColumn), QStringLiteral("2"));
    QCOMPARE(f.child<QTableView>("linesView")->currentIndex().row(), 1);
}

// A scanner's burst that lands anywhere but the barcode field is a scan there: the field or
// cell it landed in keeps what it held.
void TestSheetsWindow::burstsElsewhereAreScans_data() {
    QTest::addColumn<QString>("target"); // the widget that has the focus
    QTest::addColumn<int>("column");     // the lines' current column, for the table
    QTest::addColumn<bool>("f2");        // that cell's editor open
    QTest::newRow("每次数量") << QStringLiteral("caseQuantityEdit") << -1 << false;
    QTest::newRow("barcode cell") << QStringLiteral("linesView") << 0 << false;
    QTest::newRow("name cell") << QStringLiteral("linesView") << kNameColumn << false;
    QTest::newRow("state cell") << QStringLiteral("linesView") << kStateColumn << false;
    QTest::newRow("list of sheets") << QStringLiteral("sheetList") << -1 << false;
    QTest::newRow("barcode cell, F2") << QStringLiteral("linesView") << 0 << true;
    QTest::newRow("name cell, F2") << QStringLiteral("linesView") << kNameColumn << true;
}

void TestSheetsWindow::burstsElsewhereAreScans() {
    QFETCH(QString, target);
    QFETCH(int, column);
    QFETCH(bool, f2);
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet({fullLine(kCola, QStringLiteral("1"))}));
    auto *widget = f.window->findChild<QWidget *>(target);
    widget->setFocus();
    if (column >= 0)
        f.child<QTableView>("linesView")->setCurrentIndex(f.lines()->index(0, column));
    closeStrayDialogs();
    if (f2) {
        press(Qt::Key_F2);
        QVERIFY(editing(f.child<QTableView>("linesView")));
    }

    typeAt(kTea, 5000, 5);
    pressAt(Qt::Key_Return, 5070);
    QCOMPARE(f.lines()->rowCount(), 2);
    QCOMPARE(f.cell(1, 0), kTea);
    QCOMPARE(f.cell(1, kQuantityColumn), QStringLiteral("1"));
    QCOMPARE(f.cell(0, 0), kCola);
    QCOMPARE(f.cell(0, kNameColumn), fullLine(kCola, QStringLiteral("1")).name);
    QCOMPARE(f.child<QLineEdit>("caseQuantityEdit")->text(), QStringLiteral("1"));
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));

    // A person's key on a line edits nothing there and says how to.
    if (target == u"linesView" && column == kNameColumn) {
        widget->setFocus();
        typeAt(QStringLiteral("x"), 9000, 0);
        QVERIFY(!editing(f.child<QTableView>("linesView")));
        QCOMPARE(f.cell(0, kNameColumn), fullLine(kCola, QStringLiteral("1")).name);
        QCOMPARE(f.window->statusBar()->currentMessage(), sheets::editKeysText());
    }
}

// A scanner set to end its codes with Tab: the Tab ends the scan, and the next code goes into
// the barcode field too. A person's Tab moves on.
void TestSheetsWindow::tabEndsScanOnlyAtScannersPace_data() {
    QTest::addColumn<qint64>("gapMs");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("focusAfter");
    QTest::newRow("scanner") << qint64(5) << 1 << QStringLiteral("barcodeEdit");
    QTest::newRow("person") << qint64(300) << 0 << QStringLiteral("caseQuantityEdit");
}

void TestSheetsWindow::tabEndsScanOnlyAtScannersPace() {
    QFETCH(qint64, gapMs);
    QFETCH(int, lines);
    QFETCH(QString, focusAfter);
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet());

    typeAt(kCola, 1000, gapMs);
    pressAt(Qt::Key_Tab, 1000 + gapMs * kCola.size());
    QCOMPARE(f.lines()->rowCount(), lines);
    QCOMPARE(focusedName(), focusAfter);
    QCOMPARE(f.child<QLineEdit>("caseQuantityEdit")->text(), QStringLiteral("1"));
    if (lines == 0)
        return;
    typeAt(kCola, 5000, gapMs);
    pressAt(Qt::Key_Tab, 5000 + gapMs * kCola.size());
    QCOMPARE(f.cell(0, kQuantityColumn), QStringLiteral("2"));
    QCOMPARE(f.child<QLineEdit>("caseQuantityEdit")->text(), QStringLiteral("1"));
}

void TestSheetsWindow::caseQuantityIsOneTo999() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet());
    auto *perScan = f.child<QLineEdit>("caseQuantityEdit");
    QVERIFY(perScan->styleSheet().isEmpty());

    perScan->setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    typeAt(QStringLiteral("24000"), 1000, 300);
    QCOMPARE(perScan->text(), QStringLiteral("240"));
    // Not 1: every scan books that many, which must catch the eye.
    QVERIFY(!perScan->styleSheet().isEmpty());
    press(Qt::Key_F6);
    scan(kCola);
    QCOMPARE(f.cell(0, kQuantityColumn), QStringLiteral("240"));

    perScan->setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    typeAt(QStringLiteral("0"), 9000, 300);
    press(Qt::Key_F6);
    scan(kCola);
    QCOMPARE(f.cell(0, kQuantityColumn), QStringLiteral("240"));
    QCOMPARE(f.window->statusBar()->currentMessage(), sheets::caseQuantityText());
}

// In a sheet made in the running window, the barcode and the quantity are read whole as lines
// come; the list of sheets shows every column, its state included, at the first start's size.
void TestSheetsWindow::readColumnsFitTheirLines() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet());
    auto *view = f.child<QTableView>("linesView");
    scan(kCola);
    scan(QStringLiteral("999*") + kTea);
    scan(QStringLiteral("999*") + kTea);

    const QFontMetrics metrics(view->font());
    QVERIFY(view->horizontalHeader()->sectionSize(0) > metrics.horizontalAdvance(kCola));
    QVERIFY(view->horizontalHeader()->sectionSize(kQuantityColumn) >
            metrics.horizontalAdvance(QStringLiteral("1998")));
    auto *list = f.child<QTableView>("sheetList");
    const QHeaderView *listHeader = list->horizontalHeader();
    const int state = sheets::SheetListModel::State;
    QVERIFY(listHeader->sectionViewportPosition(state) + listHeader->sectionSize(state) <=
            list->viewport()->width());
    QVERIFY(f.window->width() <= f.window->screen()->availableGeometry().width());
}

// An empty window says what to do first; a new sheet asks its shop in a dialog of our own,
// offers the shop given last, and is named apart from a sheet made in the same minute.
void TestSheetsWindow::firstStepsToANewSheet() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.show());
    QCOMPARE(f.child<QLabel>("sheetTitle")->text(), sheets::firstStepText());

    QString offered;
    answerShopDialog(kShop, &offered);
    QTest::mouseClick(f.child<QPushButton>("newStockInButton"), Qt::LeftButton);
    QTRY_VERIFY(f.lines()->sheet().id != 0);
    QCOMPARE(f.lines()->sheet().shopId, kShop);
    const QString first = f.lines()->sheet().title;
    QVERIFY(!first.contains(u':'));
    QCOMPARE(f.window->focusWidget(), f.child<QLineEdit>("barcodeEdit"));

    answerShopDialog(kShop, &offered);
    QTest::mouseClick(f.child<QPushButton>("newStockInButton"), Qt::LeftButton);
    QTRY_VERIFY(f.lines()->sheet().title != first);
    QCOMPARE(offered, kShop);
    QCOMPARE(f.lines()->sheet().shopId, kShop);
}

// The import's problems: each with its line, a warning's line said to have come in, an error's
// not, and long reasons whole.
void TestSheetsWindow::problemListNamesLinesAndWhatCameIn() {
    const QList<batch::Problem> problems{
        batch::Problem(batch::Problem::Kind::WrongCheckDigit, 4, batch::Column::Barcode,
                       QStringLiteral("6901234567893"), {}, batch::Problem::Severity::Warning),
        batch::Problem(batch::Problem::Kind::BarcodeOnOtherLine, 7, batch::Column::Barcode, kCola,
                       {QStringLiteral("2")}),
    };
    const QString summary = sheets::importedText(5, problems);
    QVERIFY(summary.contains(QStringLiteral("1 处带[警告]的已导入")));
    QVERIFY(summary.contains(QStringLiteral("1 处有错的行没有导入")));
    sheetsui::ProblemsDialog dialog(QStringLiteral("导入时发现的问题"), summary, problems);
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("problemList"));
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("第 4 行：[警告]")));
    QVERIFY(list->item(1)->text().startsWith(QStringLiteral("第 7 行：")));
    QVERIFY(list->wordWrap());
}

void TestSheetsWindow::undoRedoByKeys() {
    Fixture f;
    QVERIFY(f.ok);
    const qint64 sheetId = f.openSheet();
    QVERIFY(sheetId);
    scan(kCola);
    scan(kCola);
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));

    const auto stored = [&f, sheetId] {
        QList<SheetLine> lines;
        // Never equal to the quantities shown, not even to none.
        if (!f.store.lines(sheetId, &lines))
            return QStringLiteral("(the store is unreadable: %1)").arg(f.store.errorString());
        QStringList quantities;
        for (const SheetLine &line : std::as_const(lines))
            quantities.append(line.quantity);
        return quantities.join(u' ');
    };
    const auto shown = [&f] {
        QStringList quantities;
        for (int row = 0; row < f.lines()->rowCount(); ++row)
            quantities.append(f.cell(row, kQuantityColumn));
        return quantities.join(u' ');
    };
    const QList<std::pair<QKeySequence, QString>> steps{
        {QKeySequence(QStringLiteral("Ctrl+Z")), QStringLiteral("1")},
        {QKeySequence(QStringLiteral("Ctrl+Z")), QString()},
        {QKeySequence(QStringLiteral("Ctrl+Y")), QStringLiteral("1")},
        {QKeySequence(QStringLiteral("Ctrl+Y")), QStringLiteral("2")},
    };
    for (const auto &[keys, quantities] : steps) {
        QTest::keySequence(focused(), keys);
        QCOMPARE(shown(), quantities);
        QCOMPARE(stored(), quantities);
    }
}

void TestSheetsWindow::anotherShopsSheetRefused() {
    Fixture f;
    QVERIFY(f.ok);
    f.server.addScript(answerOnce(httpReply(200, kAcknowledgedReply))); // the login
    QVERIFY(f.openSheet({fullLine(kCola, QStringLiteral("1"))}));

    QTest::mouseClick(f.child<QPushButton>("sendButton"), Qt::LeftButton);
    QDialog *login = f.child<QDialog>("loginDialog");
    QVERIFY(login);
    QTRY_VERIFY(login->isActiveWindow());
    QCOMPARE(login->findChild<QLineEdit *>(QStringLiteral("shopIdEdit"))->text(), kShop);
    // Enter logs in whatever order the platform gives the buttons.
    QVERIFY(login->findChild<QPushButton *>(QStringLiteral("logInButton"))->isDefault());
    QCOMPARE(focusedName(), QStringLiteral("passwordEdit"));
    type(QStringLiteral("secret"));
    press(Qt::Key_Backtab);
    QCOMPARE(focusedName(), QStringLiteral("shopIdEdit"));
    press(Qt::Key_A, Qt::ControlModifier);
    type(kOtherShop);
    // The refusal offers a login as the sheet's shop: declined first.
    answerNextQuestion(QMessageBox::No);
    press(Qt::Key_Return);
    QTRY_VERIFY(!f.child<QDialog>("loginDialog"));

    const QString refused = sheets::wrongShopText(kShop, kOtherShop);
    QTRY_COMPARE(f.window->statusBar()->currentMessage(), refused);
    QVERIFY(!f.child<QDialog>("loginDialog"));
    QCOMPARE(f.server.requests().size(), 1);
    // Logged in once for the run: a second try asks no password and is refused the same.
    f.window->statusBar()->clearMessage();
    answerNextQuestion(QMessageBox::No);
    QTest::mouseClick(f.child<QPushButton>("sendButton"), Qt::LeftButton);
    QCOMPARE(f.window->statusBar()->currentMessage(), refused);
    QVERIFY(!f.child<QDialog>("loginDialog"));
    QCOMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.cell(0, kStateColumn), QString());

    // Accepted: the login asks again, for the sheet's shop.
    answerNextQuestion(QMessageBox::Yes);
    QTest::mouseClick(f.child<QPushButton>("sendButton"), Qt::LeftButton);
    QTRY_VERIFY(f.child<QDialog>("loginDialog"));
    QCOMPARE(f.child<QDialog>("loginDialog")
                 ->findChild<QLineEdit *>(QStringLiteral("shopIdEdit"))
                 ->text(),
             kShop);
    f.child<QDialog>("loginDialog")->reject();
    QTRY_VERIFY(!f.child<QDialog>("loginDialog"));
    // The menu's 换个店铺登录 does the same at any time.
    f.child<QAction>("logInAgainAction")->trigger();
    QTRY_VERIFY(f.child<QDialog>("loginDialog"));
    f.child<QDialog>("loginDialog")->reject();
}

void TestSheetsWindow::sendShowsEachLinesState() {
    Fixture f;
    QVERIFY(f.ok);
    f.server.addScript(answerOnce(httpReply(200, kAcknowledgedReply))); // the login
    f.server.addScript(answerOnce(httpReply(200, kAcknowledgedReply)));
    f.server.addScript(answerOnce(httpReply(200, R"({"success":false,"msg":"商品已停售"})")));
    QVERIFY(
        f.openSheet({fullLine(kCola, QStringLiteral("1")), fullLine(kTea, QStringLiteral("2"))}));
    auto *progress = f.child<QProgressBar>("sendProgress");
    auto *sendButton = f.child<QPushButton>("sendButton");
    auto *stopButton = f.child<QPushButton>("stopButton");
    QVERIFY(!stopButton->isEnabled());

    QTest::mouseClick(sendButton, Qt::LeftButton);
    QDialog *login = f.child<QDialog>("loginDialog");
    QVERIFY(login);
    QTRY_VERIFY(login->isActiveWindow());
    // The send may be over within one poll: the controls are seen as each line is done.
    auto *barcodeEdit = f.child<QLineEdit>("barcodeEdit");
    int progressed = 0;
    bool lockedWhileSending = true;
    connect(progress, &QProgressBar::valueChanged, this, [&] {
        ++progressed;
        // Scans go on meanwhile; nothing makes or fills another sheet.
        lockedWhileSending = lockedWhileSending && !sendButton->isEnabled() &&
                             barcodeEdit->isEnabled() && f.window->focusWidget() == barcodeEdit &&
                             stopButton->isEnabled() &&
                             !f.child<QPushButton>("newStockTakeButton")->isEnabled();
    });
    type(QStringLiteral("secret"));
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(f.cell(1, kStateColumn), QStringLiteral("被拒"), 30000);
    QVERIFY(progressed > 0);
    QVERIFY(lockedWhileSending);
    QTRY_VERIFY(sendButton->isEnabled());
    QCOMPARE(f.cell(0, kStateColumn), QStringLiteral("成功"));
    QCOMPARE(f.cell(1, kStateColumn, Qt::ToolTipRole), QStringLiteral("商品已停售"));
    QCOMPARE(f.cell(1, kStateColumn, Qt::AccessibleDescriptionRole), QStringLiteral("商品已停售"));
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->value(), progress->maximum());
    QVERIFY(!stopButton->isEnabled());
    // A send with a refusal looks like a failure, and says what to do.
    QVERIFY(f.child<QLabel>("sendStatus")->text().startsWith(u'✘'));
    QVERIFY(f.child<QLabel>("sendStatus")
                ->text()
                .contains(sheets::verdictAdvice(sheets::SendVerdict::NotBooked)));
    QCOMPARE(progress->format(), QStringLiteral("✘"));
    QVERIFY(progress->styleSheet().contains(QStringLiteral("#c62828")));
    QVERIFY(f.child<QLineEdit>("barcodeEdit")->isEnabled());
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));
    QVERIFY(f.child<QPushButton>("newStockTakeButton")->isEnabled());
    QCOMPARE(f.server.requests().size(), 3);

    // Sent again, with no second login: only the refused line goes.
    f.server.addScript(answerOnce(httpReply(200, kAcknowledgedReply)));
    QTest::mouseClick(sendButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.cell(1, kStateColumn), QStringLiteral("成功"), 30000);
    QTRY_VERIFY(sendButton->isEnabled());
    QCOMPARE(f.server.requests().size(), 4);
    QVERIFY(f.server.requests().last().bytes.contains(kTea.toUtf8()));
    QCOMPARE(progress->format(), QStringLiteral("✔"));

    // Another sheet opened: nothing said of this one's send stays.
    const qint64 shown = f.lines()->sheet().id;
    QVERIFY(f.openSheet());
    QVERIFY(f.lines()->sheet().id != shown);
    QVERIFY(f.child<QLabel>("sendStatus")->text().isEmpty());
    QVERIFY(!progress->isVisible());
    QVERIFY(f.cell(1, kStateColumn, Qt::ToolTipRole).isEmpty());
}

// The line in flight ends and is recorded; the rest wait, unsent, for the next 提交.
void TestSheetsWindow::sendStopped() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(startHeldSend(
        f, {fullLine(kCola, QStringLiteral("1")), fullLine(kTea, QStringLiteral("2"))}));
    auto *stopButton = f.child<QPushButton>("stopButton");

    QVERIFY(stopButton->isEnabled());
    QTest::mouseClick(stopButton, Qt::LeftButton);
    QCOMPARE(f.child<QLabel>("sendStatus")->text(), sheets::stoppingText());
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));

    QTRY_VERIFY_WITH_TIMEOUT(f.child<QPushButton>("sendButton")->isEnabled(), 30000);
    QCOMPARE(f.cell(0, kStateColumn), QStringLiteral("成功"));
    QCOMPARE(f.cell(1, kStateColumn), QStringLiteral("未发送"));
    QVERIFY(!stopButton->isEnabled());
    QCOMPARE(f.server.requests().size(), 2);
}

// A scan while the lines go out never adds to a line in flight: its quantity has gone.
void TestSheetsWindow::scanDuringSendStartsLineOfItsOwn() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(startHeldSend(f, {fullLine(kCola, QStringLiteral("3"))}));
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));

    scan(kCola);
    QCOMPARE(f.lines()->rowCount(), 2);
    QCOMPARE(f.cell(0, kQuantityColumn), QStringLiteral("3"));
    QCOMPARE(f.cell(1, kQuantityColumn), QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(f.child<QPushButton>("sendButton")->isEnabled(), 30000);
    QCOMPARE(f.cell(0, kStateColumn), QStringLiteral("成功"));
    QCOMPARE(f.cell(1, kStateColumn), QString());
    QList<SheetLine> stored;
    QVERIFY(f.store.lines(f.lines()->sheet().id, &stored));
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(1).quantity, QStringLiteral("1"));
    QVERIFY(f.server.requests().at(1).bytes.contains(R"("amount":"3")"));
}

// Another program holds the store's write lock: scans are kept aside on disk, with no box to
// stop the scanning, and go into the sheet once the store is free, also after a kill.
void TestSheetsWindow::busyStoreKeepsScansAside_data() {
    QTest::addColumn<bool>("killed"); // the window goes while the scans wait
    QTest::newRow("store freed") << false;
    QTest::newRow("killed, then started again") << true;
}

void TestSheetsWindow::busyStoreKeepsScansAside() {
    QFETCH(bool, killed);
    Fixture f;
    QVERIFY(f.ok);
    const qint64 sheetId = f.openSheet();
    QVERIFY(sheetId);
    const sheets::PendingScans pending(f.store.path());
    {
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("another program"));
        other.setDatabaseName(f.store.path());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        closeStrayDialogs();

        for (int i = 0; i < 3; ++i)
            scan(kCola);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(f.lines()->rowCount(), 0);
        QCOMPARE(pending.scans().size(), 3);
        QCOMPARE(pending.scans().first(),
                 (sheets::PendingScans::Scan{sheetId, kCola, QStringLiteral("1")}));
        QCOMPARE(f.window->statusBar()->currentMessage(), sheets::storeBusyText(3));
        QVERIFY(f.child<QLineEdit>("barcodeEdit")->text().isEmpty());
        if (killed)
            f.window.reset();
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("another program"));
    QVERIFY(f.show());

    QTRY_COMPARE(f.lines()->rowCount(), 1);
    QCOMPARE(f.lines()->sheet().id, sheetId);
    QCOMPARE(f.cell(0, kQuantityColumn), QStringLiteral("3"));
    QVERIFY(pending.scans().isEmpty());
    QVERIFY(!QFile::exists(pending.path()));
    QList<SheetLine> stored;
    QVERIFY(f.store.lines(sheetId, &stored));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().quantity, QStringLiteral("3"));
}

// Closing under a send waits for the line in flight and closes once it is recorded.
void TestSheetsWindow::closeWaitsForLinesInFlight() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(startHeldSend(
        f, {fullLine(kCola, QStringLiteral("1")), fullLine(kTea, QStringLiteral("2"))}));

    answerNextQuestion(QMessageBox::Yes);
    QVERIFY(!f.window->close());
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.child<QLabel>("sendStatus")->text(), sheets::closingWhenSentText());
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), 30000);
    QCOMPARE(f.cell(0, kStateColumn), QStringLiteral("成功"));
    QCOMPARE(f.cell(1, kStateColumn), QStringLiteral("未发送"));
    QCOMPARE(f.server.requests().size(), 2);
}

// A second sheet with the lines of one sent before asks, 不发送 the default: a scan at the
// question answers nothing, and only the answer given is done.
void TestSheetsWindow::secondSheetAsksWhatItIs() {
    Fixture f;
    QVERIFY(f.ok);
    f.server.setFallbackScript(answerOnce(httpReply(200, kAcknowledgedReply)));
    const QList<SheetLine> lines{fullLine(kCola, QStringLiteral("1")),
                                 fullLine(kTea, QStringLiteral("2"))};
    QVERIFY(f.openSheet(lines));
    auto *sendButton = f.child<QPushButton>("sendButton");
    QTest::mouseClick(sendButton, Qt::LeftButton);
    QTRY_VERIFY(f.child<QDialog>("loginDialog") &&
                f.child<QDialog>("loginDialog")->isActiveWindow());
    type(QStringLiteral("secret"));
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(f.cell(1, kStateColumn), QStringLiteral("成功"), 30000);
    QTRY_VERIFY(sendButton->isEnabled());
    QCOMPARE(f.server.requests().size(), 3);

    QVERIFY(f.openSheet(
        lines + QList<SheetLine>{fullLine(QStringLiteral("6920000000029"), QStringLiteral("3"))}));
    QDialog *question = nullptr;
    QTimer::singleShot(0, qApp, [&] {
        question = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!question || question->objectName() != u"bookedElsewhereDialog")
            return;
        QVERIFY(question->findChild<QPushButton *>(QStringLiteral("doNotSendButton"))->isDefault());
        QTRY_VERIFY(focused() && question->isAncestorOf(focused()));
        // A scan, Enter included, at a scanner's pace.
        typeAt(kCola, 1000, 5);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        enter.setTimestamp(ulong(1000 + 5 * kCola.size()));
        QApplication::sendEvent(focused(), &enter);
        QVERIFY(question->isVisible());
        QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("onlyTheRestButton")),
                          Qt::LeftButton);
    });
    QTest::mouseClick(sendButton, Qt::LeftButton);
    QVERIFY(question);
    QTRY_COMPARE_WITH_TIMEOUT(f.cell(2, kStateColumn), QStringLiteral("成功"), 30000);
    QCOMPARE(f.cell(0, kStateColumn), QStringLiteral("已确认"));
    QCOMPARE(f.cell(1, kStateColumn), QStringLiteral("已确认"));
    QTRY_VERIFY(sendButton->isEnabled());
    QCOMPARE(f.server.requests().size(), 4);
}

void TestSheetsWindow::secondWindowOnTheStore() {
    Fixture f;
    QVERIFY(f.ok);
    const qint64 sheetId = f.openSheet({fullLine(kCola, QStringLiteral("1"))});
    QVERIFY(sheetId);

    sheets::SheetStore second;
    QVERIFY(second.open(f.dir.path()));
    QVERIFY(second.isReadOnly());
    sheetsui::SheetsWindow window(&second, f.service());
    QVERIFY(uitest::showActive(window));
    QVERIFY(window.openSheet(sheetId));
    QCOMPARE(window.linesModel()->rowCount(), 1);
    QVERIFY(!window.findChild<QLineEdit *>(QStringLiteral("barcodeEdit"))->isEnabled());
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("sendButton"))->isEnabled());
    QCOMPARE(window.statusBar()->currentMessage(), second.errorString());
    QVERIFY(!second.errorString().isEmpty());
    QVERIFY(!(window.linesModel()->flags(window.linesModel()->index(0, kQuantityColumn)) &
              Qt::ItemIsEditable));
}

void TestSheetsWindow::tableReadThroughAccessibility() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(
        f.openSheet({fullLine(kCola, QStringLiteral("3")), fullLine(kTea, QStringLiteral("2"))}));
    QAccessible::setActive(true);

    QAccessibleInterface *table =
        QAccessible::queryAccessibleInterface(f.child<QTableView>("linesView"));
    QVERIFY(table && table->tableInterface());
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("单据的行"));
    QCOMPARE(table->tableInterface()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < f.lines()->columnCount(); ++column) {
            QAccessibleInterface *cell = table->tableInterface()->cellAt(row, column);
            QVERIFY(cell);
            QCOMPARE(cell->text(QAccessible::Name), f.cell(row, column));
        }
    }
    const QList<QAccessibleInterface *> headers = table->tableInterface()
                                                      ->cellAt(0, kQuantityColumn)
                                                      ->tableCellInterface()
                                                      ->columnHeaderCells();
    // Qt makes header cells for the caller without keeping them: the cache deletes them with the
    // view once it knows them.
    for (QAccessibleInterface *header : headers)
        QAccessible::registerAccessibleInterface(header);
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral("数量"));

    const QList<std::pair<const char *, QString>> named{
        {"barcodeEdit", QStringLiteral("条码")},
        {"caseQuantityEdit", QStringLiteral("每次数量")},
        {"findEdit", QStringLiteral("查找")},
        {"sheetList", QStringLiteral("单据列表")},
        {"sendButton", QStringLiteral("提交")},
        {"stopButton", QStringLiteral("停止")},
        {"sendProgress", QStringLiteral("发送进度")},
    };
    for (const auto &[name, text] : named) {
        QAccessibleInterface *control =
            QAccessible::queryAccessibleInterface(f.child<QWidget>(name));
        QVERIFY2(control, name);
        QCOMPARE(control->text(QAccessible::Name), text);
    }
    QAccessible::setActive(false);
}

void TestSheetsWindow::placeKept() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.show());
    const QRect place(60, 70, 900, 640);
    f.window->setGeometry(place);
    QTRY_COMPARE(f.window->geometry(), place);
    QVERIFY(f.window->close());
    f.window.reset();

    QVERIFY(f.show());
    QCOMPARE(f.window->geometry(), place);
}

QTEST_MAIN(TestSheetsWindow)
#include "tst_sheetswindow.moc"
