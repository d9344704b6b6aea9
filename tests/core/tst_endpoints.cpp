/*
 * Checks the endpoint helpers. The service base URL must equal the build-time macro, use HTTPS and
 * have no trailing slash. Each endpoint must map to a fixed path, which endpointUrl appends to
 * whatever base it is given.
 */
#include "core/endpoints.h"

#include <QTest>

using namespace veltaro;

class TestEndpoints : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void baseUrl() {
        QCOMPARE(ServiceBaseUrl(), QStringLiteral(VELTARO_SERVICE_BASE_URL));
        QVERIFY(ServiceBaseUrl().startsWith(QLatin1String("https://")));
        // A trailing slash would double the separator once a path that starts with '/' is appended
        // in table.
        QVERIFY(!ServiceBaseUrl().endsWith(QLatin1Char('/')));
    }

    void table_data() {
        QTest::addColumn<Endpoint>("endpoint");
        QTest::addColumn<QString>("path");
        QTest::newRow("login") << Endpoint::ShopLogin << QStringLiteral("/app/shop/login");
        QTest::newRow("search") << Endpoint::BarcodeSearch << QStringLiteral("/sh/code/search");
        QTest::newRow("goods") << Endpoint::GoodsAdd << QStringLiteral("/app/goods/add");
        QTest::newRow("stock-take")
            << Endpoint::StockTake << QStringLiteral("/push/msg/check_goods");
    }

    void table() {
        QFETCH(Endpoint, endpoint);
        QFETCH(QString, path);
        QCOMPARE(endpointPath(endpoint), path);
        QCOMPARE(endpointUrl(ServiceBaseUrl(), endpoint), ServiceBaseUrl() + path);
        // A second base with a host and port shows that endpointUrl appends the path to the base
        // passed in, not to the built-in one.
        QCOMPARE(endpointUrl(QStringLiteral("https://127.0.0.1:8443"), endpoint),
                 u"https://127.0.0.1:8443" + path);
    }
};

QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
