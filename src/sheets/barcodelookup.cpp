#include "sheets/barcodelookup.h"

#include "batch/clearreply.h"
#include "core/endpoints.h"
#include "net/clock.h"
#include "net/httpsclient.h"

#include <QList>
#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace veltaro::sheets {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kFirstRetryDelay = 2s;
constexpr std::chrono::milliseconds kLongestRetryDelay = 60s;

struct Judged {
    Lookup lookup = Lookup::Failed;
    std::optional<BarcodeSearchResult> result;
};

// The search's reader finds goods by the text "true" alone, so its "not found" is also what an
// empty body, a gateway's page or a cut reply give: that cannot mark a barcode unknown. Goods are
// found only in a reply that came whole and straight from the service with HTTP 2xx
// (clearReplyText). The barcode is unknown only on the service's own clear "no": a JSON object
// whose "success" reads false, with HTTP 2xx or 4xx (the stand-in answers 404), as a booking is
// refused (clearSuccess). A 5xx, a redirect, a 4xx that claims success, or a reply without a
// clear "success" decides nothing and is tried again; so are 408 and 429, which ask the client
// to come back later: the service did not look the barcode up.
Judged judge(const ExchangeResult &exchange) {
    if (const std::optional<QString> reply = batch::clearReplyText(exchange)) {
        if (std::optional<BarcodeSearchResult> found = ReadBarcodeSearchReply(*reply))
            return {Lookup::Found, std::move(found)};
    }
    if (exchange.status == 408 || exchange.status == 429)
        return {};
    return {batch::clearSuccess(exchange) == false ? Lookup::Unknown : Lookup::Failed, {}};
}

} // namespace

BarcodeLookup::BarcodeLookup(const batch::Service &service, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_url(endpointUrl(service.baseUrl, Endpoint::BarcodeSearch))
    , m_clock(clock != nullptr ? clock : new SteadyClock(this)) {
    for (size_t i = 0; i < m_clients.size(); ++i) {
        auto *client = new HttpsClient(service.idleTimeout, this);
        client->addCaCertificates(service.extraCaCertificates);
        // A page a redirect leads to is not the service's answer (clearReplyText): following it
        // would cost a request and decide nothing.
        client->setFollowRedirects(false);
        connect(client, &HttpsClient::finished, this,
                [this, i](const ExchangeResult &result) { exchangeEnded(i, result); });
        m_clients.at(i) = client;
    }
    connect(m_clock, &Clock::woke, this, &BarcodeLookup::retryDue);
}

BarcodeLookup::~BarcodeLookup() {
    // No answer may arrive for a look-up that is going away.
    for (HttpsClient *client : m_clients)
        client->disconnect(this);
}

bool BarcodeLookup::isSearchable(const QString &barcode) {
    const qsizetype length = barcode.size();
    return (length == 8 || length == 12 || length == 13) &&
           std::all_of(barcode.cbegin(), barcode.cend(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::chrono::milliseconds BarcodeLookup::retryDelay(int failures) {
    std::chrono::milliseconds delay = kFirstRetryDelay;
    for (int i = 1; i < failures && delay < kLongestRetryDelay; ++i)
        delay *= 2;
    return std::min(delay, kLongestRetryDelay);
}

void BarcodeLookup::setWanted(std::function<bool(const QString &)> wanted) {
    m_wanted = std::move(wanted);
}

bool BarcodeLookup::isWanted(const QString &barcode) const {
    return !m_wanted || m_wanted(barcode);
}

void BarcodeLookup::request(const QString &barcode) {
    if (!isSearchable(barcode)) {
        tellLater(barcode, {Lookup::NotSearchable, std::nullopt});
        return;
    }
    const auto known = m_entries.constFind(barcode);
    if (known != m_entries.cend()) {
        // A failed one is told so, and keeps its own time for the next try.
        if (known->lookup != Lookup::NotAsked)
            tellLater(barcode, *known);
        return;
    }
    m_entries.insert(barcode, {});
    m_fresh.push_back(barcode);
    QMetaObject::invokeMethod(this, &BarcodeLookup::dispatch, Qt::QueuedConnection);
}

void BarcodeLookup::tellLater(const QString &barcode, const Entry &entry) {
    QMetaObject::invokeMethod(
        this,
        [this, barcode, entry] {
            Q_EMIT answered(barcode, entry.lookup, entry.result, entry.failures);
        },
        Qt::QueuedConnection);
}

void BarcodeLookup::dispatch() {
    for (size_t i = 0; i < m_clients.size(); ++i) {
        if (!m_inFlight.at(i).isEmpty())
            continue;
        QString barcode;
        while (barcode.isEmpty() && (!m_fresh.empty() || !m_retries.empty())) {
            std::deque<QString> &queue = m_fresh.empty() ? m_retries : m_fresh;
            barcode = queue.front();
            queue.pop_front();
            if (!isWanted(barcode)) {
                m_entries.remove(barcode);
                barcode.clear();
            }
        }
        if (barcode.isEmpty())
            return;
        if (m_clients.at(i)->post(m_url, BuildBarcodeSearchRequest(barcode).toUtf8())) {
            m_inFlight.at(i) = barcode;
        } else {
            // A base URL that is no http or https URL: no request can ever leave. The next one
            // is taken on the next turn, so that the queue drains without waiting for a retry.
            ended(barcode, Lookup::Failed, std::nullopt);
            QMetaObject::invokeMethod(this, &BarcodeLookup::dispatch, Qt::QueuedConnection);
            return;
        }
    }
}

void BarcodeLookup::exchangeEnded(size_t client, const ExchangeResult &result) {
    const QString barcode = std::exchange(m_inFlight.at(client), QString());
    if (barcode.isEmpty())
        return;
    const Judged judged = judge(result);
    ended(barcode, judged.lookup, judged.result);
    // Let the client finish unwinding before it is given the next request.
    QMetaObject::invokeMethod(this, &BarcodeLookup::dispatch, Qt::QueuedConnection);
}

// Everything is settled before the answer is signalled, so that a receiver may call request().
void BarcodeLookup::ended(const QString &barcode, Lookup lookup,
                          const std::optional<BarcodeSearchResult> &result) {
    Entry &entry = m_entries[barcode];
    entry.lookup = lookup;
    entry.result = result;
    if (lookup == Lookup::Failed) {
        ++entry.failures;
        entry.retryAt = m_clock->now() + retryDelay(entry.failures);
        wakeForNextRetry();
    }
    const Entry told = entry;
    Q_EMIT answered(barcode, told.lookup, told.result, told.failures);
}

void BarcodeLookup::retryDue() {
    const std::chrono::milliseconds now = m_clock->now();
    QList<std::pair<std::chrono::milliseconds, QString>> due;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        if (entry->lookup == Lookup::Failed && entry->retryAt <= now)
            due.append({entry->retryAt, entry.key()});
    }
    std::sort(due.begin(), due.end());
    for (const auto &[at, barcode] : std::as_const(due)) {
        // Queued, not Failed, so that nothing else schedules it again meanwhile.
        m_entries[barcode].lookup = Lookup::NotAsked;
        m_retries.push_back(barcode);
    }
    wakeForNextRetry();
    dispatch();
}

void BarcodeLookup::wakeForNextRetry() {
    std::optional<std::chrono::milliseconds> next;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.lookup == Lookup::Failed && (!next || entry.retryAt < *next))
            next = entry.retryAt;
    }
    if (next)
        m_clock->wakeAt(*next);
}

} // namespace veltaro::sheets
