// The sheets window offscreen, driven by keys as a scanner and an operator type them: scans
// into one line, marks of doubtful barcodes, a scan that lands in a quantity cell, undo, sending
// against a scripted service, a second window on the same store, the table as assistive
// technology reads it, and the window's place kept.
#include "batch/words.h"
#include "sheets/pendingscans.h"
#include "sheets/sheetimport.h"
#include "sheets/sheetlistmodel.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"
#include "sheetsui/linedelegate.h"
#include "sheetsui/problemsdialog.h"
#include "sheetsui/sheetsapplication.h"
#include "sheetsui/sheetswindow.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"
#include "testing/testworkbook.h"
#include "testing/uitest.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace veltaro;
using namespace std::chrono_literals;
using sheets::SheetLine;
using sheets::SheetModel;
using sheetsui::Sound;
using test::answerOnce;
using test::httpReply;
using uitest::focused;
using uitest::focusedName;
using uitest::press;
using uitest::type;

Q_DECLARE_METATYPE(veltaro::sheets::SheetModel::LineMark)
Q_DECLARE_METATYPE(veltaro::sheetsui::Sound)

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
constexpr int kCostColumn = 5;
constexpr int kRetailColumn = 6;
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
                idleTimeout,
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
    // What the table paints in the cell.
    QString shown(int row, int column) const {
        const auto *view = child<QTableView>("linesView");
        return qobject_cast<sheetsui::LineDelegate *>(view->itemDelegate())
            ->shownText(lines()->index(row, column));
    }
    // The column is wide enough for its text and lies within the table's visible part.
    bool readable(int row, int column) const {
        const auto *view = child<QTableView>("linesView");
        const QHeaderView *header = view->horizontalHeader();
        return header->sectionSize(column) >
                   view->fontMetrics().horizontalAdvance(shown(row, column)) &&
               header->sectionViewportPosition(column) >= 0 &&
               header->sectionViewportPosition(column) + header->sectionSize(column) <=
                   view->viewport()->width();
    }

    QTemporaryDir dir;
    test::ScriptedServer server;
    sheets::SheetStore store;
    std::unique_ptr<sheetsui::SheetsWindow> window;
    // The exchange's: how long a close waits for the lines in flight.
    std::chrono::seconds idleTimeout = 30s;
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

// Runs `answer` on the dialog named `name` once it is the active modal one, as an operator would.
void whenDialog(const QString &name, const std::function<void(QDialog *)> &answer) {
    auto *watch = new QTimer(qApp);
    watch->setInterval(10);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, name, answer] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != name)
            return;
        watch->deleteLater();
        watch->stop();
        answer(dialog);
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

// The sounds the window asked for, in order.
QList<Sound> soundsOf(const QSignalSpy &spy) {
    QList<Sound> sounds;
    for (const QList<QVariant> &arguments : spy)
        sounds.append(arguments.first().value<Sound>());
    return sounds;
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
    void importListsWhatCameInAndWhatDidNot_data();
    void importListsWhatCameInAndWhatDidNot();
    void exportReadsBackInEitherForm_data();
    void exportReadsBackInEitherForm();
    void dialogsHandTheFocusBack_data();
    void dialogsHandTheFocusBack();
    void undoRedoByKeys();
    void anotherShopsSheetRefused();
    void sendShowsEachLinesState();
    void sendStopped();
    void scanDuringSendStartsLineOfItsOwn();
    void busyStoreKeepsScansAside_data();
    void busyStoreKeepsScansAside();
    void closeWaitsForLinesInFlight();
    void sendEndsWhileCloseIsAsked();
    void destroyedWithRefusedEditOpen();
    void forcedCloseLeavesLineUnknown();
    void secondSheetAsksWhatItIs();
    void flaggedLinesAskedBeforeSending();
    void otherSheetPointedOutAtScanAndBeforeSending();
    void mergeStockTakesFromTheMenu();
    void olderCountQuestionNamesBothCounts();
    void secondWindowOnTheStore();
    void tableReadThroughAccessibility();
    void placeKept();
    void soundsOffInTheMenu();
    void pricesShowTwoDecimals_data();
    void pricesShowTwoDecimals();
    void timesInOneFormWhateverTheLocale();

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
    QTest::addColumn<bool>("heard"); // the worker hears that the scan needs a look

    QTest::newRow("not in the goods")
        << kNotFoundReply << kTea << SheetModel::LineMark::UnknownBarcode << true;
    QTest::newRow("EAN-13 check digit") << kFoundReply << QStringLiteral("6901234567893")
                                        << SheetModel::LineMark::WrongCheckDigit << true;
    QTest::newRow("EAN-8 check digit") << kFoundReply << QStringLiteral("96385075")
                                       << SheetModel::LineMark::WrongCheckDigit << true;
    QTest::newRow("UPC-A check digit") << kFoundReply << QStringLiteral("036000291453")
                                       << SheetModel::LineMark::WrongCheckDigit << true;
    // Tried again by itself: nothing for the worker to do yet.
    QTest::newRow("search unanswered")
        << QByteArray("not JSON") << kTea << SheetModel::LineMark::LookupFailed << false;
}

