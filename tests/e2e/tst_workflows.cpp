// The window's workflows against the stand-in service over real TLS, checked in the window and in
// the stand-in's database.
#include "formdriver.h"
#include "standin/standinserver.h"
#include "standin/store.h"
#include "testing/statustexts.h"
#include "testing/testcerts.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

using namespace veltaro::standin;
using e2e::FormDriver;

namespace {

// The shop and password registered in `init()`. `logIn()` uses them and expects them to be
// accepted.
const QString kShop = QStringLiteral("1001");
const QString kPassword = QStringLiteral("pw-1001");
// A 13-digit barcode imported with price 250. The lookup shows it as 2.5 (250 / 100), and stock-in
// stores it as the text "2.5".
const QString kWater = QStringLiteral("6901234567892");

} // namespace

class TestWorkflows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void submitWithEmptyBarcodeDoesNothing_data();
    void submitWithEmptyBarcodeDoesNothing();
    void submitWithoutLoginShowsPanel_data();
    void submitWithoutLoginShowsPanel();
    void loginResubmitsPageInFront_data();
    void loginResubmitsPageInFront();
    void loginWithNothingWaitingOnlyLogsIn();
    void loginFailureKeepsEverything();
    void lookupReplacesNameSizeAndPrice();
    void lookupOnlyForThirteenCharacters_data();
    void lookupOnlyForThirteenCharacters();
    void lookupOfUnknownBarcodeIsSilent();
    void refusedSubmissionKeepsFields_data();
    void refusedSubmissionKeepsFields();
    void secondPressWhileWaitingBooksOnce_data();
    void secondPressWhileWaitingBooksOnce();
    void shopIdEditedDuringLoginIsNotStored();
    void unreadablePriceNeverSent_data();
    void unreadablePriceNeverSent();
    void unreadablePriceLeavesStockTakeLogin();

private:
    // Page index 0 is stock-in and 1 is stock-take, matching `PageControl1`.
    QPushButton *submitButton(int page) const {
        return page == 0 ? m_driver->form.saveBtn : m_driver->form.pandianBtn;
    }
    QLineEdit *barcodeField(int page) const {
        return page == 0 ? m_driver->form.barcodeinputEdit : m_driver->form.barcodeEdit2;
    }
    // A failed comparison here marks the test as failed, but it returns only from this helper. The
    // calling test then runs on.
    void logIn() {
        m_driver->login(kShop, kPassword);
        QCOMPARE(m_driver->form.CurrentShopId(), kShop);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<StandinServer> m_server;
    std::unique_ptr<QSignalSpy> m_requests;
    std::unique_ptr<FormDriver> m_driver;
    // Messages that PriceEdit hands to the notice hook for a number it cannot read. The list is
    // cleared in `init()`, so each test sees only its own notices.
    QStringList m_priceNotices;
};

// The hook is set once for every PriceEdit in the run. It captures `this`, which is why
// `cleanupTestCase()` removes it again with an empty function.
void TestWorkflows::initTestCase() {
    veltaro::PriceEdit::setInvalidNumberNotice(
        [this](veltaro::PriceEdit *, const QString &message) { m_priceNotices << message; });
}

void TestWorkflows::cleanupTestCase() {
    veltaro::PriceEdit::setInvalidNumberNotice({});
}

void TestWorkflows::init() {
    // Few iterations: these tests check what is stored, not how slow guessing is.
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<Store>(1000);
    // A fresh SQLite file in a temporary directory, removed when `m_dir` is reset.
    QVERIFY(m_store->open(m_dir->filePath(QStringLiteral("standin.sqlite"))));
    QCOMPARE(m_store->addShop(kShop, kPassword, ShopMode::AddOnly), StoreStatus::Ok);
    QVERIFY(
        m_store->importGoods({{kWater, QStringLiteral("矿泉水"), QStringLiteral("550ml"), 250}}));

    const QString certs = veltaro::test::certificateDir();
    const veltaro::Result<TlsIdentity> tls = loadTlsIdentity(certs + QStringLiteral("/server.pem"),
                                                             certs + QStringLiteral("/server.key"));
    // The error text is read only when loading failed, since a successful result has none.
    QVERIFY2(tls, qPrintable(tls ? QString() : tls.error()));
    m_server = std::make_unique<StandinServer>(*m_store);
    ServerOptions options;
    // Port 0 lets the system pick a free port, which `serverPort()` reports once listening has
    // started.
    options.port = 0;
    options.tls = *tls;
    QVERIFY2(m_server->listen(options), qPrintable(m_server->errorString()));
    m_requests = std::make_unique<QSignalSpy>(m_server.get(), &StandinServer::requestHandled);
    m_priceNotices.clear();

    m_driver = std::make_unique<FormDriver>(
        QStringLiteral("https://localhost:%1").arg(m_server->serverPort()));
    QVERIFY(m_driver->active);
}

