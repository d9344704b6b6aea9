// The send bar on its own, against a scripted service: the states a send passes through, in
// order, and what 提交 and 停止 allow in each.
#include "batch/journal.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheetsui/sendbar.h"
#include "sheetsui/sheetsapplication.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace veltaro;
using namespace std::chrono_literals;
using sheetsui::SendBar;
using State = SendBar::State;

namespace {

// The shop every fixture sheet is created for.
const QString kShop = QStringLiteral("100001");
// The reply used both for the login and, once released, for the held booking.
const QByteArray kAcknowledged = test::httpReply(200, R"({"success":true})");

// How a row drives the bar, after the sheet is open.
enum class Drive {
    // Rejects the login box, so the bar moves only twice, to LoggingIn and back to Idle.
    CancelLogin,
    Send,        // logs in and sends, the booking held until the row's checks are done
    HoldJournal, // logs in while veltaro-batch holds the journal
    StopWaiting, // then 停止
    LogInAgain,  // then 换个店铺登录 from the menu, and cancels the login
    StopSending, // sends, then 停止 while the booking is held
};

// A one-line stock-in sheet, a scripted service and the bar on them, in a shown, active window.
struct Fixture {
    // Each step is joined into `ok` with &&, so after a failed step the later store calls are
    // skipped and the test stops at QVERIFY(f.ok).
    Fixture() {
        ok = dir.isValid() && server.listen() && store.open(dir.path());
        sheets::SheetInfo sheet;
        sheets::SheetLine line;
        line.barcode = QStringLiteral("6901234567892");
        line.name = QStringLiteral("测试品");
        line.quantity = QStringLiteral("1");
        line.costPrice = QStringLiteral("1.20");
        line.retailPrice = QStringLiteral("2.50");
        line.memberPrice = QStringLiteral("2");
        line.lookup = sheets::Lookup::Found;
        ok =
            ok &&
            store.createSheet(batch::BatchKind::StockIn, kShop, QStringLiteral("测试单"), &sheet) &&
            store.insertLine(sheet.id, &line) && lines.load(sheet.id);
        // The journal path is the same file a row opens with its own Journal, which is what makes
        // the bar wait for it.
        const batch::Service service{
            server.url(QString()), {test::certificate(QStringLiteral("ca"))}, 30s, journalPath()};
        // The bar is a child of `window`, so it is destroyed with the window; the layout lays it
        // out inside it.
        bar = new SendBar(&store, &lines, service, new QLabel(&window), &window);
        (new QVBoxLayout(&window))->addWidget(bar);
        window.show();
        // The clicks and key presses below go to this window; `ok` turns false if it never becomes
        // active.
        ok = ok && QTest::qWaitForWindowActive(&window);
    }

    QString journalPath() const { return dir.filePath(QStringLiteral("journal.sqlite")); }

    // Presses 提交 and answers the login box with a password, or cancels it.
    bool send(bool logIn = true) {
        // Returns false only when no visible login box turns up within qWaitFor's timeout.
        QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
        QDialog *login = nullptr;
        if (!QTest::qWaitFor([&] {
                login = bar->findChild<QDialog *>(QStringLiteral("loginDialog"));
                return login != nullptr && login->isVisible();
            }))
            return false;
        // A rejected box still counts as a successful drive, since the box did appear.
        if (!logIn) {
            login->reject();
            return true;
        }
        QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("passwordEdit")),
                         QStringLiteral("secret"));
        QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("logInButton")),
                          Qt::LeftButton);
        return true;
    }

    QTemporaryDir dir;
    test::ScriptedServer server;
    sheets::SheetStore store;
    // Declared after `store`, so it is built from a store that already exists; `window`, declared
    // later, is destroyed first and takes the bar with it.
    sheets::SheetModel lines{&store, QLocale()};
    QWidget window;
    SendBar *bar = nullptr;
    bool ok = false;
};

} // namespace

// Needed so Drive can be a column type in addColumn and read back with QFETCH.
Q_DECLARE_METATYPE(Drive)

class TestSendBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void statesInOrder_data();
    void statesInOrder();
};

void TestSendBar::initTestCase() {
    sheetsui::setUpSheetsApplication();
}

