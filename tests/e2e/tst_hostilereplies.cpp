// Every workflow of the window against replies that no sound service sends: each gets its defined
// outcome (success, or the failure text with the fields kept), and none crashes or hangs.
#include "formdriver.h"
#include "testing/scriptedserver.h"
#include "testing/statustexts.h"

#include <memory>

using e2e::FormDriver;
using veltaro::test::answerOnce;
using veltaro::test::httpReply;
using veltaro::test::ScriptedServer;

namespace {

const QString kBarcode = QStringLiteral("6901234567892");
const QString kTypedName = QStringLiteral("手写名称");

QByteArray nested(int depth, const QByteArray &inner = {}) {
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

QByteArray padded(const QByteArray &members) {
    return R"({"pad":")" + QByteArray(qsizetype{2} * 1024 * 1024, 'x') + "\"," + members + '}';
}

} // namespace

class TestHostileReplies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyWorkflow_data();
    void everyWorkflow();
};

void TestHostileReplies::everyWorkflow_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("success"); // as login, stock-in and stock-take judge it
    QTest::addColumn<bool>("found");   // as the barcode lookup reads it
    QTest::addColumn<QString>("name"); // what a found reply puts into nameEdit
    // The retail price after the lookup: the typed 5 unless the reply's price was taken, and then
    // the focus has moved to nameEdit.
    QTest::addColumn<double>("price");

    const QByteArray goods = R"("name":"大","guige":"g","price":"1")";
    QTest::newRow("empty") << QByteArray() << false << false << QString() << 5.0;
    QTest::newRow("cut before true")
        << QByteArray(R"({"success":tr)") << false << false << QString() << 5.0;
    QTest::newRow("cut after true")
        << QByteArray(R"({"success":true,"name":"A")") << false << false << QString() << 5.0;
    QTest::newRow("huge refusal") << padded(R"("success":false)") << false << false << QString()
                                  << 5.0;
    QTest::newRow("huge success") << padded(R"("success":true,)" + goods) << true << true
                                  << QStringLiteral("大") << 1.0;
    QTest::newRow("deep array") << nested(200000) << false << false << QString() << 5.0;
    QTest::newRow("deep member") << "{\"deep\":" + nested(100000, "true") + ",\"success\":true," +
                                        goods + '}'
                                 << true << true << QStringLiteral("大") << 1.0;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"success\":true,\"name\":\"\xff\xfe\","
                                                 "\"guige\":\"g\",\"price\":\"1\"}")
                                   << false << false << QString() << 5.0;
    QTest::newRow("NUL inside") << QByteArray("{\"success\":true}\0x", 18) << false << false
                                << QString() << 5.0;
    QTest::newRow("array") << "[{\"success\":true," + goods + "}]" << false << false << QString()
                           << 5.0;
    QTest::newRow("bare true") << QByteArray("true") << false << false << QString() << 5.0;
    QTest::newRow("string true") << QByteArray(R"("true")") << false << false << QString() << 5.0;
    QTest::newRow("true elsewhere")
        << QByteArray(R"({"note":"true","success":false})") << false << false << QString() << 5.0;
    QTest::newRow("true as a name")
        << QByteArray(R"({"true":1,"success":"True"})") << false << false << QString() << 5.0;
    QTest::newRow("first success false")
        << QByteArray(R"({"success":false,"success":true})") << false << false << QString() << 5.0;
    QTest::newRow("success as string")
        << "{\"success\":\"true\"," + goods + '}' << true << true << QStringLiteral("大") << 1.0;
    QTest::newRow("byte-order mark") << "\xef\xbb\xbf{\"success\":true," + goods + '}' << true
                                     << true << QStringLiteral("大") << 1.0;
    // Members of other types read as texts: objects and arrays as empty, null as "null", which
    // the price field cannot read, so the price and the focus stay.
    QTest::newRow("wrong types")
        << QByteArray(R"({"success":1,"name":{"a":true},"guige":[true],"price":null})") << false
        << true << QString() << 5.0;
}

void TestHostileReplies::everyWorkflow() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, success);
    QFETCH(bool, found);
    QFETCH(QString, name);
    QFETCH(double, price);

    // The replies in the order the window asks: lookup, login (then a sound login where the
    // hostile one fails), stock-in, stock-take.
    ScriptedServer server;
    QVERIFY(server.listen());
    const QByteArray hostile = httpReply(200, reply);
    server.addScript(answerOnce(hostile));
    server.addScript(answerOnce(hostile));
    if (!success)
        server.addScript(answerOnce(httpReply(200, R"({"success":true})")));
    server.addScript(answerOnce(hostile));
    server.addScript(answerOnce(hostile));

    FormDriver driver(server.url(QString()));
    QVERIFY(driver.active);
    TForm1 &form = driver.form;

    driver.type(form.nameEdit, kTypedName);
    driver.type(form.priceEdit, QStringLiteral("5"));
    driver.type(form.barcodeinputEdit, kBarcode);
    driver.type(form.goodsNoEdit, QString()); // leaving the barcode field looks it up
    QCOMPARE(form.nameEdit->text(), found ? name : kTypedName);
    QCOMPARE(form.priceEdit->settleValue(), price);
    QCOMPARE(driver.focusedName(),
             price == 5.0 ? QStringLiteral("goodsNoEdit") : QStringLiteral("nameEdit"));
    driver.type(form.amountEdit, QStringLiteral("2"));

    driver.login(QStringLiteral("7"), QStringLiteral("pw"));
    if (success) {
        QCOMPARE(form.statusText(), veltaro::test::kStockInDone);
        QVERIFY(form.barcodeinputEdit->text().isEmpty());
    } else {
        QCOMPARE(form.statusText(), veltaro::test::kLoginFailed);
        QCOMPARE(form.CurrentShopId(), QString());
        driver.login(QStringLiteral("7"), QStringLiteral("pw"));
        QCOMPARE(form.CurrentShopId(), QStringLiteral("7"));
        QCOMPARE(form.statusText(), veltaro::test::kStockInFailed);
        QCOMPARE(form.barcodeinputEdit->text(), kBarcode);
        QCOMPARE(form.amountEdit->text(), QStringLiteral("2"));
    }

    form.PageControl1->setCurrentIndex(1);
    driver.type(form.barcodeEdit2, kBarcode);
    driver.type(form.amountEdit2, QStringLiteral("3"));
    QTest::mouseClick(form.pandianBtn, Qt::LeftButton);
    QCOMPARE(form.statusText(),
             success ? veltaro::test::kStockTakeDone : veltaro::test::kStockTakeFailed);
    QCOMPARE(form.barcodeEdit2->text(), success ? QString() : kBarcode);
    QCOMPARE(server.requests().size(), success ? 4 : 5);
}

QTEST_MAIN(TestHostileReplies)
#include "tst_hostilereplies.moc"