// Reset in dependency order: the window before the server it talks to, the spy before the server
// it watches, and the store before the directory holding its file.
void TestWorkflows::cleanup() {
    m_driver.reset();
    m_requests.reset();
    m_server.reset();
    m_store.reset();
    m_dir.reset();
}

// The stock-in and stock-take rows. Several other data functions reuse them.
void TestWorkflows::submitWithEmptyBarcodeDoesNothing_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("stock-in") << 0;
    QTest::newRow("stock-take") << 1;
}

void TestWorkflows::submitWithEmptyBarcodeDoesNothing() {
    QFETCH(int, page);
    TForm1 &form = m_driver->form;
    form.PageControl1->setCurrentIndex(page);
    // The panel is hidden first, so the test can tell whether submitting shows it again.
    form.loginpanel->hide();
    m_driver->type(page == 0 ? form.amountEdit : form.amountEdit2, QStringLiteral("5"));

    QTest::mouseClick(submitButton(page), Qt::LeftButton);

    QVERIFY(form.loginpanel->isHidden());
    QCOMPARE(form.statusText(), QString());
    QCOMPARE(m_requests->count(), 0);
    // The click gave the button the focus, and an empty barcode leaves it there: nothing is sent
    // and no status is set.
    QCOMPARE(m_driver->focusedName(), submitButton(page)->objectName());
}

void TestWorkflows::submitWithoutLoginShowsPanel_data() {
    submitWithEmptyBarcodeDoesNothing_data();
}

// With a barcode but no shop logged in, the submission is held back. The login panel comes up with
// the focus on the shop id, and the fields are kept.
void TestWorkflows::submitWithoutLoginShowsPanel() {
    QFETCH(int, page);
    TForm1 &form = m_driver->form;
    form.PageControl1->setCurrentIndex(page);
    form.loginpanel->hide();
    m_driver->type(barcodeField(page), QStringLiteral("12345678"));

    QTest::mouseClick(submitButton(page), Qt::LeftButton);

    QVERIFY(form.loginpanel->isVisible());
    QCOMPARE(m_driver->focusedName(), QStringLiteral("shopidEdit"));
    QCOMPARE(barcodeField(page)->text(), QStringLiteral("12345678"));
    QCOMPARE(form.statusText(), QString());
    QCOMPARE(m_requests->count(), 0);
}

void TestWorkflows::loginResubmitsPageInFront_data() {
    submitWithEmptyBarcodeDoesNothing_data();
}

