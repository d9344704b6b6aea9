#include "net/tlsconfiguration.h"
#include "testing/testcerts.h"

#include <QSet>
#include <QSslSocket>
#include <QTest>

using veltaro::clientTlsConfiguration;

class TestTlsConfiguration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void systemAuthoritiesStay_data();
    void systemAuthoritiesStay();
};

void TestTlsConfiguration::systemAuthoritiesStay_data() {
    QTest::addColumn<QList<QSslCertificate>>("extra");
    QTest::newRow("no extra authority") << QList<QSslCertificate>();
    QTest::newRow("one extra authority")
        << QList<QSslCertificate>{veltaro::test::certificate(QStringLiteral("ca"))};
}

// A release build has no extra authority and must verify the service against the system's; a
// demo build trusts its own authority besides them, never instead of them.
void TestTlsConfiguration::systemAuthoritiesStay() {
    QFETCH(QList<QSslCertificate>, extra);
    const QSslConfiguration configuration = clientTlsConfiguration(extra);
    QCOMPARE(configuration.protocol(), QSsl::TlsV1_2OrLater);
    QCOMPARE(configuration.peerVerifyMode(), QSslSocket::VerifyPeer);
    if (extra.isEmpty()) {
        // Untouched apart from the two settings above, the system's authorities are still looked
        // up when needed: this comparison also sees whether that lookup was turned off, which
        // adding even an empty list of authorities does.
        QSslConfiguration expected = QSslConfiguration::defaultConfiguration();
        expected.setProtocol(QSsl::TlsV1_2OrLater);
        expected.setPeerVerifyMode(QSslSocket::VerifyPeer);
        QVERIFY(configuration == expected);
        return;
    }
    const QList<QSslCertificate> trusted = configuration.caCertificates();
    for (const QSslCertificate &authority : QSslConfiguration::systemCaCertificates())
        QVERIFY2(trusted.contains(authority), qPrintable(authority.subjectDisplayName()));
    for (const QSslCertificate &authority : extra)
        QVERIFY(trusted.contains(authority));
    // Each connection builds its store from this list: a repeat costs time and adds nothing.
    QCOMPARE(QSet<QSslCertificate>(trusted.cbegin(), trusted.cend()).size(), trusted.size());
}

QTEST_GUILESS_MAIN(TestTlsConfiguration)
#include "tst_tlsconfiguration.moc"
