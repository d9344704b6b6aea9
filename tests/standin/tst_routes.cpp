/*
 * Calls Routes::handle directly with JSON bodies for the shop login, barcode search, goods add and
 * stock-take endpoints. It checks the reply's HTTP status, the success flag in its body and, for
 * submissions, what reached the fixture's store. Each test function gets a fresh store fixture and
 * a fresh Routes built on that store and on a manual clock. Login blocking is therefore driven by
 * moving the clock's time instead of waiting. One helper shares the malformed bodies between the
 * login and barcode tables.
 */
#include "testsupport.h"

#include "standin/routes.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace veltaro;
using namespace veltaro::standin;
using namespace veltaro::standin::test;

namespace {

// Reads the success member of the body as a JSON object; a body that is not an object, lacks the
// member or holds a non-boolean there counts as false.
bool succeeded(const Reply &reply) {
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("success")).toBool();
}

// Bodies that no endpoint takes, whatever it expects.
void addMalformedRows() {
    // Appends rows to whichever data table calls it, so that table's first two columns must be a
    // QByteArray body and an int status, as in login_data and barcodeSearch_data.
    QTest::newRow("empty body") << QByteArray() << 400;
    QTest::newRow("broken JSON") << QByteArray(R"({"shopid":"100001",)") << 400;
    QTest::newRow("text after the object") << QByteArray(R"({"barcode":"1"} x)") << 400;
    QTest::newRow("array") << QByteArray(R"([{"barcode":"1"}])") << 400;
    QTest::newRow("string") << QByteArray(R"("true")") << 400;
    // The object is well formed apart from its encoding, so the 400 must come from the invalid
    // UTF-8 alone.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"barcode\":\"\xC3\x28\"}") << 400;
    // Every member the endpoints need is present, so the 400 comes from the repeated key alone;
    // the next row shows the same inside a stock-take row.
    QTest::newRow("repeated member")
        << QByteArray(R"({"shopid":"100001","shopid":"100002","barcode":"1","amount":"1",)"
                      R"("password":"s3cret pw","rows":[{"barcode":"1","amount":"1"}]})")
        << 400;
    QTest::newRow("repeated member in a row")
        << QByteArray(R"({"shopid":"100001","barcode":"1","amount":"1","password":"s3cret pw",)"
                      R"("rows":[{"barcode":"1","amount":"1","amount":"2"}]})")
        << 400;
    // An object wrapping 100000 nested arrays must still end in a 400 reply.
    QTest::newRow("nested deeply")
        << QByteArray("{\"x\":") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}" << 400;
}

} // namespace

class TestRoutes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void login_data();
    void login();
    void failedLoginsBlockTheShopForAWhile();
    void barcodeSearch_data();
    void barcodeSearch();
    void submissions_data();
    void submissions();
    void goodsAddKeepsTextsAsSent();

private:
    std::unique_ptr<StoreFixture> m_fixture;
    // init does not reset the clock, so its time carries over between test functions; tests
    // compare against m_clock.now rather than a fixed time.
    ManualClock m_clock;
    std::unique_ptr<Routes> m_routes;
};

void TestRoutes::init() {
    m_fixture = std::make_unique<StoreFixture>();
    QVERIFY(m_fixture->setUp());
    m_routes = std::make_unique<Routes>(m_fixture->store, m_clock.clock());
}

void TestRoutes::cleanup() {
    // The routes go first because they were constructed from the fixture's store.
    m_routes.reset();
    m_fixture.reset();
}

void TestRoutes::login_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("client's request")
        << QByteArray(R"({"shopid":"100001","fendian":"0","password":"s3cret pw"})") << 200;
    // fendian may be left out, and unknown members such as extra are ignored.
    QTest::newRow("without fendian")
        << QByteArray(R"({"shopid":"100001","password":"s3cret pw","extra":[1]})") << 200;
    QTest::newRow("wrong password")
        << QByteArray(R"({"shopid":"100001","fendian":"0","password":"s3cret"})") << 401;
    QTest::newRow("unknown shop")
        << QByteArray(R"({"shopid":"100002","fendian":"0","password":"s3cret pw"})") << 401;
    // Shop IDs are not trimmed, so a leading blank names an unknown shop and gives 401, not a
    // malformed 400.
    QTest::newRow("shop ID with blanks")
        << QByteArray(R"({"shopid":" 100001","fendian":"0","password":"s3cret pw"})") << 401;
    // A missing member and a member of the wrong JSON type, null included, both count as malformed
    // and give 400, whereas a wrong value gives 401.
    QTest::newRow("empty shop ID field")
        << QByteArray(R"({"fendian":"0","password":"s3cret pw"})") << 400;
    QTest::newRow("empty password field")
        << QByteArray(R"({"shopid":"100001","fendian":"0"})") << 400;
    QTest::newRow("shop ID as number")
        << QByteArray(R"({"shopid":100001,"password":"s3cret pw"})") << 400;
    QTest::newRow("password as true")
        << QByteArray(R"({"shopid":"100001","password":true})") << 400;
    QTest::newRow("fendian as null")
        << QByteArray(R"({"shopid":"100001","fendian":null,"password":"s3cret pw"})") << 400;
    addMalformedRows();
}

