/*
 * Tests the request builders and their text helpers. Each builder's output is computed in
 * request_data and compared with an exact JSON string in request, both as QString and as UTF-8.
 * This fixes member order, escaping and which members appear: empty text members are left out, and
 * each login, goods and stock-take request carries fendian "0". Barcodes are trimmed, while
 * passwords and amounts are not, and prices become text through PriceText. fullGoods fills every
 * field, and shopOnly sets only the shop and barcode.
 */
#include "core/messages.h"

#include <QLocale>
#include <QTest>

using namespace veltaro;

namespace {

GoodsAddInput fullGoods() {
    GoodsAddInput goods;
    goods.shopId = QStringLiteral("S1");
    goods.barcode = QStringLiteral("6901234567892");
    goods.name = QStringLiteral("n");
    goods.goodsNo = QStringLiteral("g");
    // The three prices are numbers, and they appear as text in the members costprice, price and
    // price2.
    goods.costPrice = 1.5;
    goods.price = 2;
    goods.memberPrice = 0.05;
    goods.quantity = QStringLiteral("3");
    goods.size = QStringLiteral("500ml");
    return goods;
}

// Leaves the prices unset, and the requests built from it show them as "0".
GoodsAddInput shopOnly(const QString &barcode) {
    GoodsAddInput goods;
    goods.shopId = QStringLiteral("S1");
    goods.barcode = barcode;
    return goods;
}

} // namespace