void TestSendBar::statesInOrder_data() {
    QTest::addColumn<Drive>("drive");
    QTest::addColumn<QList<State>>("states");
    QTest::addColumn<bool>("sendEnabled");
    QTest::addColumn<bool>("stopEnabled");

    // Every row that logs in begins with these three moves; each row appends what follows.
    const QList<State> loggedIn{State::LoggingIn, State::Idle, State::Checking};
    QTest::newRow("login cancelled")
        << Drive::CancelLogin << QList<State>{State::LoggingIn, State::Idle} << true << false;
    QTest::newRow("sending") << Drive::Send << loggedIn + QList<State>{State::Sending} << false
                             << true;
    QTest::newRow("journal held") << Drive::HoldJournal
                                  << loggedIn + QList<State>{State::WaitingForJournal} << false
                                  << true;
    QTest::newRow("wait stopped") << Drive::StopWaiting
                                  << loggedIn + QList<State>{State::WaitingForJournal, State::Idle}
                                  << true << false;
    // The wait was for the login before: a login anew ends it.
    QTest::newRow("logged in again while waiting")
        << Drive::LogInAgain
        << loggedIn + QList<State>{State::WaitingForJournal, State::LoggingIn, State::Idle} << true
        << false;
    QTest::newRow("send stopped") << Drive::StopSending
                                  << loggedIn + QList<State>{State::Sending, State::Idle} << true
                                  << false;
}

void TestSendBar::statesInOrder() {
    QFETCH(Drive, drive);
    QFETCH(QList<State>, states);
    QFETCH(bool, sendEnabled);
    QFETCH(bool, stopEnabled);

    Fixture f;
    QVERIFY(f.ok);
    // Scripts answer connections in order: the first is the login, the second the booking.
    f.server.addScript(test::answerOnce(kAcknowledged)); // the login
    // The booking, answered once the row's checks are done.
    f.server.addScript(test::ServerScript().receiveRequest());
    // Each emission's first argument is the state moved to, read back below.
    QSignalSpy moves(f.bar, &SendBar::stateChanged);
    // A second Journal on the bar's path stands for veltaro-batch holding it; it stays open until
    // the test function returns.
    std::unique_ptr<batch::Journal> veltaroBatch;
    if (drive == Drive::HoldJournal || drive == Drive::StopWaiting || drive == Drive::LogInAgain) {
        veltaroBatch = std::make_unique<batch::Journal>();
        QVERIFY(veltaroBatch->open(f.journalPath()));
    }
    QVERIFY(f.send(drive != Drive::CancelLogin));
    // CancelLogin gives 2 moves (LoggingIn, Idle); the others give 4, the three logged-in moves
    // and then Sending or WaitingForJournal.
    QTRY_COMPARE(moves.size(), int(drive == Drive::CancelLogin ? 2 : 4));
    switch (drive) {
    case Drive::StopWaiting:
        QTest::mouseClick(f.bar->stopButton(), Qt::LeftButton);
        break;
    case Drive::LogInAgain:
        f.bar->logInAgain();
        QTRY_VERIFY(f.bar->findChild<QDialog *>(QStringLiteral("loginDialog")) != nullptr);
        f.bar->findChild<QDialog *>(QStringLiteral("loginDialog"))->reject();
        break;
    case Drive::StopSending:
        // Waiting for both the login and the booking request makes 停止 land while the booking is
        // held; the reply then lets the bar finish at Idle.
        QTRY_COMPARE(f.server.requests().size(), 2);
        QTest::mouseClick(f.bar->stopButton(), Qt::LeftButton);
        f.server.play(1, test::ServerScript().send(kAcknowledged).close());
        QTRY_COMPARE(f.bar->state(), State::Idle);
        break;
    default:
        break;
    }

    QList<State> passed;
    // Turns the spy's recorded arguments into the list of states passed, in order.
    for (const QList<QVariant> &arguments : std::as_const(moves))
        passed.append(arguments.first().value<State>());
    QCOMPARE(passed, states);
    QCOMPARE(f.bar->state(), states.last());
    QCOMPARE(f.bar->sendButton()->isEnabled(), sendEnabled);
    QCOMPARE(f.bar->stopButton()->isEnabled(), stopEnabled);
    // Per this check, the bar counts as busy only while Checking or Sending.
    QCOMPARE(f.bar->isBusy(), states.last() == State::Checking || states.last() == State::Sending);
    // The Send row ends with the booking still held, so it is answered here and the bar is brought
    // back to Idle before the fixture is torn down.
    if (drive == Drive::Send) {
        QTRY_COMPARE(f.server.requests().size(), 2);
        f.server.play(1, test::ServerScript().send(kAcknowledged).close());
        QTRY_COMPARE(f.bar->state(), State::Idle);
    }
}

// Creates the application object the widgets need, then runs the slots, initTestCase first.
QTEST_MAIN(TestSendBar)
#include "tst_sendbar.moc"
