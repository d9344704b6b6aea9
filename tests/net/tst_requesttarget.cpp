/*
 * Tests the pure request-building parts of the network layer, with no socket or event loop.
 * RequestTarget::fromUrl turns a URL into TLS flag, lowercase host, port and encoded path and
 * query, or nothing when no request could be sent. redirectedTo resolves a Location value against
 * a current target, and requestBytes builds the HTTP/1.0 request text. methodAfterRedirect picks
 * the method for the request that follows a given status. Each check compares the result's fields
 * against the table columns.
 */
#include "net/httprequest.h"
#include "net/requesttarget.h"

#include <QTest>

using veltaro::Method;
using veltaro::RequestTarget;

class TestRequestTarget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromUrl_data();
    void fromUrl();
    void redirectedTo_data();
    void redirectedTo();
    void requestBytes();
    void methodAfterRedirect_data();
    void methodAfterRedirect();
};

void TestRequestTarget::fromUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("pathAndQuery");
    QTest::addColumn<QByteArray>("hostHeader");

    QTest::newRow("https default port")
        << "https://api.example.com/app/shop/login" << true << true << "api.example.com" << 443
        << QByteArray("/app/shop/login") << QByteArray("api.example.com");
    QTest::newRow("http default port") << "http://example.com" << true << false << "example.com"
                                       << 80 << QByteArray("/") << QByteArray("example.com");
    QTest::newRow("other port named")
        << "https://localhost:8443/a?b=1&c" << true << true << "localhost" << 8443
        << QByteArray("/a?b=1&c") << QByteArray("localhost:8443");
    QTest::newRow("443 named") << "https://h:443/" << true << true << "h" << 443 << QByteArray("/")
                               << QByteArray("h");
    QTest::newRow("80 named on https")
        << "https://h:80/" << true << true << "h" << 80 << QByteArray("/") << QByteArray("h");
    QTest::newRow("443 named on http")
        << "http://h:443/" << true << false << "h" << 443 << QByteArray("/") << QByteArray("h");
    QTest::newRow("scheme and host case")
        << "HTTPS://API.Example.COM/Path" << true << true << "api.example.com" << 443
        << QByteArray("/Path") << QByteArray("api.example.com");
    // The space is sent as %20 and the fragment never reaches the request.
    QTest::newRow("fragment dropped, spaces encoded")
        << "https://h/a b#frag" << true << true << "h" << 443 << QByteArray("/a%20b")
        << QByteArray("h");
    // A non-ASCII host is converted to its ACE form for both the host and the Host header.
    QTest::newRow("international host in ACE")
        << "https://例え.jp/" << true << true << "xn--r8jz45g.jp" << 443 << QByteArray("/")
        << QByteArray("xn--r8jz45g.jp");

    const auto invalid = [](const char *name, const QString &url) {
        QTest::newRow(name) << url << false << false << QString() << 0 << QByteArray()
                            << QByteArray();
    };
    invalid("empty", QString());
    invalid("relative", QStringLiteral("/app/shop/login"));
    invalid("other scheme", QStringLiteral("ftp://example.com/"));
    invalid("no host", QStringLiteral("https:///path"));
    // Port 0 and ports above 65535 make the URL unusable instead of being wrapped or replaced by a
    // default.
    invalid("port zero", QStringLiteral("https://h:0/"));
    invalid("port out of range", QStringLiteral("https://h:70000/"));
}

void TestRequestTarget::fromUrl() {
    QFETCH(QString, url);
    QFETCH(bool, valid);

    const std::optional<RequestTarget> target = RequestTarget::fromUrl(url);
    QCOMPARE(target.has_value(), valid);
    // For an invalid URL only the absence of a target is checked.
    if (!valid)
        return;
    QTEST(target->tls, "tls");
    QTEST(target->host, "host");
    QTEST(int(target->port), "port");
    QTEST(target->pathAndQuery, "pathAndQuery");
    QTEST(target->hostHeader(), "hostHeader");
}

