// Closing the window while a request waits for its reply: the waiting handler returns with its
// failure text, nothing crashes and the application's event loop ends, as when the program quits.
#include "formdriver.h"
#include "testing/scriptedserver.h"
#include "testing/statustexts.h"

#include <QTimer>

using e2e::FormDriver;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;
using veltaro::test::ServerScript;

class TestCloseWhileWaiting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closeEndsTheWait_data();
    void closeEndsTheWait();
};

// Each row gives the page in front, whether a sound login reply is scripted before the unanswered
// request, and the failure text the waiting handler must leave. In the "login" row, the login
// itself is the request left unanswered. In the other rows, the login succeeds and the page's
// resubmission waits.
void TestCloseWhileWaiting::closeEndsTheWait_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("loginAnswered");
    QTest::addColumn<QString>("status");
    QTest::newRow("login") << 0 << false << veltaro::test::kLoginFailed;
    QTest::newRow("stock-in") << 0 << true << veltaro::test::kStockInFailed;
    QTest::newRow("stock-take") << 1 << true << veltaro::test::kStockTakeFailed;
}

void TestCloseWhileWaiting::closeEndsTheWait() {
    QFETCH(int, page);
    QFETCH(bool, loginAnswered);
    QFETCH(QString, status);

    ScriptedServer server;
    QVERIFY(server.listen());
    if (loginAnswered)
        server.addScript(answerOnce(httpReply(200, R"({"success":true})")));
    // The request that the window is closed on is never answered.
    server.addScript(ServerScript().receiveRequest());
    // The request count at which the window is closed. It is 1 when the login itself waits, and 2
    // when an answered login is followed by the waiting stock-in or stock-take request.
    const int silentRequest = loginAnswered ? 2 : 1;

    FormDriver driver(server.url(QString()));
    QVERIFY(driver.active);
    TForm1 &form = driver.form;
    form.PageControl1->setCurrentIndex(page);
    // An eight-character barcode, so no lookup request is expected. The server then sees only the
    // login and the page's submission.
    driver.type(page == 0 ? form.barcodeinputEdit : form.barcodeEdit2, QStringLiteral("12345678"));
    driver.type(page == 0 ? form.amountEdit : form.amountEdit2, QStringLiteral("1"));
    form.shopidEdit->setText(QStringLiteral("7"));
    form.passEdit->setText(QStringLiteral("pw"));

    bool returned = false;
    // The click is queued to run inside the event loop that starts below. `returned` turns true
    // only once the click's handler, which waits for the reply, has come back.
    QTimer::singleShot(0, &form, [&] {
        QTest::mouseClick(form.loginbtn, Qt::LeftButton);
        returned = true;
    });
    // The window is closed from inside the wait, as soon as the server has taken the request that
    // it will never answer.
    connect(&server, &ScriptedServer::requestReceived, &form, [&] {
        if (server.requests().size() == silentRequest)
            form.close();
    });
    // The loop ends with code 0 when the window closes, since closing the last window quits the
    // application by default. If the wait never ended, this test would hang here.
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY(returned);
    // No request follows the closed one, so closing did not send anything further.
    QCOMPARE(server.requests().size(), silentRequest);
    QCOMPARE(form.statusText(), status);
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(TestCloseWhileWaiting)
#include "tst_closewhilewaiting.moc"
