/*
 * Turns URLs and redirect Locations into RequestTargets and derives their Host header and origin
 * test. fromUrl parses with QUrl and fills scheme, host, port and the encoded path; redirectedTo
 * resolves a Location against the current target, handing absolute ones back to fromUrl;
 * hostHeader and sameOrigin only read the fields.
 */
#include "net/requesttarget.h"

#include <QUrl>

namespace veltaro {

namespace {

bool startsWithIgnoringCase(QByteArrayView text, QByteArrayView prefix) {
    return text.size() >= prefix.size() &&
           qstrnicmp(text.data(), prefix.size(), prefix.data(), prefix.size()) == 0;
}

// A request target as header lines carry it: no fragment, every byte outside visible ASCII
// percent-encoded.
QByteArray wireForm(QByteArrayView reference) {
    // The fragment is cut before encoding, so a '#' never reaches the wire: "a b#x" becomes
    // "a%20b".
    const qsizetype fragment = reference.indexOf('#');
    if (fragment >= 0)
        reference.truncate(fragment);
    QByteArray encoded;
    encoded.reserve(reference.size());
    for (const char c : reference) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f) {
            encoded.append(c);
        } else {
            encoded.append('%');
            // Two uppercase hex digits per byte: 0x0A gives "a", then "A", padded to "0A".
            encoded.append(QByteArray::number(byte, 16).toUpper().rightJustified(2, '0'));
        }
    }
    return encoded;
}

} // namespace

std::optional<RequestTarget> RequestTarget::fromUrl(const QString &url) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || (scheme != u"https" && scheme != u"http"))
        return std::nullopt;
    RequestTarget target;
    target.tls = scheme == u"https";
    target.host = parsed.host(QUrl::FullyEncoded);
    // QUrl gives -1 when the URL names no port; 0 is refused because nothing can be connected on
    // it.
    const int port = parsed.port();
    if (target.host.isEmpty() || port == 0)
        return std::nullopt;
    target.portNamed = port > 0;
    target.port = port > 0 ? quint16(port) : (target.tls ? 443 : 80);
    target.pathAndQuery = parsed.path(QUrl::FullyEncoded).toLatin1();
    if (target.pathAndQuery.isEmpty())
        target.pathAndQuery = "/";
    if (parsed.hasQuery())
        target.pathAndQuery += '?' + parsed.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

std::optional<RequestTarget> RequestTarget::redirectedTo(QByteArrayView location) const {
    location = location.trimmed();
    if (location.isEmpty())
        return std::nullopt;
    // The scheme is matched ignoring case; fromUrl may still refuse the URL, which then yields
    // nullopt.
    if (startsWithIgnoringCase(location, "http://") || startsWithIgnoringCase(location, "https://"))
        return fromUrl(QString::fromUtf8(location));
    RequestTarget next = *this;
    if (location.startsWith('/')) {
        next.pathAndQuery = wireForm(location);
        return next;
    }
    // The query is dropped before the folder is taken: "/a/b?x" with Location "c" gives "/a/" +
    // "c" = "/a/c".
    const QByteArray path = pathAndQuery.first(
        pathAndQuery.indexOf('?') < 0 ? pathAndQuery.size() : pathAndQuery.indexOf('?'));
    next.pathAndQuery = path.first(path.lastIndexOf('/') + 1) + wireForm(location);
    return next;
}

QByteArray RequestTarget::hostHeader() const {
    QByteArray value = host.toLatin1();
    // Port 8443 named in the URL gives "host:8443"; a named 443 or 80 is left out.
    if (portNamed && port != 80 && port != 443)
        value += ':' + QByteArray::number(port);
    return value;
}

bool RequestTarget::sameOrigin(const RequestTarget &other) const {
    return tls == other.tls && port == other.port &&
           host.compare(other.host, Qt::CaseInsensitive) == 0;
}

} // namespace veltaro
