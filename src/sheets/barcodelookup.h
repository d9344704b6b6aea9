#pragma once

#include "batch/service.h"
#include "core/messages.h"
#include "sheets/sheet.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace veltaro {
class Clock;
class HttpsClient;
struct ExchangeResult;
} // namespace veltaro

namespace veltaro::sheets {

// Looks barcodes up with the service's barcode search, which needs no login, on the caller's
// event loop. Each barcode is asked until it gets a clear answer, which is then told to every
// later request for it. Two requests at most are in flight; barcodes asked for the first time go
// in the order asked, ahead of retries. A look-up without a clear answer is Failed and tried
// again after a wait of its own, which grows with each failure of that barcode: one barcode the
// service keeps failing holds back no other, and a service that is down is asked less and less.
class BarcodeLookup : public QObject {
    Q_OBJECT
public:
    static constexpr int kParallel = 2;

    // `clock` times the retries: the computer's steady clock when null.
    explicit BarcodeLookup(const batch::Service &service, Clock *clock = nullptr,
                           QObject *parent = nullptr);
    ~BarcodeLookup() override;

    // Only all-digit codes of 8, 12 or 13 digits (EAN-8, UPC-A, EAN-13) are searched.
    static bool isSearchable(const QString &barcode);
    // The wait after a barcode's `failures`-th failed try: 2 s, doubling up to 60 s.
    static std::chrono::milliseconds retryDelay(int failures);

    // Asked before each try, retries included: a barcode that is no longer wanted is dropped,
    // and asked anew if it is requested again. Every barcode is wanted unless this is set.
    void setWanted(std::function<bool(const QString &)> wanted);

    // answered() follows, later, never from inside this call; nothing follows for a barcode
    // whose look-up is already waiting or in flight, since its answer is on the way.
    void request(const QString &barcode);

Q_SIGNALS:
    // `result` holds the goods when `lookup` is Found, else nothing. `failures`: how many of the
    // barcode's tries in this run got no clear answer.
    void answered(const QString &barcode, veltaro::sheets::Lookup lookup,
                  const std::optional<veltaro::BarcodeSearchResult> &result, int failures);

private:
    struct Entry {
        Lookup lookup = Lookup::NotAsked; // NotAsked: queued or in flight
        std::optional<BarcodeSearchResult> result;
        int failures = 0;
        std::chrono::milliseconds retryAt{0}; // of a Failed one
    };

    bool isWanted(const QString &barcode) const;
    void tellLater(const QString &barcode, const Entry &entry);
    void dispatch();
    void exchangeEnded(size_t client, const veltaro::ExchangeResult &result);
    void ended(const QString &barcode, Lookup lookup,
               const std::optional<BarcodeSearchResult> &result);
    void retryDue();
    void wakeForNextRetry();

    QString m_url;
    Clock *m_clock;
    std::function<bool(const QString &)> m_wanted;
    std::array<HttpsClient *, kParallel> m_clients{};
    std::array<QString, kParallel> m_inFlight; // empty: the client is idle
    QHash<QString, Entry> m_entries;           // every barcode asked for and still wanted
    std::deque<QString> m_fresh;               // asked for the first time, in order
    std::deque<QString> m_retries;             // due again, the longest due first
};

} // namespace veltaro::sheets
