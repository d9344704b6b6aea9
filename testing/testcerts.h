#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// The certificates that scripts/make-certs writes for tests: "ca", "server" (localhost and
// 127.0.0.1), "expired", "otherhost" (other.example) and "selfsigned".
namespace veltaro::test {

QString certificateDir();
QSslCertificate certificate(const QString &name);
QSslKey privateKey(const QString &name);
// A server side TLS configuration presenting the named certificate.
QSslConfiguration serverConfiguration(const QString &name);

} // namespace veltaro::test
