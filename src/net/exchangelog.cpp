/*
 * Formats the one-line log of each HTTP exchange in the category lcNet. failureReason must run
 * while the failed socket still exists, and its text goes to logExchange. logExchange joins the
 * path, outcome, reason, HTTP status, redirect count and duration into one line. Both functions
 * return early when info messages are off, so no text is built then.
 */
#include "net/exchangelog.h"

#include <QSslSocket>
#include <QStringList>

namespace veltaro {

// Warning is the lowest level enabled by default, so the qCInfo line below appears only when the
// logging rules turn info on.
Q_LOGGING_CATEGORY(lcNet, "veltaro.net", QtWarningMsg)

namespace {

QString outcomeName(ExchangeOutcome outcome) {
    switch (outcome) {
    case ExchangeOutcome::Complete:
        return QStringLiteral("complete");
    case ExchangeOutcome::Cut:
        return QStringLiteral("cut");
    case ExchangeOutcome::Malformed:
        return QStringLiteral("malformed");
    case ExchangeOutcome::TimedOut:
        return QStringLiteral("time-out");
    case ExchangeOutcome::ConnectFailed:
        return QStringLiteral("connect failed");
    case ExchangeOutcome::TlsFailed:
        return QStringLiteral("TLS failed");
    case ExchangeOutcome::Aborted:
        return QStringLiteral("aborted");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

// The socket state shows where a time-out struck. A connected socket in client TLS mode that is
// not yet encrypted is still in the handshake; otherwise replyStarted separates waiting from
// reading. Any other state, such as unconnected, gives an empty stage.
QString timeoutStage(const QSslSocket &socket, bool replyStarted) {
    switch (socket.state()) {
    case QAbstractSocket::HostLookupState:
        return QStringLiteral("looking up the host");
    case QAbstractSocket::ConnectingState:
        return QStringLiteral("connecting");
    case QAbstractSocket::ConnectedState:
        break;
    default:
        return {};
    }
    if (socket.mode() == QSslSocket::SslClientMode && !socket.isEncrypted())
        return QStringLiteral("in the TLS handshake");
    return replyStarted ? QStringLiteral("in the middle of the reply")
                        : QStringLiteral("waiting for the reply");
}

} // namespace

QString failureReason(const QSslSocket &socket, ExchangeOutcome outcome, bool replyStarted) {
    if (!lcNet().isInfoEnabled())
        return {};
    switch (outcome) {
    case ExchangeOutcome::TlsFailed: {
        QStringList errors;
        for (const QSslError &error : socket.sslHandshakeErrors())
            errors << error.errorString();
        // The handshake errors are the certificate problems; when there are none, the socket's own
        // error string is used.
        return errors.isEmpty() ? socket.errorString() : errors.join(QStringLiteral("; "));
    }
    case ExchangeOutcome::ConnectFailed:
        return socket.errorString();
    case ExchangeOutcome::TimedOut:
        return timeoutStage(socket, replyStarted);
    default:
        return {};
    }
}

void logExchange(QByteArrayView urlPath, const ExchangeResult &result, const QString &reason,
                 std::chrono::milliseconds duration) {
    if (!lcNet().isInfoEnabled())
        return;
    // For example "/goods/add?id=7" is logged as "/goods/add".
    const qsizetype query = urlPath.indexOf('?');
    if (query >= 0)
        urlPath.truncate(query);
    QString outcome = outcomeName(result.outcome);
    if (!reason.isEmpty())
        outcome += QStringLiteral(" (") + reason + u')';
    // A status of 0 means no final status line was read, as for a connection that failed.
    const QString status = result.status > 0 ? QStringLiteral("HTTP %1").arg(result.status)
                                             : QStringLiteral("no HTTP status");
    // For example "/login: time-out (connecting), no HTTP status, redirects 0, 5000 ms".
    qCInfo(lcNet).noquote() << QStringLiteral("%1: %2, %3, redirects %4, %5 ms")
                                   .arg(QString::fromLatin1(urlPath), outcome, status)
                                   .arg(result.redirects)
                                   .arg(duration.count());
}

} // namespace veltaro
