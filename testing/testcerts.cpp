/*
 * Loads the test certificates and keys by name from the certificate directory and builds a
 * server-side TLS configuration from them.
 */
#include "testing/testcerts.h"

#include "testing/buildpaths.h"

#include <QFile>

namespace veltaro::test {

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    // A missing file aborts the whole test run through qFatal rather than yielding an empty
    // certificate or key.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s; run the tests through ctest, whose fixture makes it",
               qPrintable(path));
    return file.readAll();
}

} // namespace

QString certificateDir() {
    return veltaro::test::buildPath("VELTARO_TEST_CERT_DIR");
}

QSslCertificate certificate(const QString &name) {
    return QSslCertificate(readFile(certificateDir() + u'/' + name + u".pem"), QSsl::Pem);
}

QSslKey privateKey(const QString &name) {
    return QSslKey(readFile(certificateDir() + u'/' + name + u".key"), QSsl::Ec, QSsl::Pem);
}

QSslConfiguration serverConfiguration(const QString &name) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate(name));
    configuration.setPrivateKey(privateKey(name));
    // With VerifyNone the server does not request or check a client certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace veltaro::test