void TestSheetsWindow::doubtfulBarcodesMarked() {
    QFETCH(QByteArray, searchReply);
    QFETCH(QString, barcode);
    QFETCH(SheetModel::LineMark, mark);
    QFETCH(bool, heard);
    Fixture f(searchReply);
    QVERIFY(f.ok);
    QVERIFY(f.openSheet());
    QSignalSpy sounds(f.window.get(), &sheetsui::SheetsWindow::soundWanted);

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
    QCOMPARE(soundsOf(sounds), heard ? QList<Sound>{Sound::Look} : QList<Sound>{});
}

void TestSheetsWindow::quantityCellTellsScanFromTyping_data() {
    QTest::addColumn<bool>("f2");          // the editor opened by F2, not by the first key
    QTest::addColumn<QString>("typed");    // by a person, 300 ms apart
    QTest::addColumn<qint64>("scanGapMs"); // then the scanner's keys, -1 for QTest's own
    QTest::addColumn<QString>("quantity"); // the cell's, after Enter
    QTest::addColumn<int>("teaRow");       // the scanned tea's line, -1 for none
    // The line changes under the open editor after the typing (a send's outcome), which puts
    // the cell's value back into the editor.
    QTest::addColumn<bool>("changedUnder");

    QTest::newRow("person types 5")
        << false << QStringLiteral("5") << qint64(0) << "5" << -1 << false;
    QTest::newRow("person types 12.5, F2")
        << true << QStringLiteral("12.5") << qint64(0) << "12.5" << -1 << false;
    QTest::newRow("scan, QTest's keys") << false << QString() << qint64(-1) << "1" << 1 << false;
    QTest::newRow("scan, QTest's keys, F2") << true << QString() << qint64(-1) << "1" << 1 << false;
    QTest::newRow("scan, 5 ms keys") << false << QString() << qint64(5) << "1" << 1 << false;
    // A code typed by hand into the wrong cell, or a scanner as slow as a person.
    QTest::newRow("scan at a person's pace")
        << false << QString() << qint64(300) << "1" << 1 << false;
    QTest::newRow("7 then a scan")
        << false << QStringLiteral("7") << qint64(5) << "7" << 1 << false;
    // Found by the window's property: the burst gave back the 12 the editor no longer held.
    QTest::newRow("12, the line changed under it, then a scan")
        << true << QStringLiteral("12") << qint64(5) << "1" << 1 << true;
}

void TestSheetsWindow::quantityCellTellsScanFromTyping() {
    QFETCH(bool, f2);
    QFETCH(QString, typed);
    QFETCH(qint64, scanGapMs);
    QFETCH(QString, quantity);
    QFETCH(int, teaRow);
    QFETCH(bool, changedUnder);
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
    if (changedUnder) {
        QVERIFY(f.lines()->setOutcome(f.lines()->line(0).id, batch::Outcome::Refused,
                                      QStringLiteral("商品已停售")));
        QVERIFY(editing(view));
    }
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
    QTest::addColumn<QString>("target");     // the widget that has the focus
    QTest::addColumn<int>("column");         // the lines' current column, for the table
    QTest::addColumn<bool>("f2");            // that cell's editor open
    QTest::addColumn<QString>("typedFirst"); // a person's keys there just before the burst
    QTest::addColumn<bool>("sending");       // the sheet's lines under way to the service
    QTest::newRow("每次数量") << QStringLiteral("caseQuantityEdit") << -1 << false << QString()
                              << false;
    QTest::newRow("barcode cell") << QStringLiteral("linesView") << 0 << false << QString()
                                  << false;
    QTest::newRow("name cell") << QStringLiteral("linesView") << kNameColumn << false << QString()
                               << false;
    QTest::newRow("state cell") << QStringLiteral("linesView") << kStateColumn << false << QString()
                                << false;
    QTest::newRow("list of sheets")
        << QStringLiteral("sheetList") << -1 << false << QString() << false;
    QTest::newRow("barcode cell, F2")
        << QStringLiteral("linesView") << 0 << true << QString() << false;
    QTest::newRow("name cell, F2")
        << QStringLiteral("linesView") << kNameColumn << true << QString() << false;
    // Found by the window's property: a person's digits in the list made the burst's first 8.
    QTest::newRow("list of sheets, a person's digits first")
        << QStringLiteral("sheetList") << -1 << false << QStringLiteral("125125") << false;
    // Found by the window's property: under a send the quantity cell opens no editor.
    QTest::newRow("quantity cell, sending")
        << QStringLiteral("linesView") << kQuantityColumn << false << QString() << true;
}

