#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <optional>

namespace veltaro::standin {

// The server's certificate chain (its own certificate first) and private key.
struct TlsIdentity {
    QList<QSslCertificate> certificateChain;
    QSslKey privateKey;
};

// Reads PEM files; the key must be unencrypted (RSA, EC or DSA). nullopt with a reason in
// *error when a file cannot be read or holds no usable certificate or key.
std::optional<TlsIdentity> loadTlsIdentity(const QString &certificatePath, const QString &keyPath,
                                           QString *error);

} // namespace veltaro::standin
