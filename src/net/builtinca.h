#pragma once

#include <QList>
#include <QSslCertificate>

namespace veltaro {

// The certificate authorities compiled in from the build setting VELTARO_EXTRA_CA_CERT; empty
// when it is not set.
QList<QSslCertificate> builtInCaCertificates();

} // namespace veltaro