void TestSheetsWindow::burstsElsewhereAreScans() {
    QFETCH(QString, target);
    QFETCH(int, column);
    QFETCH(bool, f2);
    QFETCH(QString, typedFirst);
    QFETCH(bool, sending);
    Fixture f;
    QVERIFY(f.ok);
    if (sending)
        QVERIFY(startHeldSend(f, {fullLine(kCola, QStringLiteral("1"))}));
    else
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

    typeAt(typedFirst, 4000, 150);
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
    Fixture f(R"({"success":true,"name":"可口可乐","guige":"500ml","price":1234.5})");
    QVERIFY(f.ok);
    QVERIFY(f.openSheet());
    auto *view = f.child<QTableView>("linesView");
    scan(kCola);
    scan(QStringLiteral("999*") + kTea);
    scan(QStringLiteral("999*") + kTea);
    // A price the search fills in, wider than its column's title.
    QTRY_COMPARE(f.shown(0, kRetailColumn), QStringLiteral("1,234.50"));
    QVERIFY(f.readable(0, kRetailColumn));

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
    sheetsui::ProblemsDialog dialog(QStringLiteral("导入时发现的问题"), summary, problems,
                                    sheetsui::ProblemsDialog::Purpose::Import);
    using Dialog = sheetsui::ProblemsDialog;
    auto *list = dialog.findChild<QTableWidget *>(QStringLiteral("problemList"));
    QCOMPARE(list->rowCount(), 2);
    const auto text = [list](int row, int column) { return list->item(row, column)->text(); };
    QCOMPARE(text(0, Dialog::Line), QStringLiteral("第 4 行"));
    QVERIFY(text(0, Dialog::What).startsWith(QStringLiteral("[警告] 条码")));
    QCOMPARE(text(0, Dialog::Written), QStringLiteral("6901234567893"));
    QVERIFY(text(0, Dialog::Cure).startsWith(QStringLiteral("已导入")));
    QCOMPARE(text(1, Dialog::Line), QStringLiteral("第 7 行"));
    QCOMPARE(text(1, Dialog::Written), kCola);
    QVERIFY(text(1, Dialog::Cure).startsWith(QStringLiteral("没有导入")));
    // Long reasons whole, wrapped in their rows.
    QVERIFY(list->wordWrap());
    QCOMPARE(list->textElideMode(), Qt::ElideNone);
}

// A file imported through the window, as CSV or as a workbook: a warning's line comes in, an
// error's does not, and the list says which, with the value as it was written.
void TestSheetsWindow::importListsWhatCameInAndWhatDidNot_data() {
    const QStringList lines{QStringLiteral("条码,商品名称,进价,零售价,入库数量"),
                            QStringLiteral("6901234567892,可乐,1.20,2.50,3"),
                            QStringLiteral("6901234567893,可乐错码,1.20,2.50,1"),
                            QStringLiteral("6920000000012,茶,-1,2.50,2")};
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CSV") << QStringLiteral("到货.csv") << (lines.join(u'\n') + u'\n').toUtf8();
    QTest::newRow("workbook") << QStringLiteral("到货.xlsx")
                              << test::workbookOfLines(lines).zipped();
}

void TestSheetsWindow::importListsWhatCameInAndWhatDidNot() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet());
    const QString path = f.dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QStringList listed;
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [watch, &path, &listed] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            // Typed as an operator types it: selectFile() leaves a focused name field as it is.
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
            // QFileDialog's own accept() is protected; as any dialog's it takes the file.
            static_cast<QDialog *>(files)->accept();
        } else if (modal != nullptr && modal->objectName() == u"problemsDialog") {
            const auto *table = modal->findChild<QTableWidget *>(QStringLiteral("problemList"));
            for (int row = 0; row < table->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < table->columnCount(); ++column)
                    cells.append(table->item(row, column)->text());
                listed.append(cells.join(u'|'));
            }
            watch->deleteLater();
            watch->stop();
            static_cast<QDialog *>(modal)->reject();
        }
    });
    watch->start(10);
    press(Qt::Key_I, Qt::ControlModifier);
    QTRY_COMPARE(listed.size(), 2);

    QCOMPARE(f.lines()->rowCount(), 2);
    QCOMPARE(f.cell(1, 0), QStringLiteral("6901234567893"));
    QVERIFY(listed.at(0).startsWith(QStringLiteral("第 3 行|[警告] ")));
    QVERIFY(listed.at(0).contains(QStringLiteral("|6901234567893|已导入")));
    QVERIFY(listed.at(1).startsWith(QStringLiteral("第 4 行|进价")));
    QVERIFY(listed.at(1).contains(QStringLiteral("|-1|没有导入")));
    QTRY_COMPARE(focusedName(), QStringLiteral("barcodeEdit"));
}

// The sheet exported through the window's dialog: the operator's choice of form changes the
// name's suffix, which decides it, and the file reads back as the lines that were shown.
void TestSheetsWindow::exportReadsBackInEitherForm_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("CSV") << 0 << QStringLiteral(".csv");
    QTest::newRow("workbook") << 1 << QStringLiteral(".xlsx");
}

