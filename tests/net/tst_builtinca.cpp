/*
 * Checks two things fixed at build time: that this source file, embedded into the binary, equals
 * the file on disk byte for byte, non-ASCII bytes included, and that the built-in CA certificates
 * are exactly those read from the configured file.
 */
#include "net/builtinca.h"

#include "testing/buildpaths.h"

#include <QFile>
#include <QTest>

namespace veltaro::test {
// This source file, embedded at build time (商品: a few bytes beyond ASCII).
QByteArrayView embeddedSelf();
} // namespace veltaro::test

class TestBuiltInCa : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void embeddingKeepsEveryByte();
    void builtInCertificatesAreTheConfiguredFile();
};

void TestBuiltInCa::embeddingKeepsEveryByte() {
    QFile self(veltaro::test::buildPath("VELTARO_THIS_SOURCE"));
    QVERIFY(self.open(QIODevice::ReadOnly));
    QCOMPARE(veltaro::test::embeddedSelf().toByteArray(), self.readAll());
}

void TestBuiltInCa::builtInCertificatesAreTheConfiguredFile() {
    const QString configured = veltaro::test::buildPath("VELTARO_EXTRA_CA_FILE");
    const QList<QSslCertificate> expected =
        configured.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(configured);
    QCOMPARE(veltaro::builtInCaCertificates(), expected);
}

QTEST_GUILESS_MAIN(TestBuiltInCa)
#include "tst_builtinca.moc"