void TestWorkflows::loginResubmitsPageInFront() {
    QFETCH(int, page);
    TForm1 &form = m_driver->form;
    form.PageControl1->setCurrentIndex(page);
    if (page == 0) {
        m_driver->fillStockIn(QStringLiteral("12345678"), QStringLiteral("可乐"),
                              QStringLiteral("A-7"), QStringLiteral("330ml"), QStringLiteral("1.2"),
                              QStringLiteral("3.5"), QStringLiteral("3"), QStringLiteral("24"));
    } else {
        // The blanks around the barcode are trimmed before storing, while the quantity "7.5" is
        // stored as the typed text.
        m_driver->type(form.barcodeEdit2, QStringLiteral(" 12345678 "));
        m_driver->type(form.amountEdit2, QStringLiteral("7.5"));
    }
    QTest::mouseClick(submitButton(page), Qt::LeftButton);
    // Not logged in yet, so the click only brings up the login panel.
    QCOMPARE(m_requests->count(), 0);

    logIn();

    QVERIFY(form.loginpanel->isHidden());
    // Two requests: the login, then the page in front resubmitted without another click.
    QCOMPARE(m_requests->count(), 2);
    // After a booked submission, the focus returns to the barcode field of that page, ready for
    // the next item.
    QCOMPARE(m_driver->focusedName(), barcodeField(page)->objectName());
    if (page == 0) {
        QCOMPARE(form.statusText(), veltaro::test::kStockInDone);
        const QList<StockInRecord> records = m_store->latestStockIns(10);
        QCOMPARE(records.size(), 1);
        const StockIn &in = records.first().stockIn;
        QCOMPARE(in.shopId, kShop);
        QCOMPARE(in.fendian, QStringLiteral("0"));
        QCOMPARE(in.barcode, QStringLiteral("12345678"));
        QCOMPARE(in.name, QStringLiteral("可乐"));
        QCOMPARE(in.goodsNo, QStringLiteral("A-7"));
        QCOMPARE(in.guige, QStringLiteral("330ml"));
        // Prices are stored as the texts the operator typed. The cleared price fields, by
        // contrast, show "0.00" with a value of 0.
        QCOMPARE(in.costPrice->text, QStringLiteral("1.2"));
        QCOMPARE(in.price->text, QStringLiteral("3.5"));
        QCOMPARE(in.price2->text, QStringLiteral("3"));
        QCOMPARE(in.amount.text, QStringLiteral("24"));
        for (QLineEdit *field : {form.barcodeinputEdit, form.nameEdit, form.goodsNoEdit,
                                 form.sizeEdit, form.amountEdit})
            QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
        for (veltaro::PriceEdit *field : {form.costpriceEdit, form.priceEdit, form.price2Edit}) {
            QCOMPARE(field->settleValue(), 0.0);
            QCOMPARE(field->text(), QStringLiteral("0.00"));
        }
    } else {
        QCOMPARE(form.statusText(), veltaro::test::kStockTakeDone);
        const QList<StockTakeRecord> records = m_store->latestStockTakes(10);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().shopId, kShop);
        QCOMPARE(records.first().count.barcode, QStringLiteral("12345678"));
        QCOMPARE(records.first().count.amount.text, QStringLiteral("7.5"));
        QVERIFY(form.barcodeEdit2->text().isEmpty());
        QVERIFY(form.amountEdit2->text().isEmpty());
    }
}

// Only the login is sent, because nothing was waiting to be resubmitted.
void TestWorkflows::loginWithNothingWaitingOnlyLogsIn() {
    logIn();
    QVERIFY(m_driver->form.loginpanel->isHidden());
    QCOMPARE(m_driver->form.statusText(), veltaro::test::kLoginDone);
    QCOMPARE(m_requests->count(), 1);
}

// With a wrong password, the panel stays, both login fields and the page's fields are kept, no
// shop is set and nothing is stored.
void TestWorkflows::loginFailureKeepsEverything() {
    TForm1 &form = m_driver->form;
    m_driver->type(form.barcodeinputEdit, QStringLiteral("12345678"));
    m_driver->login(kShop, QStringLiteral("wrong"));

    QCOMPARE(form.statusText(), veltaro::test::kLoginFailed);
    QVERIFY(form.loginpanel->isVisible());
    QCOMPARE(form.shopidEdit->text(), kShop);
    QCOMPARE(form.passEdit->text(), QStringLiteral("wrong"));
    QCOMPARE(form.barcodeinputEdit->text(), QStringLiteral("12345678"));
    QCOMPARE(form.CurrentShopId(), QString());
    QCOMPARE(m_requests->count(), 1);
    QVERIFY(m_store->latestStockIns(10).isEmpty());
}