void TestSheetsWindow::exportReadsBackInEitherForm() {
    QFETCH(int, filter);
    QFETCH(QString, suffix);
    Fixture f;
    QVERIFY(f.ok);
    const QString leadingZeros = QStringLiteral("0012345678905");
    QVERIFY(f.openSheet(
        {fullLine(kCola, QStringLiteral("2")), fullLine(leadingZeros, QStringLiteral("0.5"))}));
    QAction *exportAction = nullptr;
    for (QAction *candidate : f.window->findChildren<QAction *>()) {
        if (candidate->text() == u"导出(&E)…")
            exportAction = candidate;
    }
    QVERIFY(exportAction);

    QString path;
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [watch, filter, &path, &f] {
        auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (files == nullptr)
            return;
        watch->deleteLater();
        watch->stop();
        // Chosen by keys, as an operator chooses it: the dialog follows the choice it is told of.
        auto *types = files->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; i < filter; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        path = f.dir.filePath(name->text());
        name->setText(path);
        static_cast<QDialog *>(files)->accept();
    });
    watch->start(10);
    exportAction->trigger();
    QVERIFY2(path.endsWith(suffix), qPrintable(path));
    const auto imported = sheets::importSheet(path, batch::BatchKind::StockIn);
    QVERIFY2(imported, qPrintable(imported ? QString() : batch::problemText(imported.error())));
    QCOMPARE(imported->lines.size(), 2);
    QCOMPARE(imported->lines.at(0).barcode, kCola);
    QCOMPARE(imported->lines.at(1).barcode, leadingZeros);
    QCOMPARE(imported->lines.at(1).quantity, QStringLiteral("0.5"));
    QCOMPARE(imported->lines.at(1).name, fullLine(leadingZeros, {}).name);
    QTRY_COMPARE(focusedName(), QStringLiteral("barcodeEdit"));
}

// Whatever the answer, the next scan goes into the barcode field once a dialog of the sheet's
// menu has closed.
void TestSheetsWindow::dialogsHandTheFocusBack_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("import cancelled") << QStringLiteral("导入到当前单据(&I)…");
    QTest::newRow("export cancelled") << QStringLiteral("导出(&E)…");
    QTest::newRow("rename cancelled") << QStringLiteral("重命名(&R)…");
    QTest::newRow("delete refused") << QStringLiteral("删除单据(&D)…");
}

void TestSheetsWindow::dialogsHandTheFocusBack() {
    QFETCH(QString, action);
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet({fullLine(kCola, QStringLiteral("1"))}));
    QAction *menuAction = nullptr;
    for (QAction *candidate : f.window->findChildren<QAction *>()) {
        if (candidate->text() == action)
            menuAction = candidate;
    }
    QVERIFY(menuAction);
    closeStrayDialogs();
    menuAction->trigger();
    QCOMPARE(f.lines()->rowCount(), 1);
    QTRY_COMPARE(focusedName(), QStringLiteral("barcodeEdit"));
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
    QSignalSpy sounds(f.window.get(), &sheetsui::SheetsWindow::soundWanted);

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
    // In the row itself, with what to do, and the barcode and quantity still whole beside it.
    QVERIFY(f.shown(1, kStateColumn).startsWith(QStringLiteral("被拒：商品已停售。")));
    QVERIFY(f.shown(1, kStateColumn).contains(QStringLiteral("再按“提交”")));
    QCOMPARE(f.shown(0, kStateColumn), QStringLiteral("成功"));
    QVERIFY(f.readable(1, 0));
    QVERIFY(f.readable(1, kQuantityColumn));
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
    QCOMPARE(soundsOf(sounds), QList<Sound>{Sound::SendFailed});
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
    QCOMPARE(sounds.size(), 1);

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
    QString lastScanAt;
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
        const sheets::PendingScans::Scan first = pending.scans().first();
        QCOMPARE(first.sheetId, sheetId);
        QCOMPARE(first.barcode, kCola);
        QCOMPARE(first.quantity, QStringLiteral("1"));
        lastScanAt = pending.scans().last().countedAt;
        QVERIFY(!lastScanAt.isEmpty());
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
    // The count was made at the last scan, not when the store took it.
    QCOMPARE(stored.first().countedAt, lastScanAt);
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

// The send ends while the close question is open: 是 closes at once, rather than leaving a close
// waiting that a later send's end would carry out unasked.
void TestSheetsWindow::sendEndsWhileCloseIsAsked() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(startHeldSend(f, {fullLine(kCola, QStringLiteral("1"))}));
    auto *sendButton = f.child<QPushButton>("sendButton");
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [watch, sendButton] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr || !sendButton->isEnabled())
            return;
        watch->deleteLater();
        watch->stop();
        box->button(QMessageBox::Yes)->click();
    });
    watch->start(10);
    QVERIFY(f.window->close());
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.cell(0, kStateColumn), QStringLiteral("成功"));
}

// A reply that keeps trickling in, never idle long enough to time out: once the close has waited
// the exchange's time-out it offers 强制关闭, and the line it leaves in flight is 未知 when the
// window comes back.
// Found by the window's property: the window goes with a cell's editor open on a value the
// model refuses; the editor's last commit has no window left to tell it on.
void TestSheetsWindow::destroyedWithRefusedEditOpen() {
    Fixture f;
    QVERIFY(f.ok);
    const qint64 sheet = f.openSheet({fullLine(kCola, QStringLiteral("1"))});
    QVERIFY(sheet != 0);
    auto *view = f.child<QTableView>("linesView");
    view->setFocus();
    view->setCurrentIndex(f.lines()->index(0, kQuantityColumn));
    closeStrayDialogs();
    press(Qt::Key_F2);
    QVERIFY(editing(view));
    typeAt(QStringLiteral("x"), 1000, 0);

    f.window.reset();
    QList<SheetLine> stored;
    QVERIFY(f.store.lines(sheet, &stored));
    QCOMPARE(stored.first().quantity, QStringLiteral("1"));
}

