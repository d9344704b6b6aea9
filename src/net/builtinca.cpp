#include "net/builtinca.h"

#include <QByteArrayView>

namespace veltaro {

namespace detail {
// Generated at build time from VELTARO_EXTRA_CA_CERT.
QByteArrayView extraCaPem();
} // namespace detail

QList<QSslCertificate> builtInCaCertificates() {
    const QByteArrayView pem = detail::extraCaPem();
    if (pem.isEmpty())
        return {};
    return QSslCertificate::fromData(pem.toByteArray(), QSsl::Pem);
}

} // namespace veltaro