void TestWorkflows::lookupReplacesNameSizeAndPrice() {
    TForm1 &form = m_driver->form;
    // The barcode is left empty at first, so filling the form starts no lookup.
    m_driver->fillStockIn(QString(), QStringLiteral("手写名称"), QStringLiteral("N-1"),
                          QStringLiteral("1L"), QStringLiteral("1.5"), QStringLiteral("9.99"),
                          QStringLiteral("2"), QStringLiteral("6"));
    // Sixteen characters as typed, with one blank before and two after. Trimmed, they are the 13
    // that a lookup needs (14 would start none).
    m_driver->type(form.barcodeinputEdit, QStringLiteral(" ") + kWater + QStringLiteral("  "));
    // Leaving the field starts the lookup. QTRY_COMPARE keeps the event loop running until the
    // reply has filled the name.
    QTest::keyClick(form.barcodeinputEdit, Qt::Key_Tab);

    QTRY_COMPARE(form.nameEdit->text(), QStringLiteral("矿泉水"));
    QCOMPARE(form.sizeEdit->text(), QStringLiteral("550ml"));
    // The stored 250 shows as 2.5, replacing the typed 9.99. Goods number, cost, second price and
    // quantity keep what was typed.
    QCOMPARE(form.priceEdit->settleValue(), 2.5);
    QCOMPARE(m_driver->focusedName(), QStringLiteral("nameEdit"));
    QCOMPARE(form.goodsNoEdit->text(), QStringLiteral("N-1"));
    QCOMPARE(form.costpriceEdit->settleValue(), 1.5);
    QCOMPARE(form.price2Edit->settleValue(), 2.0);
    QCOMPARE(form.amountEdit->text(), QStringLiteral("6"));

    // The record then goes in under the trimmed barcode.
    form.loginpanel->hide();
    QTest::mouseClick(form.saveBtn, Qt::LeftButton);
    logIn();
    QCOMPARE(form.statusText(), veltaro::test::kStockInDone);
    const QList<StockInRecord> records = m_store->latestStockIns(1);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().stockIn.barcode, kWater);
    // The stored price is the one the lookup put in, not the typed 9.99.
    QCOMPARE(records.first().stockIn.price->text, QStringLiteral("2.5"));
}

// The trimmed length alone decides whether a lookup runs. Thirteen letters start one as well, and
// blanks alone trim to nothing.
void TestWorkflows::lookupOnlyForThirteenCharacters_data() {
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<int>("lookups");
    QTest::newRow("8 characters") << QStringLiteral("12345678") << 0;
    QTest::newRow("12 characters") << QStringLiteral("123456789012") << 0;
    QTest::newRow("14 characters") << QStringLiteral("12345678901234") << 0;
    QTest::newRow("blanks only") << QStringLiteral("   ") << 0;
    QTest::newRow("13 letters") << QStringLiteral("abcdefghijklm") << 1;
}

// Typing into nameEdit leaves the barcode field, so any lookup runs before the count is read. The
// 13 letters are not in the store, so the typed name stays.
void TestWorkflows::lookupOnlyForThirteenCharacters() {
    QFETCH(QString, barcode);
    QFETCH(int, lookups);
    TForm1 &form = m_driver->form;
    m_driver->type(form.barcodeinputEdit, barcode);
    m_driver->type(form.nameEdit, QStringLiteral("名"));
    QCOMPARE(m_requests->count(), lookups);
    QCOMPARE(form.nameEdit->text(), QStringLiteral("名"));
}

// An unknown 13-digit barcode still costs one lookup request. The reply changes no field, moves no
// focus and sets no status.
void TestWorkflows::lookupOfUnknownBarcodeIsSilent() {
    TForm1 &form = m_driver->form;
    m_driver->type(form.barcodeinputEdit, QStringLiteral("6900000000000"));
    m_driver->type(form.sizeEdit, QStringLiteral("2L"));
    QCOMPARE(m_requests->count(), 1);
    QCOMPARE(form.sizeEdit->text(), QStringLiteral("2L"));
    QCOMPARE(form.nameEdit->text(), QString());
    QCOMPARE(m_driver->focusedName(), QStringLiteral("sizeEdit"));
    QCOMPARE(form.statusText(), QString());
}

void TestWorkflows::refusedSubmissionKeepsFields_data() {
    submitWithEmptyBarcodeDoesNothing_data();
}

