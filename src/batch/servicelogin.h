#pragma once

#include "batch/service.h"
#include "batch/types.h"

#include <QObject>
#include <QString>

namespace veltaro {
class HttpsClient;
struct ExchangeResult;
} // namespace veltaro

namespace veltaro::batch {

// Logs a shop in, as the window's login panel does, without waiting in a nested event loop: a
// window runs it once and stays responsive meanwhile.
class ServiceLogin : public QObject {
    Q_OBJECT
public:
    explicit ServiceLogin(const Service &service, QObject *parent = nullptr);

    // finished() follows, later. The password is sent and forgotten.
    void start(const QString &shopId, const QString &password);

Q_SIGNALS:
    void finished(veltaro::batch::LoginOutcome outcome);

private:
    void exchangeEnded(const veltaro::ExchangeResult &result);

    QString m_url;
    HttpsClient *m_client;
};

} // namespace veltaro::batch
