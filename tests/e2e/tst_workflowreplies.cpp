// The window's workflows against scripted replies: what goes on the wire, and what the window does
// with replies that the stand-in never sends.
#include "formdriver.h"
#include "testing/scriptedserver.h"
#include "testing/statustexts.h"

#include <QTimer>
#include <memory>

using e2e::FormDriver;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;

namespace {

// The smallest accepting reply. It serves both a login and a stock-in or stock-take submission.
const QByteArray kSuccess = QByteArrayLiteral(R"({"success":true})");

// Takes everything after the first blank line, which ends the HTTP headers, so only the JSON body
// is compared.
QByteArray bodyOf(const QByteArray &request) {
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

} // namespace

class TestWorkflowReplies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void shopIdKeepsItsBlanks();
    void blankBarcodeIsLeftOut_data();
    void blankBarcodeIsLeftOut();
    void successForEmptyShopIdLogsNoShopIn();
    void unreadableLookupPriceKeepsPriceAndFocus();

private:
    // Each coming request gets the matching reply, in order.
    void answer(const QList<QByteArray> &bodies) {
        // Scripts are consumed in the order they were added, so the first body answers the first
        // request, and so on.
        for (const QByteArray &body : bodies)
            m_server->addScript(answerOnce(httpReply(200, body)));
    }
    // Requests are indexed from 0 in the order the server received them.
    QByteArray sentBody(int request) const {
        return bodyOf(m_server->requests().at(request).bytes);
    }

    // Built anew for each test in `init()`, so scripts and request counts never carry over between
    // tests.
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<FormDriver> m_driver;
};

// A failed listen or an inactive window stops the test before it runs. The window is pointed at
// this server's own URL.
void TestWorkflowReplies::init() {
    m_server = std::make_unique<ScriptedServer>();
    QVERIFY(m_server->listen());
    m_driver = std::make_unique<FormDriver>(m_server->url(QString()));
    QVERIFY(m_driver->active);
}

// The window goes before the server it talks to.
void TestWorkflowReplies::cleanup() {
    m_driver.reset();
    m_server.reset();
}

// Two replies are scripted: the login, then the stock-in resubmitted after it.
void TestWorkflowReplies::shopIdKeepsItsBlanks() {
    TForm1 &form = m_driver->form;
    answer({kSuccess, kSuccess});
    m_driver->type(form.barcodeinputEdit, QStringLiteral("12345678"));
    m_driver->login(QStringLiteral(" 12 "), QStringLiteral("pw"));

    // The shop id is kept with its blanks, not trimmed, both in the window and in each request
    // body.
    QCOMPARE(form.CurrentShopId(), QStringLiteral(" 12 "));
    QCOMPARE(m_server->requests().size(), 2);
    // The login body lists shopid, fendian and password in this order, with fendian fixed at "0".
    QCOMPARE(sentBody(0), QByteArrayLiteral(R"({"shopid":" 12 ","fendian":"0","password":"pw"})"));
    QVERIFY(sentBody(1).startsWith(R"({"shopid":" 12 ","fendian":"0","barcode":"12345678",)"));
}

// The expected resubmission body when the barcode holds only blanks. On stock-in, no text member
// is sent, and each empty price goes out as "0". On stock-take, the single row is an empty object.
void TestWorkflowReplies::blankBarcodeIsLeftOut_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("stock-in")
        << 0
        << QByteArrayLiteral(
               R"({"shopid":"7","fendian":"0","costprice":"0","price":"0","price2":"0"})");
    QTest::newRow("stock-take") << 1
                                << QByteArrayLiteral(R"({"shopid":"7","fendian":"0","rows":[{}]})");
}

void TestWorkflowReplies::blankBarcodeIsLeftOut() {
    QFETCH(int, page);
    QFETCH(QByteArray, request);
    TForm1 &form = m_driver->form;
    answer({kSuccess, kSuccess});
    form.PageControl1->setCurrentIndex(page);
    // Two blanks are not an empty text, so the resubmission after login still goes out. Yet its
    // body carries no barcode member.
    m_driver->type(page == 0 ? form.barcodeinputEdit : form.barcodeEdit2, QStringLiteral("  "));
    m_driver->login(QStringLiteral("7"), QStringLiteral("pw"));

    // Exactly the login and the resubmission: no lookup request comes from a blank barcode.
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(sentBody(1), request);
}

// Only one reply is scripted, so any resubmission would reach the server unanswered. The request
// count shows that none is sent.
void TestWorkflowReplies::successForEmptyShopIdLogsNoShopIn() {
    TForm1 &form = m_driver->form;
    answer({kSuccess});
    m_driver->type(form.barcodeinputEdit, QStringLiteral("12345678"));
    m_driver->login(QString(), QStringLiteral("pw"));

    // With the shop id empty, the login body leaves out the shopid member altogether.
    QCOMPARE(sentBody(0), QByteArrayLiteral(R"({"fendian":"0","password":"pw"})"));
    QCOMPARE(form.CurrentShopId(), QString());
    // The resubmission finds no shop and brings the panel straight back.
    QVERIFY(form.loginpanel->isVisible());
    QCOMPARE(m_driver->focusedName(), QStringLiteral("shopidEdit"));
    QCOMPARE(form.statusText(), veltaro::test::kLoginDone);
    QCOMPARE(m_server->requests().size(), 1);
}

// The lookup reply carries a name and a size that are readable, but a price that is not.
void TestWorkflowReplies::unreadableLookupPriceKeepsPriceAndFocus() {
    TForm1 &form = m_driver->form;
    answer({QByteArrayLiteral(R"({"success":true,"name":"奶茶","guige":"500ml","price":"abc"})")});
    m_driver->type(form.priceEdit, QStringLiteral("5"));
    m_driver->type(form.barcodeinputEdit, QStringLiteral("6901234567892"));
    // Typing nothing into goodsNoEdit only moves the focus out of the barcode field, which starts
    // the 13-character lookup.
    m_driver->type(form.goodsNoEdit, QString());

    // A lookup body carries the barcode alone, with no shop id or fendian.
    QCOMPARE(sentBody(0), QByteArrayLiteral(R"({"barcode":"6901234567892"})"));
    QCOMPARE(form.nameEdit->text(), QStringLiteral("奶茶"));
    QCOMPARE(form.sizeEdit->text(), QStringLiteral("500ml"));
    // The typed 5 stays, and the focus stays where the typing went. With a readable price, the
    // price would have been replaced and the focus moved to nameEdit.
    QCOMPARE(form.priceEdit->settleValue(), 5.0);
    QCOMPARE(m_driver->focusedName(), QStringLiteral("goodsNoEdit"));
    QCOMPARE(form.statusText(), QString());
}

QTEST_MAIN(TestWorkflowReplies)
#include "tst_workflowreplies.moc"