void TestWorkflows::refusedSubmissionKeepsFields() {
    QFETCH(int, page);
    TForm1 &form = m_driver->form;
    // Logged in first, so the click sends the submission directly rather than holding it back for
    // a login.
    logIn();
    form.PageControl1->setCurrentIndex(page);
    // The service refuses a quantity that is not a number.
    if (page == 0) {
        m_driver->fillStockIn(QStringLiteral("12345678"), QStringLiteral("可乐"),
                              QStringLiteral("A-7"), QStringLiteral("330ml"), QStringLiteral("1.2"),
                              QStringLiteral("3.5"), QStringLiteral("3"), QStringLiteral("1.2.3"));
    } else {
        m_driver->type(form.barcodeEdit2, QStringLiteral("12345678"));
        m_driver->type(form.amountEdit2, QStringLiteral("1.2.3"));
    }
    QTest::mouseClick(submitButton(page), Qt::LeftButton);

    // The failure text shows, and every field keeps what was typed, so the operator can correct
    // the quantity and press again.
    QCOMPARE(form.statusText(),
             page == 0 ? veltaro::test::kStockInFailed : veltaro::test::kStockTakeFailed);
    QCOMPARE(barcodeField(page)->text(), QStringLiteral("12345678"));
    QCOMPARE(m_driver->focusedName(), submitButton(page)->objectName());
    if (page == 0) {
        QCOMPARE(form.nameEdit->text(), QStringLiteral("可乐"));
        QCOMPARE(form.goodsNoEdit->text(), QStringLiteral("A-7"));
        QCOMPARE(form.sizeEdit->text(), QStringLiteral("330ml"));
        QCOMPARE(form.costpriceEdit->settleValue(), 1.2);
        QCOMPARE(form.priceEdit->settleValue(), 3.5);
        QCOMPARE(form.price2Edit->settleValue(), 3.0);
        QCOMPARE(form.amountEdit->text(), QStringLiteral("1.2.3"));
        QVERIFY(m_store->latestStockIns(10).isEmpty());
    } else {
        QCOMPARE(form.amountEdit2->text(), QStringLiteral("1.2.3"));
        QVERIFY(m_store->latestStockTakes(10).isEmpty());
    }
}

void TestWorkflows::secondPressWhileWaitingBooksOnce_data() {
    submitWithEmptyBarcodeDoesNothing_data();
}