void TestRoutes::login() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const Reply reply = m_routes->handle(Endpoint::ShopLogin, body);
    QCOMPARE(reply.status, status);
    QCOMPARE(succeeded(reply), status == 200);
    // The wrong-password row sends a prefix of the right password, so checking for that prefix
    // covers both passwords in every row.
    QVERIFY(!reply.note.contains(QLatin1String("s3cret")));
}

void TestRoutes::failedLoginsBlockTheShopForAWhile() {
    const QByteArray right = R"({"shopid":"100001","fendian":"0","password":"s3cret pw"})";
    const QByteArray wrong = R"({"shopid":"100001","fendian":"0","password":"guess"})";
    // The second shop shows below that the block holds only for the shop whose logins failed.
    QVERIFY(m_fixture->store.addShop(QStringLiteral("100002"), QStringLiteral("other"),
                                     ShopMode::AddOnly) == StoreStatus::Ok);

    // A success clears earlier failures.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m_routes->handle(Endpoint::ShopLogin, wrong).status, 401);
    // This must still succeed after four failures, one fewer than the five that block below.
    QCOMPARE(m_routes->handle(Endpoint::ShopLogin, right).status, 200);

    const QDateTime firstFailure = m_clock.now;
    // Failures land at firstFailure plus 0, 1, 2, 3 and 4 minutes, and the clock ends at plus 5
    // minutes for the next try.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(m_routes->handle(Endpoint::ShopLogin, wrong).status, 401);
        m_clock.now = m_clock.now.addSecs(60);
    }
    // Even the right password is refused with 429 while the block holds.
    const Reply blocked = m_routes->handle(Endpoint::ShopLogin, right);
    QCOMPARE(blocked.status, 429);
    QVERIFY(!succeeded(blocked));
    QCOMPARE(
        m_routes
            ->handle(Endpoint::ShopLogin, R"({"shopid":"100002","fendian":"0","password":"other"})")
            .status,
        200);

    // Fifteen minutes after the first failure, and eleven after the last, the block has lifted.
    m_clock.now = firstFailure.addSecs(qint64{15} * 60);
    QCOMPARE(m_routes->handle(Endpoint::ShopLogin, right).status, 200);
}

void TestRoutes::barcodeSearch_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("known barcode") << QByteArray(R"({"barcode":"6901234567892"})") << 200;
    QTest::newRow("unknown barcode") << QByteArray(R"({"barcode":"6901234567893"})") << 404;
    // The string true is looked up as an ordinary barcode and gives 404, not a match.
    QTest::newRow("barcode named true") << QByteArray(R"({"barcode":"true"})") << 404;
    QTest::newRow("no barcode") << QByteArray(R"({"name":"true"})") << 400;
    // A barcode of only blanks counts as missing and gives 400, unlike a blank-padded shop ID at
    // login.
    QTest::newRow("blank barcode") << QByteArray(R"({"barcode":"  "})") << 400;
    QTest::newRow("barcode as number") << QByteArray(R"({"barcode":6901234567892})") << 400;
    addMalformedRows();
}

void TestRoutes::barcodeSearch() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const Reply reply = m_routes->handle(Endpoint::BarcodeSearch, body);
    QCOMPARE(reply.status, status);
    if (status == 200) {
        // The found reply is compared byte for byte, so member order is success, name, guige,
        // price, with the price written to two decimals.
        QCOMPARE(reply.body,
                 QByteArray(R"({"success":true,"name":"矿泉水","guige":"550ml","price":"2.00"})"));
    } else {
        // The client takes any reply holding these four letters for a found barcode.
        QVERIFY2(!reply.body.contains("true"), reply.body.constData());
        QVERIFY(!succeeded(reply));
    }
}

