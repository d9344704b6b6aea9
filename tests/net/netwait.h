#pragma once

#include "net/httpsclient.h"

#include <QList>
#include <QSignalSpy>
#include <optional>

// Waiting for a client's exchanges to end, shared by the transport tests.
namespace nettest {

// Records the exchanges that a client ends from now on.
class FinishedSpy : public QSignalSpy {
public:
    explicit FinishedSpy(veltaro::HttpsClient &client)
        : QSignalSpy(&client, &veltaro::HttpsClient::finished) {}

    veltaro::ExchangeResult result(qsizetype index) const {
        return at(index).first().value<veltaro::ExchangeResult>();
    }

    // In the order the exchanges ended.
    QList<veltaro::ExchangeOutcome> outcomes() const {
        QList<veltaro::ExchangeOutcome> all;
        for (qsizetype index = 0; index < size(); ++index)
            all << result(index).outcome;
        return all;
    }

    // Whether an exchange has ended, waiting for the first one if need be; long enough for a TLS
    // handshake on a loaded machine.
    bool waitForOne() { return !isEmpty() || wait(30000); }
};

// Posts and runs the event loop until that exchange ends: its result, or nothing when the post
// was refused or the exchange never ended.
inline std::optional<veltaro::ExchangeResult>
postAndWait(veltaro::HttpsClient &client, const QString &url, const QByteArray &body) {
    FinishedSpy finished(client);
    if (!client.post(url, body) || !finished.waitForOne())
        return std::nullopt;
    return finished.result(0);
}

} // namespace nettest