void TestWorkflows::secondPressWhileWaitingBooksOnce() {
    QFETCH(int, page);
    TForm1 &form = m_driver->form;
    logIn();
    form.PageControl1->setCurrentIndex(page);
    // The quantity field of the page in front: `amountEdit` on stock-in, `amountEdit2` on
    // stock-take.
    QLineEdit *amount = page == 0 ? form.amountEdit : form.amountEdit2;
    QPushButton *button = submitButton(page);
    // The number of bookings for the page in front. The limit of 10 is above the two that this
    // test can make.
    const auto booked = [this, page] {
        return page == 0 ? m_store->latestStockIns(10).size()
                         : m_store->latestStockTakes(10).size();
    };
    m_driver->type(barcodeField(page), QStringLiteral("12345678"));
    m_driver->type(amount, QStringLiteral("2"));
    // The second press arrives while the first one waits for its reply.
    QTimer::singleShot(0, &form, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(form.statusText(),
             page == 0 ? veltaro::test::kStockInDone : veltaro::test::kStockTakeDone);
    // One booking and two requests (login and one submission), so the second press sent nothing.
    QCOMPARE(booked(), 1);
    QCOMPARE(m_requests->count(), 2);

    // Once the reply is in, the button books again.
    m_driver->type(barcodeField(page), QStringLiteral("12345678"));
    m_driver->type(amount, QStringLiteral("3"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(booked(), 2);
}

void TestWorkflows::shopIdEditedDuringLoginIsNotStored() {
    TForm1 &form = m_driver->form;
    form.PageControl1->setCurrentIndex(1);
    m_driver->type(form.barcodeEdit2, QStringLiteral("12345678"));
    m_driver->type(form.amountEdit2, QStringLiteral("4"));
    // Runs while the login waits for its reply, changing the shop id field under it.
    QTimer::singleShot(0, &form, [&form] { form.shopidEdit->setText(QStringLiteral("999999")); });
    m_driver->login(kShop, kPassword);

    // The shop id is the one that was sent with the login, not the field's later text. The
    // stock-take resubmitted after the login is stored under it too.
    QCOMPARE(form.CurrentShopId(), kShop);
    QCOMPARE(form.statusText(), veltaro::test::kStockTakeDone);
    QCOMPARE(m_store->latestStockTakes(1).first().shopId, kShop);
}

// Three price fields times three ways of submitting make nine rows, named like "priceEdit, click
// save".
void TestWorkflows::unreadablePriceNeverSent_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("how");
    for (const char *field : {"costpriceEdit", "priceEdit", "price2Edit"}) {
        // Press and release on the button, or Tab to the quantity and Enter, handled before the
        // field's own refusal on leaving would run.
        for (const char *how : {"click save", "keys to save", "click login"})
            QTest::addRow("%s, %s", field, how)
                << QString::fromLatin1(field) << QString::fromLatin1(how);
    }
}

void TestWorkflows::unreadablePriceNeverSent() {
    QFETCH(QString, field);
    QFETCH(QString, how);
    TForm1 &form = m_driver->form;
    // In the "click login" row there is no prior login. The login button itself is what would send
    // the stock-in.
    const bool login = how == QLatin1String("click login");
    if (!login)
        logIn();
    // The baseline request count: 1 after `logIn()`, or 0 in the login row. No request may be
    // added to it.
    const int sent = int(m_requests->count());
    m_driver->fillStockIn(QStringLiteral("12345678"), QStringLiteral("可乐"), QString(), QString(),
                          QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("4"));
    // 15, an "e" between the digits, the 5 deleted: a text that cannot be read.
    auto *price = form.findChild<veltaro::PriceEdit *>(field);
    m_driver->type(price, QStringLiteral("15"));
    price->setCursorPosition(1);
    uitest::type(QStringLiteral("e"));
    uitest::press(Qt::Key_End);
    uitest::press(Qt::Key_Backspace);
    // Checks that the keystrokes left exactly this text before anything is submitted.
    QCOMPARE(price->text(), QStringLiteral("1e"));

    if (how == QLatin1String("click save")) {
        QTest::mouseClick(form.saveBtn, Qt::LeftButton);
    } else if (how == QLatin1String("keys to save")) {
        // Tabs forward from the price field to the quantity, then presses Enter there to submit.
        while (m_driver->focusedName() != QLatin1String("amountEdit"))
            uitest::press(Qt::Key_Tab);
        uitest::press(Qt::Key_Return);
    } else {
        m_driver->login(kShop, kPassword);
    }
    // Lets anything posted by the click or the keys run before the outcome is checked.
    QCoreApplication::processEvents();

    QCOMPARE(m_requests->count(), sent);
    // The focus is back in the unreadable price field, its text is untouched and exactly one
    // notice was raised, so the refusal happened once.
    QCOMPARE(m_driver->focusedName(), field);
    QCOMPARE(price->text(), QStringLiteral("1e"));
    QCOMPARE(m_priceNotices.size(), 1);
    QVERIFY(m_store->latestStockIns(10).isEmpty());
    // In the login row, the refused price stopped the login as well, so no shop is set.
    QCOMPARE(form.CurrentShopId(), login ? QString() : kShop);
}

// The login from the stock-take page submits no price, so a stock-in price it cannot read must
// not stand in its way.
void TestWorkflows::unreadablePriceLeavesStockTakeLogin() {
    // Set directly, without focus or typing, so the field never gets the chance to raise its own
    // notice.
    TForm1 &form = m_driver->form;
    // As left behind when the operator switched pages from a field that could not be read.
    form.costpriceEdit->setText(QStringLiteral("1e"));
    form.PageControl1->setCurrentIndex(1);
    m_driver->type(form.barcodeEdit2, QStringLiteral("12345678"));
    m_driver->type(form.amountEdit2, QStringLiteral("4"));
    m_driver->login(kShop, kPassword);

    QCOMPARE(form.CurrentShopId(), kShop);
    QCOMPARE(form.statusText(), veltaro::test::kStockTakeDone);
    QCOMPARE(m_store->latestStockTakes(10).size(), 1);
    // No notice at all: the stock-take login never read the stock-in price.
    QVERIFY(m_priceNotices.isEmpty());
}

QTEST_MAIN(TestWorkflows)
#include "tst_workflows.moc"
