#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace veltaro {

// What every connection of the client uses: TLS 1.2 or later, the peer verified against the
// system's certificate authorities and `extraAuthorities` besides them.
QSslConfiguration clientTlsConfiguration(const QList<QSslCertificate> &extraAuthorities);

} // namespace veltaro
