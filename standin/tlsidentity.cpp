/*
 * Loads the server's certificate chain and private key from two PEM files, certificates first, and
 * stops at the first file that cannot be read or yields nothing usable.
 */
#include "standin/tlsidentity.h"

#include <QFile>

namespace veltaro::standin {

namespace {

Result<QByteArray> readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

} // namespace

Result<TlsIdentity> loadTlsIdentity(const QString &certificatePath, const QString &keyPath) {
    const Result<QByteArray> certificates = readFile(certificatePath);
    if (!certificates)
        return Result<TlsIdentity>::failure(certificates.error());
    TlsIdentity identity;
    // Every PEM certificate in the file is kept, in file order.
    identity.certificateChain = QSslCertificate::fromData(*certificates, QSsl::Pem);
    if (identity.certificateChain.isEmpty())
        return Result<TlsIdentity>::failure(
            QStringLiteral("no PEM certificate in %1").arg(certificatePath));
    const Result<QByteArray> key = readFile(keyPath);
    if (!key)
        return Result<TlsIdentity>::failure(key.error());
    // The key file does not say its algorithm, so each one is tried in turn and the first that
    // parses wins; since no passphrase is given, an encrypted key fails all three.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        identity.privateKey = QSslKey(*key, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!identity.privateKey.isNull())
            return identity;
    }
    return Result<TlsIdentity>::failure(
        QStringLiteral("no unencrypted PEM private key in %1").arg(keyPath));
}

} // namespace veltaro::standin