void TestRoutes::submissions_data() {
    QTest::addColumn<Endpoint>("endpoint");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // Prices of "0" are accepted, and name, guige and goods_no may be absent.
    QTest::newRow("goods add: client's request, fields empty")
        << Endpoint::GoodsAdd
        << QByteArray(
               R"({"shopid":"100001","fendian":"0","barcode":"1","costprice":"0","price":"0",)"
               R"("price2":"0","amount":"3"})")
        << 200;
    QTest::newRow("goods add: no prices")
        << Endpoint::GoodsAdd << QByteArray(R"({"shopid":"100001","barcode":"1","amount":"3"})")
        << 200;
    // An unknown shop on a submission gives 403, while the same at login gives 401.
    QTest::newRow("goods add: unknown shop")
        << Endpoint::GoodsAdd
        << QByteArray(R"({"shopid":"100002","fendian":"0","barcode":"1","amount":"3"})") << 403;
    QTest::newRow("goods add: no shop")
        << Endpoint::GoodsAdd << QByteArray(R"({"fendian":"0","barcode":"1","amount":"3"})") << 400;
    QTest::newRow("goods add: no barcode: blank field")
        << Endpoint::GoodsAdd
        << QByteArray(R"({"shopid":"100001","fendian":"0","costprice":"0","amount":"3"})") << 400;
    QTest::newRow("goods add: no amount")
        << Endpoint::GoodsAdd
        << QByteArray(R"({"shopid":"100001","fendian":"0","barcode":"1","price":"2"})") << 400;
    QTest::newRow("goods add: amount 1.2.3")
        << Endpoint::GoodsAdd << QByteArray(R"({"shopid":"100001","barcode":"1","amount":"1.2.3"})")
        << 400;
    QTest::newRow("goods add: amount negative")
        << Endpoint::GoodsAdd << QByteArray(R"({"shopid":"100001","barcode":"1","amount":"-1"})")
        << 400;
    // Amounts and prices must be JSON strings; a number counts as malformed.
    QTest::newRow("goods add: amount as number")
        << Endpoint::GoodsAdd << QByteArray(R"({"shopid":"100001","barcode":"1","amount":3})")
        << 400;
    // Seven decimals are too many for an amount, and the later rows show three are too many for a
    // price, while "7.5" is accepted as a count.
    QTest::newRow("goods add: amount with seven decimals")
        << Endpoint::GoodsAdd
        << QByteArray(R"({"shopid":"100001","barcode":"1","amount":"0.0000001"})") << 400;
    QTest::newRow("goods add: price with comma")
        << Endpoint::GoodsAdd
        << QByteArray(R"({"shopid":"100001","barcode":"1","price":"12,5","amount":"1"})") << 400;
    QTest::newRow("goods add: price with three decimals")
        << Endpoint::GoodsAdd
        << QByteArray(R"({"shopid":"100001","barcode":"1","price2":"0.125","amount":"1"})") << 400;
    QTest::newRow("goods add: price in exponent form")
        << Endpoint::GoodsAdd
        << QByteArray(R"({"shopid":"100001","barcode":"1","costprice":"1e3","amount":"1"})") << 400;
    QTest::newRow("goods add: name as object")
        << Endpoint::GoodsAdd
        << QByteArray(R"({"shopid":"100001","barcode":"1","name":{},"amount":"1"})") << 400;

    QTest::newRow("stock-take: client's request")
        << Endpoint::StockTake
        << QByteArray(
               R"({"shopid":"100001","fendian":"0","rows":[{"barcode":"1","amount":"7.5"}]})")
        << 200;
    // An empty goods_id in a row is tolerated.
    QTest::newRow("stock-take: row with empty goods_id")
        << Endpoint::StockTake
        << QByteArray(R"({"shopid":"100001","rows":[{"goods_id":"","barcode":"1","amount":"0"}]})")
        << 200;
    QTest::newRow("stock-take: unknown shop")
        << Endpoint::StockTake
        << QByteArray(R"({"shopid":"100002","fendian":"0","rows":[{"barcode":"1","amount":"7"}]})")
        << 403;
    QTest::newRow("stock-take: blank fields: empty row")
        << Endpoint::StockTake << QByteArray(R"({"shopid":"100001","fendian":"0","rows":[{}]})")
        << 400;
    QTest::newRow("stock-take: count field empty")
        << Endpoint::StockTake
        << QByteArray(R"({"shopid":"100001","fendian":"0","rows":[{"barcode":"1"}]})") << 400;
    QTest::newRow("stock-take: count 1.2.3")
        << Endpoint::StockTake
        << QByteArray(R"({"shopid":"100001","rows":[{"barcode":"1","amount":"1.2.3"}]})") << 400;
    QTest::newRow("stock-take: no rows")
        << Endpoint::StockTake << QByteArray(R"({"shopid":"100001","fendian":"0"})") << 400;
    QTest::newRow("stock-take: rows empty")
        << Endpoint::StockTake << QByteArray(R"({"shopid":"100001","rows":[]})") << 400;
    QTest::newRow("stock-take: rows an object")
        << Endpoint::StockTake
        << QByteArray(R"({"shopid":"100001","rows":{"barcode":"1","amount":"1"}})") << 400;
    QTest::newRow("stock-take: row a string")
        << Endpoint::StockTake << QByteArray(R"({"shopid":"100001","rows":["1"]})") << 400;
    // The valid first row must not be stored either, since submissions() expects no record and no
    // stock level for any refused request.
    QTest::newRow("stock-take: second row bad")
        << Endpoint::StockTake
        << QByteArray(
               R"({"shopid":"100001","rows":[{"barcode":"1","amount":"1"},{"barcode":"2"}]})")
        << 400;
    // Builds a body of 1001 identical valid rows joined by commas, so only the row count can cause
    // the refusal.
    QByteArray manyRows = R"({"shopid":"100001","rows":[)";
    for (int i = 0; i < 1001; ++i)
        manyRows += QByteArray(i ? "," : "") + R"({"barcode":"1","amount":"1"})";
    QTest::newRow("stock-take: 1001 rows") << Endpoint::StockTake << manyRows + "]}" << 400;
}