void TestSheetsWindow::forcedCloseLeavesLineUnknown() {
    Fixture f;
    QVERIFY(f.ok);
    f.idleTimeout = 1s;
    f.server.addScript(answerOnce(httpReply(200, kAcknowledgedReply))); // the login
    test::ServerScript trickle;
    trickle.receiveRequest().send("HTTP/1.0 200 OK\r\nX-Wait: ");
    for (int i = 0; i < 200; ++i)
        trickle.send("a").pause(200ms);
    f.server.addScript(trickle);
    // A line booked before stays what it is.
    SheetLine booked = fullLine(kTea, QStringLiteral("2"));
    booked.outcome = batch::Outcome::Acknowledged;
    // One line at a time: the third never leaves while the second waits for its reply.
    QVERIFY(f.openSheet({booked, fullLine(kCola, QStringLiteral("1")),
                         fullLine(QStringLiteral("6902538006100"), QStringLiteral("1"))}));
    QTest::mouseClick(f.child<QPushButton>("sendButton"), Qt::LeftButton);
    QTRY_VERIFY(f.child<QDialog>("loginDialog") &&
                f.child<QDialog>("loginDialog")->isActiveWindow());
    type(QStringLiteral("secret"));
    press(Qt::Key_Return);
    QTRY_COMPARE(f.server.requests().size(), 2);

    answerNextQuestion(QMessageBox::Yes);
    QVERIFY(!f.window->close());
    QString offered;
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [watch, &offered] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == u"强制关闭") {
                watch->deleteLater();
                watch->stop();
                offered = box->text();
                button->click();
            }
        }
    });
    watch->start(10);
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), 20000);
    QCOMPARE(offered, sheets::closeWaitedTooLongText());
    f.window.reset();

    QVERIFY(f.show());
    QCOMPARE(f.lines()->rowCount(), 3);
    QVERIFY(f.lines()->line(0).isAcknowledged());
    QCOMPARE(f.cell(1, kStateColumn), QStringLiteral("未知"));
    QVERIFY(f.shown(1, kStateColumn).startsWith(QStringLiteral("未知：")));
    QVERIFY(f.shown(1, kStateColumn).contains(QStringLiteral("确认重发")));
    QVERIFY(!f.lines()->line(2).outcome.has_value());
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

// A line with a wrong check digit and an unknown barcode with no name nor price are asked about,
// 回到单据 the default: a scan at the question sends nothing, and only the second question,
// which names what will be booked, sends them as they are.
void TestSheetsWindow::flaggedLinesAskedBeforeSending() {
    Fixture f;
    QVERIFY(f.ok);
    f.server.setFallbackScript(answerOnce(httpReply(200, kAcknowledgedReply)));
    SheetLine unknown = fullLine(kTea, QStringLiteral("1"));
    unknown.name.clear();
    unknown.retailPrice.clear();
    unknown.lookup = sheets::Lookup::Unknown;
    QVERIFY(
        f.openSheet({fullLine(kCola, QStringLiteral("1")),
                     fullLine(QStringLiteral("6901234567893"), QStringLiteral("13")), unknown}));
    auto *sendButton = f.child<QPushButton>("sendButton");
    QTest::mouseClick(sendButton, Qt::LeftButton);
    QTRY_VERIFY(f.child<QDialog>("loginDialog") &&
                f.child<QDialog>("loginDialog")->isActiveWindow());
    QStringList listed;
    bool stayed = false;
    bool answeredByEnter = false;
    whenDialog(QStringLiteral("flaggedLinesDialog"), [&](QDialog *question) {
        const auto *list = question->findChild<QListWidget *>(QStringLiteral("flaggedList"));
        for (int row = 0; row < list->count(); ++row)
            listed.append(list->item(row)->text());
        const bool focusIn =
            QTest::qWaitFor([&] { return focused() && question->isAncestorOf(focused()); });
        typeAt(kCola, 1000, 5);
        pressAt(Qt::Key_Return, 1000 + 5 * kCola.size());
        stayed =
            focusIn && question->isVisible() && question->result() == QDialog::Rejected &&
            question->findChild<QPushButton *>(QStringLiteral("backToSheetButton"))->isDefault();
        // A person's Enter, a while after: back to the sheet, and the dialog gone before the
        // key's release.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        enter.setTimestamp(5000);
        QApplication::sendEvent(focused(), &enter);
        answeredByEnter = !question->isVisible();
        if (!answeredByEnter)
            question->reject();
    });
    type(QStringLiteral("secret"));
    press(Qt::Key_Return);
    QTRY_VERIFY(!listed.isEmpty());
    QTRY_VERIFY(sendButton->isEnabled());
    QVERIFY(stayed);
    QVERIFY(answeredByEnter);
    QCOMPARE(listed.size(), 4);
    QVERIFY2(listed.first().startsWith(QStringLiteral("第 2 行：条码 6901234567893 的校验位不对")),
             qPrintable(listed.first()));
    QVERIFY2(listed.at(1).startsWith(QStringLiteral("第 3 行：商品库里没有条码 ") + kTea),
             qPrintable(listed.at(1)));
    QCOMPARE(f.server.requests().size(), 1); // the login alone
    QCOMPARE(f.cell(1, kStateColumn), f.cell(1, kStateColumn, SheetModel::LineMarkTextRole));
    QCOMPARE(focusedName(), QStringLiteral("barcodeEdit"));

    QString confirmation;
    QStringList booked;
    whenDialog(QStringLiteral("flaggedLinesDialog"), [&](QDialog *question) {
        auto *confirm = question->findChild<QPushButton *>(QStringLiteral("confirmSendButton"));
        QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("sendAnywayButton")),
                          Qt::LeftButton);
        confirmation = question->findChild<QLabel *>(QStringLiteral("flaggedText"))->text();
        const auto *list = question->findChild<QListWidget *>(QStringLiteral("flaggedList"));
        for (int row = 0; row < list->count(); ++row)
            booked.append(list->item(row)->text());
        QTest::mouseClick(confirm, Qt::LeftButton);
    });
    QTest::mouseClick(sendButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.cell(2, kStateColumn), QStringLiteral("成功"), 30000);
    QCOMPARE(confirmation, sheets::confirmFlaggedText(2));
    QCOMPARE(booked,
             (QStringList{QStringLiteral("第 2 行：条码 6901234567893 入库 13 件，名称“测试品 "
                                         "6901234567893”，零售价 2.50 元"),
                          QStringLiteral("第 3 行：条码 ") + kTea +
                              QStringLiteral(" 入库 1 件，没有名称，零售价 0 元")}));
    QTRY_VERIFY(sendButton->isEnabled());
    QCOMPARE(f.server.requests().size(), 4);
}

