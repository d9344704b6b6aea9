#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace veltaro {

// Where one request goes: scheme, host, port and the path with its query, as sent on the wire.
struct RequestTarget {
    bool tls = true;
    QString host;           // ASCII (international names in their ACE form)
    quint16 port = 443;     // the port connected to
    bool portNamed = false; // whether the URL itself named the port
    QByteArray pathAndQuery = "/";

    // An absolute http:// or https:// URL with a host; nothing otherwise.
    static std::optional<RequestTarget> fromUrl(const QString &url);

    // The target of a redirect to `location`: an absolute http(s) URL, a path from the root
    // ("/..." on the same scheme and host), or a path relative to the current folder.
    std::optional<RequestTarget> redirectedTo(QByteArrayView location) const;

    // The Host header's value: the port only when the URL names one other than 80 and 443.
    QByteArray hostHeader() const;

    bool sameOrigin(const RequestTarget &other) const;
};

} // namespace veltaro
