#pragma once

#include "net/httpsclient.h"

#include <QByteArrayView>
#include <QLoggingCategory>
#include <QString>
#include <chrono>

class QSslSocket;

namespace veltaro {

// Off unless QT_LOGGING_RULES turns it on ("veltaro.net.info=true"): one line per exchange, for
// whoever has to find out why the window said a login or a submission failed.
Q_DECLARE_LOGGING_CATEGORY(lcNet)

// Why the connection of an abandoned exchange failed, read from its socket before it goes: the
// certificate errors of a refused TLS handshake, the system's reason for a failed connection, the
// stage a time-out hit. Empty when the category is off.
QString failureReason(const QSslSocket &socket, ExchangeOutcome outcome, bool replyStarted);

// Writes the exchange's line. `urlPath` loses any query: the line never holds a body, a query or
// anything else a shop typed.
void logExchange(QByteArrayView urlPath, const ExchangeResult &result, const QString &reason,
                 std::chrono::milliseconds duration);

} // namespace veltaro
