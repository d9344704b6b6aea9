#pragma once

#include "batch/service.h"
#include "core/messages.h"
#include "sheets/sheet.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <deque>
#include <optional>

namespace veltaro {
class HttpsClient;
struct ExchangeResult;
} // namespace veltaro

namespace veltaro::sheets {

// Looks barcodes up with the service's barcode search, which needs no login, on the caller's
// event loop. Each barcode is asked once for the run: a later request for it is told the answer
// it had. Two requests at most are in flight, the rest wait in order. A look-up that got no
// clear answer is Failed and tried again: once the service answers clearly, every failed one at
// once; until then one at a time, after a wait that grows up to the last of the retry delays,
// while new barcodes are marked failed without being sent, so that a service that is down is
// never flooded.
class BarcodeLookup : public QObject {
    Q_OBJECT
public:
    static constexpr int kParallel = 2;

    explicit BarcodeLookup(const batch::Service &service, QObject *parent = nullptr);
    ~BarcodeLookup() override;

    // Only all-digit codes of 8, 12 or 13 digits (EAN-8, UPC-A, EAN-13) are searched.
    static bool isSearchable(const QString &barcode);

    // The waits before each retry while the service gives no clear answer; the last one repeats.
    // 2 s doubling up to 60 s unless set; an empty list changes nothing.
    void setRetryDelays(const QList<std::chrono::milliseconds> &delays);

    // answered() follows, later, never from inside this call; nothing follows for a barcode
    // whose look-up is already waiting or in flight, since its answer is on the way.
    void request(const QString &barcode);

Q_SIGNALS:
    // `result` holds the goods when `lookup` is Found, else nothing.
    void answered(const QString &barcode, veltaro::sheets::Lookup lookup,
                  const std::optional<veltaro::BarcodeSearchResult> &result);

private:
    struct Answer {
        Lookup lookup = Lookup::NotAsked; // NotAsked: waiting or in flight
        std::optional<BarcodeSearchResult> result;
    };

    void tellLater(const QString &barcode, const Answer &answer);
    void dispatch();
    void exchangeEnded(size_t client, const veltaro::ExchangeResult &result);
    void ended(const QString &barcode, const Answer &answer);
    void retryOne();

    QString m_url;
    std::array<HttpsClient *, kParallel> m_clients{};
    std::array<QString, kParallel> m_inFlight; // empty: the client is idle
    QHash<QString, Answer> m_answers;          // every barcode asked for in the run
    std::deque<QString> m_waiting;
    std::deque<QString> m_failed; // to be tried again, the longest failed first
    bool m_backingOff = false;    // the latest look-up failed and none answered since
    QString m_retrying;           // the one failed look-up tried again while backing off
    QList<std::chrono::milliseconds> m_retryDelays;
    qsizetype m_retryStep = 0;
    QTimer m_retryTimer;
};

} // namespace veltaro::sheets