void TestRoutes::submissions() {
    QFETCH(Endpoint, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const Reply reply = m_routes->handle(endpoint, body);
    QCOMPARE(reply.status, status);
    QCOMPARE(succeeded(reply), status == 200);
    // The store is fresh for each row, so a count of one means this request alone was stored and
    // zero means nothing was.
    const qsizetype records = endpoint == Endpoint::GoodsAdd
                                  ? m_fixture->store.latestStockIns(10).size()
                                  : m_fixture->store.latestStockTakes(10).size();
    QCOMPARE(records, status == 200 ? 1 : 0);
    // Every accepted row here touches only barcode 1, so exactly one stock level appears.
    QCOMPARE(m_fixture->store.stockLevels().size(), status == 200 ? 1 : 0);
}

void TestRoutes::goodsAddKeepsTextsAsSent() {
    // The name carries JSON escapes for a quote, a backslash and a tab, plus a slash; it must
    // arrive decoded and otherwise unchanged.
    const QByteArray body =
        R"({"shopid":"100001","fendian":"0","barcode":"6901234567892","name":"矿泉水 \"特\" \\ )"
        R"(\t/x","goods_no":"A-01","costprice":"1.5","price":"2","price2":"1.95",)"
        R"("amount":"12.5","guige":"550ml"})";
    QCOMPARE(m_routes->handle(Endpoint::GoodsAdd, body).status, 200);
    const QList<StockInRecord> records = m_fixture->store.latestStockIns(1);
    QCOMPARE(records.size(), 1);
    const StockIn &in = records.first().stockIn;
    // The record is stamped with the manual clock's time, not the wall clock.
    QCOMPARE(records.first().receivedAt, m_clock.now);
    QCOMPARE(in.shopId, QStringLiteral("100001"));
    QCOMPARE(in.fendian, QStringLiteral("0"));
    QCOMPARE(in.name, QString::fromUtf8("矿泉水 \"特\" \\ \t/x"));
    QCOMPARE(in.goodsNo, QStringLiteral("A-01"));
    // Prices keep the text as sent beside a value scaled to two decimals, so "1.5" is 150 and
    // "1.95" is 195.
    QCOMPARE(in.costPrice->text, QStringLiteral("1.5"));
    QCOMPARE(in.costPrice->scaled, qint64(150));
    QCOMPARE(in.price2->scaled, qint64(195));
    QCOMPARE(in.amount.text, QStringLiteral("12.5"));
    QCOMPARE(in.guige, QStringLiteral("550ml"));
    // Stock levels use six decimals, so the amount "12.5" becomes 12500000.
    QCOMPARE(m_fixture->store.stockLevels().first().quantityScaled, qint64(12500000));
}

QTEST_GUILESS_MAIN(TestRoutes)
#include "tst_routes.moc"