// A barcode counted in another stock-take sheet of the shop is pointed out at its scan, and in
// the list before sending: the service keeps only the count sent last.
void TestSheetsWindow::otherSheetPointedOutAtScanAndBeforeSending() {
    Fixture f;
    QVERIFY(f.ok);
    sheets::SheetInfo storeRoom;
    QVERIFY(f.store.createSheet(batch::BatchKind::StockTake, kShop, QStringLiteral("后仓"),
                                &storeRoom));
    SheetLine counted = fullLine(kCola, QStringLiteral("12"));
    QVERIFY(f.store.insertLine(storeRoom.id, &counted));
    sheets::SheetInfo shelf;
    QVERIFY(
        f.store.createSheet(batch::BatchKind::StockTake, kShop, QStringLiteral("前台"), &shelf));
    QVERIFY(f.show());
    QVERIFY(f.window->openSheet(shelf.id));

    scan(kTea);
    QCOMPARE(f.window->statusBar()->currentMessage(), QString());
    scan(kCola);
    QCOMPARE(f.window->statusBar()->currentMessage(),
             QStringLiteral("也在盘点单‘后仓’里（12）：服务只记最后发送的数量"));

    // Both searched: nothing else to ask.
    QTRY_COMPARE(f.cell(0, 1), QStringLiteral("可口可乐"));
    QTRY_COMPARE(f.cell(1, 1), QStringLiteral("可口可乐"));
    f.server.addScript(answerOnce(httpReply(200, kAcknowledgedReply))); // the login
    QStringList listed;
    whenDialog(QStringLiteral("flaggedLinesDialog"), [&](QDialog *question) {
        const auto *list = question->findChild<QListWidget *>(QStringLiteral("flaggedList"));
        for (int row = 0; row < list->count(); ++row)
            listed.append(list->item(row)->text());
        question->reject();
    });
    QTest::mouseClick(f.child<QPushButton>("sendButton"), Qt::LeftButton);
    QTRY_VERIFY(f.child<QDialog>("loginDialog") &&
                f.child<QDialog>("loginDialog")->isActiveWindow());
    type(QStringLiteral("secret"));
    press(Qt::Key_Return);
    QTRY_COMPARE(listed,
                 QStringList{QStringLiteral("第 2 行：条码 ") + kCola +
                             QStringLiteral(" 也在盘点单‘后仓’里（12）：服务只记最后发送的数量。"
                                            "两处的数量要相加，请用“合并盘点单”")});
    QCOMPARE(f.server.requests().size(), 3); // two searches and the login
}