void TestRequestTarget::redirectedTo_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("followable");
    QTest::addColumn<QString>("origin"); // scheme, host and port as a URL
    QTest::addColumn<QByteArray>("pathAndQuery");

    const QString here = QStringLiteral("https://h:8443");
    QTest::newRow("absolute https") << QByteArray("https://other.example:9443/x?y") << true
                                    << "https://other.example:9443" << QByteArray("/x?y");
    QTest::newRow("absolute http, any case") << QByteArray("HtTp://plain.example/p") << true
                                             << "http://plain.example" << QByteArray("/p");
    QTest::newRow("rooted") << QByteArray("/root/path?q=1") << true << here
                            << QByteArray("/root/path?q=1");
    // A location starting with two slashes is taken as a path on the current origin, not as a new
    // host.
    QTest::newRow("rooted keeps scheme and host")
        << QByteArray("//elsewhere/p") << true << here << QByteArray("//elsewhere/p");
    QTest::newRow("relative to the folder")
        << QByteArray("next?x=1") << true << here << QByteArray("/app/shop/next?x=1");
    // Dot segments are kept as they are: "../up" becomes /app/shop/../up.
    QTest::newRow("relative, dots kept")
        << QByteArray("../up") << true << here << QByteArray("/app/shop/../up");
    // Only http and https locations count as absolute; any other text is appended to the folder.
    QTest::newRow("relative, other scheme is a path")
        << QByteArray("ftp://x/y") << true << here << QByteArray("/app/shop/ftp://x/y");
    QTest::newRow("fragment dropped") << QByteArray("/a#top") << true << here << QByteArray("/a");
    // Raw UTF-8 bytes and spaces are percent-encoded, the space as %20.
    QTest::newRow("raw bytes encoded")
        << QByteArray("/商 品") << true << here << QByteArray("/%E5%95%86%20%E5%93%81");
    QTest::newRow("surrounding blanks") << QByteArray("  /t  ") << true << here << QByteArray("/t");
    // An empty location or an absolute one without a host gives no target, so the redirect cannot
    // be followed.
    QTest::newRow("empty") << QByteArray("") << false << QString() << QByteArray();
    QTest::newRow("absolute without host")
        << QByteArray("https://") << false << QString() << QByteArray();
}

void TestRequestTarget::redirectedTo() {
    QFETCH(QByteArray, location);
    QFETCH(bool, followable);
    QFETCH(QString, origin);

    const RequestTarget current =
        *RequestTarget::fromUrl(QStringLiteral("https://h:8443/app/shop/login?z=2"));
    const std::optional<RequestTarget> next = current.redirectedTo(location);
    QCOMPARE(next.has_value(), followable);
    if (!next)
        return;
    // The origin column is parsed only to compare scheme, host and port through sameOrigin and the
    // Host header.
    const RequestTarget want = *RequestTarget::fromUrl(origin);
    QVERIFY(next->sameOrigin(want));
    QCOMPARE(next->hostHeader(), want.hostHeader());
    QTEST(next->pathAndQuery, "pathAndQuery");
}

// POST carries Content-Type and a Content-Length of the UTF-8 body; GET drops both headers and the
// body, even when a body is passed.
void TestRequestTarget::requestBytes() {
    const RequestTarget target =
        *RequestTarget::fromUrl(QStringLiteral("https://localhost:8443/app/goods/add"));
    const QByteArray body = QStringLiteral("{\"name\":\"商品\"}").toUtf8();

    QCOMPARE(veltaro::requestBytes(Method::Post, target, body),
             QByteArray("POST /app/goods/add HTTP/1.0\r\n"
                        "Accept: text/html,application/json\r\n"
                        "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n"
                        "User-Agent: Mozilla/5.0\r\n"
                        "Host: localhost:8443\r\n"
                        "Content-Length: 17\r\n"
                        "\r\n") +
                 body);
    QCOMPARE(veltaro::requestBytes(Method::Get, target, body),
             QByteArray("GET /app/goods/add HTTP/1.0\r\n"
                        "Accept: text/html,application/json\r\n"
                        "User-Agent: Mozilla/5.0\r\n"
                        "Host: localhost:8443\r\n"
                        "\r\n"));
}

// POST after 301, 302 or 303 turns into GET, 307 and 308 keep POST, statuses that are not
// redirects leave the method as it is, and GET stays GET.
void TestRequestTarget::methodAfterRedirect_data() {
    QTest::addColumn<Method>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<Method>("expected");

    QTest::newRow("POST 301") << Method::Post << 301 << Method::Get;
    QTest::newRow("POST 302") << Method::Post << 302 << Method::Get;
    QTest::newRow("POST 303") << Method::Post << 303 << Method::Get;
    QTest::newRow("POST 307") << Method::Post << 307 << Method::Post;
    QTest::newRow("POST 308") << Method::Post << 308 << Method::Post;
    QTest::newRow("POST 200") << Method::Post << 200 << Method::Post;
    QTest::newRow("POST 500") << Method::Post << 500 << Method::Post;
    QTest::newRow("GET 301") << Method::Get << 301 << Method::Get;
    QTest::newRow("GET 307") << Method::Get << 307 << Method::Get;
}

void TestRequestTarget::methodAfterRedirect() {
    QFETCH(Method, method);
    QFETCH(int, status);
    QTEST(veltaro::methodAfterRedirect(method, status), "expected");
}

// No application object is created, since nothing here needs events.
QTEST_APPLESS_MAIN(TestRequestTarget)
#include "tst_requesttarget.moc"
