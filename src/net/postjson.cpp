#include "net/postjson.h"

#include "net/utf8.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace veltaro {

void PostJson(HttpsClient &client, const QString &url, const QString &body, QString &reply) {
    const QPointer<HttpsClient> alive(&client);
    for (const int ms : {500, 1000, 1500}) {
        if (!client.isBusy())
            break;
        DelayPumping(ms);
        if (!alive)
            return;
    }
    if (client.isBusy())
        return;

    std::optional<QByteArray> received;
    QEventLoop loop;
    // Single shot: a nested call may start the next exchange before this loop returns.
    QObject::connect(
        &client, &HttpsClient::finished, &loop,
        [&](const ExchangeResult &result) {
            received = result.body;
            loop.quit();
        },
        Qt::SingleShotConnection);
    QObject::connect(&client, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!client.post(url, body.toUtf8()))
        return;
    if (!received)
        loop.exec();
    // Still running after the loop ended: the application is quitting.
    if (!received && alive)
        client.abort();
    if (!received)
        return;
    if (std::optional<QString> text = decodeUtf8(*received))
        reply = std::move(*text);
}

void DelayPumping(int ms) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the wait below when the time is up, so that the thread sleeps instead of polling.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        const qint64 left = qint64(ms) - clock.elapsed();
        if (left > 0)
            wake.start(std::chrono::milliseconds(left));
        QCoreApplication::processEvents(left > 0 ? QEventLoop::WaitForMoreEvents
                                                 : QEventLoop::AllEvents);
        if (clock.elapsed() >= ms)
            return;
    }
}

} // namespace veltaro