class TestRequests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void request_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");

        QTest::newRow("login") << BuildLoginRequest(QStringLiteral("S1"), QStringLiteral("pw"))
                               << QStringLiteral(
                                      R"({"shopid":"S1","fendian":"0","password":"pw"})");
        // An empty shop ID or password drops its member, but every login row still carries
        // "fendian".
        QTest::newRow("login, no shop ID") << BuildLoginRequest({}, QStringLiteral("pw"))
                                           << QStringLiteral(R"({"fendian":"0","password":"pw"})");
        QTest::newRow("login, no password") << BuildLoginRequest(QStringLiteral("S1"), {})
                                            << QStringLiteral(R"({"shopid":"S1","fendian":"0"})");
        QTest::newRow("login, both empty")
            << BuildLoginRequest({}, {}) << QStringLiteral(R"({"fendian":"0"})");
        // Login values are sent as typed, blanks included, unlike barcodes.
        QTest::newRow("login, blanks kept as typed")
            << BuildLoginRequest(QStringLiteral(" S1 "), QStringLiteral(" "))
            << QStringLiteral(R"({"shopid":" S1 ","fendian":"0","password":" "})");

        QTest::newRow("search") << BuildBarcodeSearchRequest(QStringLiteral("6901234567892"))
                                << QStringLiteral(R"({"barcode":"6901234567892"})");
        // A barcode that is blank after trimming is left out, which leaves an empty object.
        QTest::newRow("search, blank barcode")
            << BuildBarcodeSearchRequest(QStringLiteral(" \t ")) << QStringLiteral("{}");

        QTest::newRow("goods, all fields")
            << BuildGoodsAddRequest(fullGoods())
            << QStringLiteral(R"({"shopid":"S1","fendian":"0","barcode":"6901234567892",)"
                              R"("name":"n","goods_no":"g","costprice":"1.5","price":"2",)"
                              R"("price2":"0.05","amount":"3","guige":"500ml"})");
        // Unset text fields are left out, while the three prices are still sent, as "0".
        QTest::newRow("goods, optional fields empty")
            << BuildGoodsAddRequest(shopOnly(QStringLiteral("6901234567892")))
            << QStringLiteral(R"({"shopid":"S1","fendian":"0","barcode":"6901234567892",)"
                              R"("costprice":"0","price":"0","price2":"0"})");
        QTest::newRow("goods, blank barcode")
            << BuildGoodsAddRequest(shopOnly(QStringLiteral("  \r\n")))
            << QStringLiteral(R"({"shopid":"S1","fendian":"0","costprice":"0","price":"0",)"
                              R"("price2":"0"})");
        // Trimming removes the tab and space in front and the space and \x01 control character at
        // the end.
        QTest::newRow("goods, barcode trimmed")
            << BuildGoodsAddRequest(shopOnly(QStringLiteral("\t 690 \x01")))
            << QStringLiteral(R"({"shopid":"S1","fendian":"0","barcode":"690","costprice":"0",)"
                              R"("price":"0","price2":"0"})");

        QTest::newRow("stock-take")
            << BuildStockTakeRequest(QStringLiteral("S1"), QStringLiteral(" 690 "),
                                     QStringLiteral("7"))
            << QStringLiteral(
                   R"({"shopid":"S1","fendian":"0","rows":[{"barcode":"690","amount":"7"}]})");
        // A row with neither barcode nor amount is still sent, as an empty object inside rows. The
        // amount is not trimmed, as the next rows show.
        QTest::newRow("stock-take, empty row")
            << BuildStockTakeRequest(QStringLiteral("S1"), QStringLiteral("   "), {})
            << QStringLiteral(R"({"shopid":"S1","fendian":"0","rows":[{}]})");
        QTest::newRow("stock-take, barcode alone")
            << BuildStockTakeRequest(QStringLiteral("S1"), QStringLiteral("690"), {})
            << QStringLiteral(R"({"shopid":"S1","fendian":"0","rows":[{"barcode":"690"}]})");
        QTest::newRow("stock-take, amount alone")
            << BuildStockTakeRequest(QStringLiteral("S1"), {}, QStringLiteral(" 7 "))
            << QStringLiteral(R"({"shopid":"S1","fendian":"0","rows":[{"amount":" 7 "}]})");

        // Control characters inside a value, where trimming does not reach them.
        const QString special = QStringLiteral("a\"b\\c\td\ne\x01"
                                               "f\x1f/g\bh\fi\rj\x7fk中文\u2028");
        const QString escaped = QStringLiteral(R"("a\"b\\c\td\ne\u0001f\u001F/g\bh\fi\rj)"
                                               "\x7f"
                                               R"(k中文)"
                                               "\u2028\"");
        QTest::newRow("escapes in a password")
            << BuildLoginRequest(QStringLiteral("S1"), special)
            << QStringLiteral(R"({"shopid":"S1","fendian":"0","password":)") + escaped +
                   QLatin1Char('}');
        QTest::newRow("escapes in a member of a row")
            << BuildStockTakeRequest(QStringLiteral("S1"), QStringLiteral("690"), special)
            << QStringLiteral(
                   R"({"shopid":"S1","fendian":"0","rows":[{"barcode":"690","amount":)") +
                   escaped + QStringLiteral("}]}");
        // Non-ASCII text and '/' pass through unescaped, and guige is placed after the three
        // prices.
        QTest::newRow("Chinese and solidus in goods")
            << BuildGoodsAddRequest([] {
                   GoodsAddInput goods = shopOnly(QStringLiteral("690"));
                   goods.name = QStringLiteral("可乐/大瓶");
                   goods.size = QStringLiteral("1.25L");
                   return goods;
               }())
            << QStringLiteral(R"({"shopid":"S1","fendian":"0","barcode":"690","name":"可乐/大瓶",)"
                              R"("costprice":"0","price":"0","price2":"0","guige":"1.25L"})");
    }

    void request() {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
        QCOMPARE(actual.toUtf8(), expected.toUtf8());
    }

    // PriceText uses '.' even under de_DE and drops trailing zeros, and it writes minus zero as 0.
    // It rounds to 15 significant digits, so 0.1 + 0.2 gives 0.3 and 123456789012345678 gives
    // 123456789012346000. It never uses exponent form, even for 1.5e-7.
    void priceText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const QString zh = QStringLiteral("zh_CN");
        QTest::newRow("12.5") << zh << 12.5 << QStringLiteral("12.5");
        QTest::newRow("12.50") << zh << 12.50 << QStringLiteral("12.5");
        QTest::newRow("10") << zh << 10.0 << QStringLiteral("10");
        QTest::newRow("0.05") << zh << 0.05 << QStringLiteral("0.05");
        QTest::newRow("0") << zh << 0.0 << QStringLiteral("0");
        QTest::newRow("minus zero") << zh << -0.0 << QStringLiteral("0");
        QTest::newRow("999999") << zh << 999999.0 << QStringLiteral("999999");
        QTest::newRow("999999.99") << zh << 999999.99 << QStringLiteral("999999.99");
        QTest::newRow("binary noise rounded") << zh << 0.1 + 0.2 << QStringLiteral("0.3");
        QTest::newRow("15 digits")
            << zh << 123456789012345678.0 << QStringLiteral("123456789012346000");
        QTest::newRow("small, no exponent") << zh << 1.5e-7 << QStringLiteral("0.00000015");
        QTest::newRow("negative") << zh << -12.5 << QStringLiteral("-12.5");
        QTest::newRow("12.5 under German")
            << QStringLiteral("de_DE") << 12.5 << QStringLiteral("12.5");
    }

    void priceText() {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(PriceText(value), text);
    }

    // trimmedText removes characters up to U+0020 at both ends, which covers space, tab, CR, LF,
    // NUL and the other ASCII controls. '!' (U+0021) and Unicode spaces such as U+3000 and U+00A0
    // stay.
    void trimming_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks only") << QStringLiteral(" \t\r\n\x01 ") << QString();
        // The literal is split after \x00 so that the following 'a' is not read as another hex
        // digit.
        QTest::newRow("controls and space at both ends") << QStringLiteral("\x1f \x00"
                                                                           "a b\t")
                                                         << QStringLiteral("a b");
        QTest::newRow("U+0021 and beyond kept")
            << QStringLiteral("!a\u3000\u00a0") << QStringLiteral("!a\u3000\u00a0");
    }

    void trimming() {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(trimmedText(text), trimmed);
    }
};

QTEST_GUILESS_MAIN(TestRequests)
#include "tst_requests.moc"
