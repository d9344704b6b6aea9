#include "standin/tlsidentity.h"

#include <QFile>

namespace veltaro::standin {

namespace {

std::optional<QByteArray> readFile(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

std::optional<TlsIdentity> loadTlsIdentity(const QString &certificatePath, const QString &keyPath,
                                           QString *error) {
    const std::optional<QByteArray> certificates = readFile(certificatePath, error);
    if (!certificates)
        return std::nullopt;
    TlsIdentity identity;
    identity.certificateChain = QSslCertificate::fromData(*certificates, QSsl::Pem);
    if (identity.certificateChain.isEmpty()) {
        *error = QStringLiteral("no PEM certificate in %1").arg(certificatePath);
        return std::nullopt;
    }
    const std::optional<QByteArray> key = readFile(keyPath, error);
    if (!key)
        return std::nullopt;
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        identity.privateKey = QSslKey(*key, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!identity.privateKey.isNull())
            return identity;
    }
    *error = QStringLiteral("no unencrypted PEM private key in %1").arg(keyPath);
    return std::nullopt;
}

} // namespace veltaro::standin
