#include "net/tlsconfiguration.h"

#include <QSslSocket>

namespace veltaro {

QSslConfiguration clientTlsConfiguration(const QList<QSslCertificate> &extraAuthorities) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The default configuration looks the system's authorities up when a peer needs them. Adding
    // any list to it, even an empty one, ends that lookup and would leave the extra authorities
    // alone trusted: they go in together with the system's own, and nothing goes in without them.
    if (!extraAuthorities.isEmpty())
        configuration.addCaCertificates(QSslConfiguration::systemCaCertificates() +
                                        extraAuthorities);
    return configuration;
}

} // namespace veltaro