// 合并盘点单 from the menu: the open stock-take sheet and the one ticked become a new sheet of
// their sums, opened; both stay listed as merged, and an old one opened can neither be sent nor
// scanned into.
void TestSheetsWindow::mergeStockTakesFromTheMenu() {
    Fixture f;
    QVERIFY(f.ok);
    QList<sheets::SheetInfo> parts;
    for (const auto &[title, quantity] : {std::pair{u"后仓", u"12"}, std::pair{u"前台", u"5"}}) {
        sheets::SheetInfo sheet;
        QVERIFY(f.store.createSheet(batch::BatchKind::StockTake, kShop, QString::fromUtf16(title),
                                    &sheet));
        SheetLine counted = fullLine(kCola, QString::fromUtf16(quantity));
        QVERIFY(f.store.insertLine(sheet.id, &counted));
        parts.append(sheet);
    }
    sheets::SheetInfo stockIn;
    QVERIFY(
        f.store.createSheet(batch::BatchKind::StockIn, kShop, QStringLiteral("入库"), &stockIn));
    QVERIFY(f.show());
    auto *merge = f.child<QAction>("mergeSheetsAction");
    QVERIFY(f.window->openSheet(stockIn.id));
    QVERIFY(!merge->isEnabled());
    QVERIFY(f.window->openSheet(parts.last().id));
    QVERIFY(merge->isEnabled());
    QList<sheets::SheetInfo> sheets;

    // Scans kept aside for one of them would have no sheet to go into: nothing is merged.
    sheets::PendingScans pending(f.store.path());
    QVERIFY(pending.append({parts.first().id, kCola, QStringLiteral("1"), {}}));
    const auto tickAll = [](QDialog *dialog) {
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("mergeSheetList"));
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setCheckState(Qt::Checked);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("mergeButton")),
                          Qt::LeftButton);
    };
    whenDialog(QStringLiteral("mergeSheetsDialog"), tickAll);
    answerNextQuestion(QMessageBox::Ok);
    merge->trigger();
    QCOMPARE(f.lines()->sheet().id, parts.last().id);
    QCOMPARE(f.store.sheets(&sheets), true);
    QCOMPARE(sheets.size(), 3);
    QVERIFY(pending.keepOnly({}));

    QStringList offered;
    whenDialog(QStringLiteral("mergeSheetsDialog"), [&](QDialog *dialog) {
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("mergeSheetList"));
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem *item = list->item(row);
            offered.append(item->text() + (item->checkState() == Qt::Checked ? u"✓" : u""));
            item->setCheckState(Qt::Checked);
        }
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("cancelMergeButton"))->isDefault());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("mergeButton")),
                          Qt::LeftButton);
    });
    merge->trigger();
    QCOMPARE(offered, (QStringList{QStringLiteral("前台（1 行，草稿）✓"),
                                   QStringLiteral("后仓（1 行，草稿）")}));
    const qint64 mergedId = f.lines()->sheet().id;
    QVERIFY(mergedId != parts.first().id && mergedId != parts.last().id);
    QCOMPARE(f.lines()->rowCount(), 1);
    QCOMPARE(f.cell(0, 2), QStringLiteral("17"));
    QCOMPARE(f.window->statusBar()->currentMessage(), sheets::mergedText(2, 1));
    QTRY_COMPARE(focusedName(), QStringLiteral("barcodeEdit"));

    auto *list = f.child<QTableView>("sheetList");
    for (const sheets::SheetInfo &part : std::as_const(parts)) {
        bool listedMerged = false;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const auto index = [&](int column) { return list->model()->index(row, column); };
            listedMerged = listedMerged ||
                           (index(sheets::SheetListModel::Title).data().toString() == part.title &&
                            index(sheets::SheetListModel::State).data().toString() ==
                                QStringLiteral("已合并"));
        }
        QVERIFY2(listedMerged, qPrintable(part.title));
    }
    QVERIFY(f.window->openSheet(parts.first().id));
    QVERIFY(!f.child<QPushButton>("sendButton")->isEnabled());
    QVERIFY(!f.child<QLineEdit>("barcodeEdit")->isEnabled());
    QVERIFY(!merge->isEnabled());
}

