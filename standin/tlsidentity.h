#pragma once

#include "core/result.h"

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace veltaro::standin {

// The server's certificate chain (its own certificate first) and private key.
struct TlsIdentity {
    QList<QSslCertificate> certificateChain;
    QSslKey privateKey;
};

// Reads PEM files; the key must be unencrypted (RSA, EC or DSA). The error says which file
// cannot be read or holds no usable certificate or key.
Result<TlsIdentity> loadTlsIdentity(const QString &certificatePath, const QString &keyPath);

} // namespace veltaro::standin
