#include "net/postjson.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

namespace veltaro {

// Strict: one invalid sequence fails the whole text, no replacement characters.
std::optional<QString> decodeUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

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