// A count made before another sheet's count of its barcode was acknowledged is sent only when the
// operator says so, asked with both counts, both times and the other sheet's name.
void TestSheetsWindow::olderCountQuestionNamesBothCounts() {
    Fixture f;
    QVERIFY(f.ok);
    f.server.setFallbackScript(answerOnce(httpReply(200, kAcknowledgedReply)));
    const QString longAgo = QStringLiteral("2020-01-02T03:04:00.000Z");
    sheets::SheetInfo shelf;
    QVERIFY(
        f.store.createSheet(batch::BatchKind::StockTake, kShop, QStringLiteral("前台"), &shelf));
    SheetLine older = fullLine(kCola, QStringLiteral("5"));
    older.countedAt = longAgo;
    QVERIFY(f.store.insertLine(shelf.id, &older));
    sheets::SheetInfo storeRoom;
    QVERIFY(f.store.createSheet(batch::BatchKind::StockTake, kShop, QStringLiteral("后仓"),
                                &storeRoom));
    SheetLine newer = fullLine(kCola, QStringLiteral("7"));
    QVERIFY(f.store.insertLine(storeRoom.id, &newer));
    QVERIFY(f.show());
    QVERIFY(f.window->openSheet(storeRoom.id));
    auto *sendButton = f.child<QPushButton>("sendButton");
    // Counted elsewhere too: asked, and sent as it is.
    whenDialog(QStringLiteral("flaggedLinesDialog"), [](QDialog *question) {
        QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("sendAnywayButton")),
                          Qt::LeftButton);
        QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("confirmSendButton")),
                          Qt::LeftButton);
    });
    QTest::mouseClick(sendButton, Qt::LeftButton);
    QTRY_VERIFY(f.child<QDialog>("loginDialog") &&
                f.child<QDialog>("loginDialog")->isActiveWindow());
    type(QStringLiteral("secret"));
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(f.cell(0, 3), QStringLiteral("成功"), 30000);
    QTRY_VERIFY(sendButton->isEnabled());

    QVERIFY(f.window->openSheet(shelf.id));
    QString asked;
    whenDialog(QStringLiteral("flaggedLinesDialog"), [](QDialog *question) {
        QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("sendAnywayButton")),
                          Qt::LeftButton);
        QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("confirmSendButton")),
                          Qt::LeftButton);
    });
    auto *watch = new QTimer(this);
    watch->setInterval(10);
    connect(watch, &QTimer::timeout, watch, [watch, &asked] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked = box->text();
            watch->deleteLater();
            watch->stop();
            box->button(QMessageBox::No)->click();
        }
    });
    watch->start();
    const qsizetype requests = f.server.requests().size();
    QTest::mouseClick(sendButton, Qt::LeftButton);
    QTRY_VERIFY(!asked.isEmpty());
    QTRY_VERIFY(sendButton->isEnabled());
    QCOMPARE(f.server.requests().size(), requests);
    QVERIFY2(asked.contains(QStringLiteral("盘点数量 5（%1 盘点）").arg(batch::timeText(longAgo))),
             qPrintable(asked));
    QVERIFY2(asked.contains(QStringLiteral("比 盘点单“后仓” 在 ")), qPrintable(asked));
    QVERIFY2(asked.contains(QStringLiteral("确认的盘点数量 7")), qPrintable(asked));
    QCOMPARE(f.cell(0, 3), QString());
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

// Off in the menu, a refused scan is only seen; the choice holds at the next start.
void TestSheetsWindow::soundsOffInTheMenu() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet());
    QSignalSpy sounds(f.window.get(), &sheetsui::SheetsWindow::soundWanted);
    auto *soundAction = f.child<QAction>("soundAction");
    QVERIFY(soundAction->isChecked());
    scan(QStringLiteral("-3*") + kTea);
    QCOMPARE(soundsOf(sounds), QList<Sound>{Sound::Look});

    soundAction->trigger();
    scan(QStringLiteral("-3*") + kTea);
    QCOMPARE(sounds.size(), 1);
    QVERIFY(!f.window->statusBar()->currentMessage().isEmpty());

    f.window.reset();
    QVERIFY(f.show());
    QVERIFY(!f.child<QAction>("soundAction")->isChecked());
    f.child<QAction>("soundAction")->trigger();
    QVERIFY(sheetsui::windowSettings().value(QStringLiteral("sheets/sounds")).toBool());
}

// As the stock window shows a price: two decimals, grouped; what cannot be read as written.
void TestSheetsWindow::pricesShowTwoDecimals_data() {
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one decimal") << QStringLiteral("12.5") << QStringLiteral("12.50");
    QTest::newRow("whole") << QStringLiteral("3") << QStringLiteral("3.00");
    QTest::newRow("thousands") << QStringLiteral("1234.5") << QStringLiteral("1,234.50");
    QTest::newRow("two decimals") << QStringLiteral("0.05") << QStringLiteral("0.05");
    QTest::newRow("none given") << QString() << QString();
    QTest::newRow("unreadable") << QStringLiteral("12,5,0") << QStringLiteral("12,5,0");
    QTest::newRow("too precise") << QStringLiteral("1.255") << QStringLiteral("1.255");
}

void TestSheetsWindow::pricesShowTwoDecimals() {
    QFETCH(QString, entered);
    QFETCH(QString, shown);
    Fixture f(R"({"success":true,"name":"绿茶","guige":"500ml","price":12.50})");
    QVERIFY(f.ok);
    SheetLine line = fullLine(kCola, QStringLiteral("1"));
    line.costPrice = entered;
    QVERIFY(f.openSheet({line}));
    QCOMPARE(f.shown(0, kCostColumn), shown);
    // The cell's editor still gets the text as entered.
    QCOMPARE(f.cell(0, kCostColumn, Qt::EditRole), entered);

    // A price the search gives as a number, read as "12.5", shows as the service wrote it.
    scan(kTea);
    QTRY_COMPARE(f.shown(1, kRetailColumn), QStringLiteral("12.50"));
}

// Under a system set to English, the list's times still read as everywhere else in the window.
void TestSheetsWindow::timesInOneFormWhateverTheLocale() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto chineseAgain = qScopeGuard([] { uitest::useChineseSettings(); });
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.openSheet());
    const QAbstractItemModel *list = f.child<QTableView>("sheetList")->model();
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$)"));
    for (const int column : {sheets::SheetListModel::Created, sheets::SheetListModel::Changed}) {
        const QString shown = list->index(0, column).data().toString();
        QVERIFY2(form.match(shown).hasMatch(), qPrintable(shown));
    }
}

QTEST_MAIN(TestSheetsWindow)
#include "tst_sheetswindow.moc"
