#include "net/tlsconfiguration.h"

#include <QSet>
#include <QSslSocket>

namespace veltaro {

namespace {

// Every connection hands these to OpenSSL one by one, so each authority goes in once: Qt reads
// Debian's folder of authorities both as files and as the links named by their hashes, and lists
// each one twice. Reading them takes a good part of a second; a process does it once.
const QList<QSslCertificate> &systemAuthorities() {
    static const QList<QSslCertificate> authorities = [] {
        QList<QSslCertificate> distinct;
        QSet<QSslCertificate> seen;
        for (const QSslCertificate &authority : QSslConfiguration::systemCaCertificates()) {
            const qsizetype before = seen.size();
            seen.insert(authority);
            if (seen.size() > before)
                distinct.append(authority);
        }
        return distinct;
    }();
    return authorities;
}

} // namespace

QSslConfiguration clientTlsConfiguration(const QList<QSslCertificate> &extraAuthorities) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The default configuration looks the system's authorities up when a peer needs them. Adding
    // any list to it, even an empty one, ends that lookup and would leave the extra authorities
    // alone trusted: they go in together with the system's own, and nothing goes in without them.
    if (!extraAuthorities.isEmpty())
        configuration.addCaCertificates(systemAuthorities() + extraAuthorities);
    return configuration;
}

} // namespace veltaro
