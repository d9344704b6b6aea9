/*
 * Tests the reply readers against raw service text. IsSuccessReply and ReadSuccessMember judge the
 * top-level "success" member, ReadReplyMessage pulls out the message text, and
 * ReadBarcodeSearchReply extracts name, guige and price. The rows pin down a strict JSON grammar:
 * one top-level object, at most one leading BOM, only JSON white space around it, and the first of
 * repeated names wins. init sets zh_CN before each test and cleanup restores the C locale;
 * numberText is the only test that changes the locale itself.
 */
#include "core/messages.h"

#include <QLocale>
#include <QTest>

using namespace veltaro;

class TestReplies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void successReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("success");

        QTest::newRow("literal true") << QStringLiteral(R"({"success":true})") << true;
        QTest::newRow("string true") << QStringLiteral(R"({"success":"true"})") << true;
        QTest::newRow("escaped string true")
            << QStringLiteral(R"({"succ\u0065ss":"tru\u0065"})") << true;
        // Only the top-level member counts: a nested "success" inside data is ignored, and other
        // members may surround it.
        QTest::newRow("among other members")
            << QStringLiteral(R"({"code":0,"data":{"success":false},"success":true,"msg":"ok"})")
            << true;
        QTest::newRow("false") << QStringLiteral(R"({"success":false})") << false;
        // Any other spelling or type is not success: a different case, a trailing blank, the
        // number 1, null, an object, an array, or a name spelled "Success".
        QTest::newRow("string TRUE") << QStringLiteral(R"({"success":"TRUE"})") << false;
        QTest::newRow("string with blank") << QStringLiteral(R"({"success":"true "})") << false;
        QTest::newRow("one") << QStringLiteral(R"({"success":1})") << false;
        QTest::newRow("null") << QStringLiteral(R"({"success":null})") << false;
        QTest::newRow("object") << QStringLiteral(R"({"success":{"success":true}})") << false;
        QTest::newRow("array") << QStringLiteral(R"({"success":[true]})") << false;
        QTest::newRow("name differs in case") << QStringLiteral(R"({"Success":true})") << false;
        QTest::newRow("no success") << QStringLiteral(R"({"result":true})") << false;
        // With duplicate names the first occurrence decides, as the next row confirms in the other
        // direction.
        QTest::newRow("first of two is true")
            << QStringLiteral(R"({"success":true,"success":false})") << true;
        QTest::newRow("first of two is false")
            << QStringLiteral(R"({"success":false,"success":true})") << false;
        // The text must be one JSON object. Empty text, blank text, arrays, a bare literal, HTML
        // and a truncated object all fail.
        QTest::newRow("empty text") << QString() << false;
        QTest::newRow("blanks only") << QStringLiteral(" \r\n") << false;
        QTest::newRow("empty array") << QStringLiteral("[]") << false;
        QTest::newRow("array of object") << QStringLiteral(R"([{"success":true}])") << false;
        QTest::newRow("bare true") << QStringLiteral("true") << false;
        QTest::newRow("garbage") << QStringLiteral("<html>success true</html>") << false;
        QTest::newRow("truncated") << QStringLiteral(R"({"success":true)") << false;
        // One leading byte order mark is skipped, but a second one is not.
        QTest::newRow("leading BOM") << QStringLiteral("\uFEFF{\"success\":true}") << true;
        QTest::newRow("two BOMs") << QStringLiteral("\uFEFF\uFEFF{\"success\":true}") << false;
        QTest::newRow("white space around")
            << QStringLiteral(" \t\r\n{ \"success\" :\ttrue\n}\r\n\t ") << true;
        // Only space, tab, CR and LF count as white space around the object, so a form feed after
        // it fails.
        QTest::newRow("form feed is not white space")
            << QStringLiteral("{\"success\":true}\f") << false;
        // Nothing may follow the object, whether stray text, a second value or a comment.
        QTest::newRow("trailing garbage") << QStringLiteral(R"({"success":true}x)") << false;
        QTest::newRow("second value") << QStringLiteral(R"({"success":true}{})") << false;
        QTest::newRow("comment") << QStringLiteral(R"({"success":true}//)") << false;
        // RFC 8259 allows what a double cannot hold and what UTF-16 cannot pair: a reply with
        // such a member is still judged by its "success".
        QTest::newRow("number too big elsewhere")
            << QStringLiteral(R"({"success":true,"n":1e309})") << true;
        QTest::newRow("310 digits elsewhere")
            << (QStringLiteral(R"({"success":true,"n":-)") + QString(310, u'9') + u'}') << true;
        // A syntax error anywhere fails the whole reply even when "success" is true. NaN and
        // numbers with leading zeros are not JSON numbers.
        QTest::newRow("NaN elsewhere") << QStringLiteral(R"({"success":true,"n":NaN})") << false;
        QTest::newRow("leading zero elsewhere")
            << QStringLiteral(R"({"success":true,"n":01})") << false;
        // A raw NUL is not treated as white space. After the object it counts as trailing text,
        // and inside a string it is an unescaped control character, which JSON forbids.
        QTest::newRow("raw NUL then garbage")
            << QStringLiteral("{\"success\":true}\0garbage") << false;
        // Giving the length of 26 code units keeps the embedded NUL and everything after it;
        // without a length the text would stop at the NUL.
        QTest::newRow("raw NUL in a string")
            << QString::fromUtf16(u"{\"success\":true,\"m\":\"a\0b\"}", 26) << false;
        QTest::newRow("escaped NUL in string")
            << QStringLiteral(R"({"success":"true\u0000"})") << false;
        // Lone surrogates are kept rather than rejected, whether in names, in values or nested in
        // arrays. They only matter when they land in "success" itself, whose value then differs
        // from "true".
        QTest::newRow("surrogate pair")
            << QStringLiteral(R"({"success":true,"m":"\ud83d\ude00"})") << true;
        QTest::newRow("lone high surrogate")
            << QStringLiteral(R"({"success":true,"m":"\ud83d"})") << true;
        QTest::newRow("lone low surrogate")
            << QStringLiteral(R"({"success":true,"m":"\ude00"})") << true;
        QTest::newRow("lone surrogate in a name")
            << QStringLiteral(R"({"\udc00":1,"success":true})") << true;
        QTest::newRow("lone surrogate nested")
            << QStringLiteral(R"({"success":true,"m":["\udc00"]})") << true;
        QTest::newRow("lone surrogate in success")
            << QStringLiteral(R"({"success":"true\ud83d"})") << false;
        QTest::newRow("bad escape elsewhere")
            << QStringLiteral(R"({"success":true,"m":"\u12G4"})") << false;
        // A trailing comma fails at any depth.
        QTest::newRow("comma before a nested end")
            << QStringLiteral(R"({"success":true,"m":[{"a":[1,]}]})") << false;
        QTest::newRow("comma before the end") << QStringLiteral(R"({"success":true,})") << false;
    }

    void successReply() {
        QFETCH(QString, reply);
        QFETCH(bool, success);
        QCOMPARE(IsSuccessReply(reply), success);
    }

    // Only a clear answer decides a booking: 1 true, 0 false, -1 neither.
    void successVerdict_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("message");
        // The message comes from "msg" when both "msg" and "message" exist, and from "message"
        // when only that one does. It is read even when no verdict is reached, and a truncated or
        // non-JSON reply yields empty text.
        QTest::newRow("true") << QStringLiteral(R"({"success":true,"msg":"ok"})") << 1
                              << QStringLiteral("ok");
        QTest::newRow("false with msg")
            << QStringLiteral(R"({"success":false,"msg":"条码不存在","message":"x"})") << 0
            << QStringLiteral("条码不存在");
        QTest::newRow("string false with message")
            << QStringLiteral(R"({"message":"店铺已停用","success":"false"})") << 0
            << QStringLiteral("店铺已停用");
        QTest::newRow("false without words")
            << QStringLiteral(R"({"success":false})") << 0 << QString();
        // The string "false" gives as clear a verdict as the literal, but any other spelling or
        // type gives none.
        QTest::newRow("FALSE") << QStringLiteral(R"({"success":"FALSE"})") << -1 << QString();
        QTest::newRow("zero") << QStringLiteral(R"({"success":0,"msg":"?"})") << -1
                              << QStringLiteral("?");
        QTest::newRow("null") << QStringLiteral(R"({"success":null})") << -1 << QString();
        QTest::newRow("no success")
            << QStringLiteral(R"({"code":500,"msg":"busy"})") << -1 << QStringLiteral("busy");
        QTest::newRow("gateway page")
            << QStringLiteral("<html>502 Bad Gateway</html>") << -1 << QString();
        QTest::newRow("cut") << QStringLiteral(R"({"success":false,"msg":"x")") << -1 << QString();
    }

    void successVerdict() {
        QFETCH(QString, reply);
        QFETCH(int, verdict);
        const std::optional<bool> success = ReadSuccessMember(reply);
        // Maps the optional onto the row's integer: an empty result gives -1, otherwise 1 or 0.
        QCOMPARE(success ? int(*success) : -1, verdict);
        QTEST(ReadReplyMessage(reply), "message");
    }

    void deepNesting_data() {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::newRow("arrays") << QStringLiteral("[") << QStringLiteral("]");
        QTest::newRow("objects") << QStringLiteral("{\"a\":") << QStringLiteral("}");
    }

    // A hostile reply must not exhaust the stack.
    void deepNesting() {
        QFETCH(QString, open);
        QFETCH(QString, close);
        // Half a million levels of arrays or objects must be handled. The nesting is closed
        // properly in the first check and left open in the second, which must fail as truncated.
        constexpr int depth = 500000;
        const QString opened = QStringLiteral("{\"success\":true,\"x\":") + open.repeated(depth);
        QVERIFY(IsSuccessReply(opened + QStringLiteral("0") + close.repeated(depth) +
                               QLatin1Char('}')));
        QVERIFY(!IsSuccessReply(opened));
    }

    // A reply counts as found only when its raw text contains true outside any escape and it is a
    // JSON object with a price member. name, guige and price then come out as text.
    void barcodeSearch_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("guige");
        QTest::addColumn<QString>("price");

        QTest::newRow("found")
            << QStringLiteral(R"({"success":true,"name":"可乐","guige":"500ml","price":"3.5"})")
            << true << QStringLiteral("可乐") << QStringLiteral("500ml") << QStringLiteral("3.5");
        QTest::newRow("no true anywhere")
            << QStringLiteral(R"({"success":1,"name":"a","guige":"b","price":"1"})") << false
            << QString() << QString() << QString();
        QTest::newRow("TRUE is not true")
            << QStringLiteral(R"({"success":"TRUE","name":"a","guige":"b","price":"1"})") << false
            << QString() << QString() << QString();
        // This reply is found although "success" is false, because the raw text contains true
        // inside "untrue"; the success member need not be true.
        QTest::newRow("true only inside a name")
            << QStringLiteral(R"({"success":false,"name":"untrue","guige":"b","price":"1"})")
            << true << QStringLiteral("untrue") << QStringLiteral("b") << QStringLiteral("1");
        QTest::newRow("true only as an escape")
            << QStringLiteral(R"({"success":"tr\u0075e","name":"a","guige":"b","price":"1"})")
            << false << QString() << QString() << QString();
        QTest::newRow("empty reply") << QString() << false << QString() << QString() << QString();
        QTest::newRow("true but unparseable")
            << QStringLiteral("true") << false << QString() << QString() << QString();
        QTest::newRow("true but no price")
            << QStringLiteral(R"({"success":true,"name":"a","guige":"b"})") << false << QString()
            << QString() << QString();
        QTest::newRow("true but an array")
            << QStringLiteral(R"([true,{"name":"a","guige":"b","price":"1"}])") << false
            << QString() << QString() << QString();
        // A null or boolean value becomes its JSON literal, while an object or array value becomes
        // empty text.
        QTest::newRow("guige null")
            << QStringLiteral(R"({"success":true,"name":"a","guige":null,"price":"1"})") << true
            << QStringLiteral("a") << QStringLiteral("null") << QStringLiteral("1");
        QTest::newRow("values of other types")
            << QStringLiteral(R"({"success":true,"name":{"x":1},"guige":false,"price":[1]})")
            << true << QString() << QStringLiteral("false") << QString();
        // A number price is rendered from its value and loses the trailing zero, while a string
        // price is kept verbatim.
        QTest::newRow("price number 12.50")
            << QStringLiteral(R"({"success":true,"name":"a","guige":"b","price":12.50})") << true
            << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("12.5");
        QTest::newRow("price string 12.50")
            << QStringLiteral(R"({"success":true,"name":"a","guige":"b","price":"12.50"})") << true
            << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("12.50");
        QTest::newRow("first of repeated names")
            << QStringLiteral(
                   R"({"name":"a","name":"b","guige":"g","price":1,"price":2,"ok":true})")
            << true << QStringLiteral("a") << QStringLiteral("g") << QStringLiteral("1");
        // Escapes are resolved in the extracted values, and a resulting NUL or BOM is kept rather
        // than stripped.
        QTest::newRow("escapes resolved")
            << QStringLiteral("{\"success\":true,\"name\":\"\\u53ef\\\"\\\\\\/\\n\","
                              "\"guige\":\"a\\u0000b\",\"price\":\"\\ufeff1\"}")
            << true << QStringLiteral("可\"\\/\n") << QStringLiteral("a\0b")
            << QStringLiteral("\uFEFF1");
        QTest::newRow("lone surrogates kept as they are")
            << QStringLiteral(R"({"success":true,"name":"a\ud83d","guige":"\ude00b","price":1})")
            << true << (u'a' + QString(QChar(0xD83D))) << (QChar(0xDE00) + QStringLiteral("b"))
            << QStringLiteral("1");
    }

    void barcodeSearch() {
        QFETCH(QString, reply);
        QFETCH(bool, found);
        const std::optional<BarcodeSearchResult> result = ReadBarcodeSearchReply(reply);
        QCOMPARE(result.has_value(), found);
        if (!found)
            return;
        QTEST(result->name, "name");
        QTEST(result->size, "guige");
        QTEST(result->price, "price");
    }

    // A number literal in the price becomes text. Whole values within 64 bits are kept exactly,
    // and other values are rounded to 15 significant digits. The plain and small rows mark where
    // plain notation gives way to exponent form. Values beyond the double range keep their literal
    // and underflow gives 0. The decimal mark follows the default locale, and grouping is never
    // added.
    void numberText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("text");
        const QString zh = QStringLiteral("zh_CN");
        const QString de = QStringLiteral("de_DE");
        QTest::newRow("10") << zh << QStringLiteral("10") << QStringLiteral("10");
        QTest::newRow("1.5e3") << zh << QStringLiteral("1.5e3") << QStringLiteral("1500");
        QTest::newRow("1E-2") << zh << QStringLiteral("1E-2") << QStringLiteral("0.01");
        QTest::newRow("minus zero") << zh << QStringLiteral("-0.0") << QStringLiteral("0");
        QTest::newRow("negative") << zh << QStringLiteral("-3.25") << QStringLiteral("-3.25");
        QTest::newRow("rounded to 15 digits")
            << zh << QStringLiteral("0.12345678901234567") << QStringLiteral("0.123456789012346");
        QTest::newRow("11 digits as double")
            << zh << QStringLiteral("12345678901234e-3") << QStringLiteral("12345678901.234");
        QTest::newRow("13 digits whole")
            << zh << QStringLiteral("6901234567892") << QStringLiteral("6901234567892");
        QTest::newRow("12 characters, negative")
            << zh << QStringLiteral("-12345678901") << QStringLiteral("-12345678901");
        QTest::newRow("19 digits kept exactly")
            << zh << QStringLiteral("9223372036854775807") << QStringLiteral("9223372036854775807");
        QTest::newRow("beyond 64 bits")
            << zh << QStringLiteral("9223372036854775808") << QStringLiteral("9223372036854780000");
        QTest::newRow("12 characters with exponent")
            << zh << QStringLiteral("1234567890e1") << QStringLiteral("12345678900");
        // A literal with an exponent still counts as whole when its value is an integer.
        // 123456789012345678e1 has 19 digits and fits in 64 bits, so it is kept exactly.
        // 922337203685477581e1 exceeds the largest 64-bit value, so it falls back to 15 digits.
        QTest::newRow("exponent, whole, 19 digits") << zh << QStringLiteral("123456789012345678e1")
                                                    << QStringLiteral("1234567890123456780");
        // -12345678901234500E-2 is exactly -123456789012345, so a negative exponent can still
        // yield a whole value that is kept in full.
        QTest::newRow("negative exponent, whole")
            << zh << QStringLiteral("-12345678901234500E-2") << QStringLiteral("-123456789012345");
        QTest::newRow("smallest 64-bit") << zh << QStringLiteral("-9223372036854775808")
                                         << QStringLiteral("-9223372036854775808");
        QTest::newRow("exponent, whole, beyond 64 bits")
            << zh << QStringLiteral("922337203685477581e1")
            << QStringLiteral("9223372036854780000");
        QTest::newRow("zero, long exponent")
            << zh << QStringLiteral("-0e+999999999999") << QStringLiteral("0");
        QTest::newRow("long fraction")
            << zh << QStringLiteral("1234567.89012") << QStringLiteral("1234567.89012");
        QTest::newRow("largest plain")
            << zh << QStringLiteral("1.5e20") << QStringLiteral("150000000000000000000");
        QTest::newRow("too large for plain")
            << zh << QStringLiteral("1.5e21") << QStringLiteral("1.5e+21");
        QTest::newRow("smallest plain")
            << zh << QStringLiteral("1e-6") << QStringLiteral("0.000001");
        QTest::newRow("too small for plain")
            << zh << QStringLiteral("-2.5e-7") << QStringLiteral("-2.5e-7");
        // Beyond the range of a double: the literal, whatever the sign and the locale.
        QTest::newRow("rounds beyond the largest double")
            << zh << QStringLiteral("-1.8e308") << QStringLiteral("-1.8e308");
        QTest::newRow("beyond the double range")
            << zh << QStringLiteral("1e309") << QStringLiteral("1e309");
        QTest::newRow("310 digits")
            << zh << (u'-' + QString(310, u'9')) << (u'-' + QString(310, u'9'));
        QTest::newRow("German beyond the double range")
            << de << QStringLiteral("1.8e308") << QStringLiteral("1.8e308");
        // A value too small for a double gives 0 rather than its literal.
        QTest::newRow("underflow") << zh << QStringLiteral("1e-400") << QStringLiteral("0");
        QTest::newRow("German 12.50") << de << QStringLiteral("12.50") << QStringLiteral("12,5");
        QTest::newRow("German exponent form")
            << de << QStringLiteral("1.5e21") << QStringLiteral("1,5e+21");
        QTest::newRow("German whole")
            << de << QStringLiteral("6901234567892") << QStringLiteral("6901234567892");
    }

    void numberText() {
        QFETCH(QString, locale);
        QFETCH(QString, literal);
        QLocale::setDefault(QLocale(locale));
        // The literal is inserted unquoted, so it is parsed as a JSON number rather than a string.
        const std::optional<BarcodeSearchResult> result = ReadBarcodeSearchReply(
            QStringLiteral(R"({"success":true,"name":"","guige":"","price":)") + literal +
            QLatin1Char('}'));
        QVERIFY(result);
        QTEST(result->price, "text");
    }
};

QTEST_GUILESS_MAIN(TestReplies)
#include "tst_replies.moc"
