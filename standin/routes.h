#pragma once

#include "standin/clock.h"
#include "standin/loginlimiter.h"

#include "core/endpoints.h"

#include <QByteArray>
#include <QString>

// What the four endpoints do with a request body, apart from HTTP: the reply's status and body.
namespace veltaro::standin {

class Store;

struct Reply {
    int status = 200;
    QByteArray body;
    QString note; // for the request log: the outcome, never a password or request text
};

class Routes {
public:
    Routes(Store &store, Clock clock);

    Reply handle(Endpoint endpoint, const QByteArray &body);

private:
    Reply login(const QByteArray &body);
    Reply searchBarcode(const QByteArray &body);
    Reply addGoods(const QByteArray &body);
    Reply takeStock(const QByteArray &body);

    Store &m_store;
    Clock m_clock;
    LoginLimiter m_limiter;
};

// A refusal with its HTTP status; the message goes to the reply and the log.
Reply refusal(int status, const QString &message);

} // namespace veltaro::standin
