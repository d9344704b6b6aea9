#include "sheets/barcodelookup.h"

#include "batch/clearreply.h"
#include "core/endpoints.h"
#include "net/httpsclient.h"

#include <QMetaObject>
#include <algorithm>

namespace veltaro::sheets {

namespace {

using namespace std::chrono_literals;

// The search's reader finds goods by the text "true" alone, so its "not found" is also what an
// empty body, a gateway's page or a cut reply give: that cannot mark a barcode unknown. Only a
// reply that came whole and straight from the service decides (clearReplyText), and of those the
// service's own "not found" is the reply every message of the service gives when it declines: a
// JSON object whose "success" reads false, the same clear answer by which the batch knows that
// the service did not book a row. A reply without "success", with one that reads neither true
// nor false, or with "true" but no goods decides nothing and is tried again.
Lookup judge(const ExchangeResult &exchange, std::optional<BarcodeSearchResult> &found) {
    const std::optional<QString> reply = batch::clearReplyText(exchange);
    if (!reply)
        return Lookup::Failed;
    found = ReadBarcodeSearchReply(*reply);
    if (found)
        return Lookup::Found;
    const std::optional<bool> success = ReadSuccessMember(*reply);
    return success && !*success ? Lookup::Unknown : Lookup::Failed;
}

} // namespace

BarcodeLookup::BarcodeLookup(const batch::Service &service, QObject *parent)
    : QObject(parent)
    , m_url(endpointUrl(service.baseUrl, Endpoint::BarcodeSearch))
    , m_retryDelays{2s, 4s, 8s, 16s, 32s, 60s} {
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
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &BarcodeLookup::retryOne);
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

void BarcodeLookup::setRetryDelays(const QList<std::chrono::milliseconds> &delays) {
    if (delays.isEmpty())
        return;
    m_retryDelays = delays;
    m_retryStep = std::min(m_retryStep, m_retryDelays.size() - 1);
}

void BarcodeLookup::request(const QString &barcode) {
    if (!isSearchable(barcode)) {
        tellLater(barcode, {Lookup::NotSearchable, std::nullopt});
        return;
    }
    const auto known = m_answers.constFind(barcode);
    if (known != m_answers.cend()) {
        if (known->lookup != Lookup::NotAsked)
            tellLater(barcode, *known);
        return;
    }
    if (m_backingOff) {
        // The service gave no clear answer to the latest look-up: this one waits for the retry.
        m_answers.insert(barcode, {Lookup::Failed, std::nullopt});
        m_failed.push_back(barcode);
        tellLater(barcode, {Lookup::Failed, std::nullopt});
        return;
    }
    m_answers.insert(barcode, {});
    m_waiting.push_back(barcode);
    QMetaObject::invokeMethod(this, &BarcodeLookup::dispatch, Qt::QueuedConnection);
}

void BarcodeLookup::tellLater(const QString &barcode, const Answer &answer) {
    QMetaObject::invokeMethod(
        this, [this, barcode, answer] { Q_EMIT answered(barcode, answer.lookup, answer.result); },
        Qt::QueuedConnection);
}

void BarcodeLookup::dispatch() {
    for (size_t i = 0; i < m_clients.size() && !m_waiting.empty(); ++i) {
        if (!m_inFlight.at(i).isEmpty())
            continue;
        QString barcode = m_waiting.front();
        m_waiting.pop_front();
        if (m_clients.at(i)->post(m_url, BuildBarcodeSearchRequest(barcode).toUtf8())) {
            m_inFlight.at(i) = barcode;
        } else {
            // A base URL that is no http or https URL: no request can ever leave.
            ended(barcode, {Lookup::Failed, std::nullopt});
            return;
        }
    }
}

void BarcodeLookup::exchangeEnded(size_t client, const ExchangeResult &result) {
    const QString barcode = std::exchange(m_inFlight.at(client), QString());
    if (barcode.isEmpty())
        return;
    Answer answer;
    answer.lookup = judge(result, answer.result);
    ended(barcode, answer);
    // Let the client finish unwinding before it is given the next request.
    QMetaObject::invokeMethod(this, &BarcodeLookup::dispatch, Qt::QueuedConnection);
}

// Everything is settled before any answer is signalled, so that a receiver may call request().
void BarcodeLookup::ended(const QString &barcode, const Answer &answer) {
    const bool wasRetry = !m_retrying.isEmpty() && barcode == m_retrying;
    if (wasRetry)
        m_retrying.clear();
    m_answers.insert(barcode, answer);
    QStringList failed;
    if (answer.lookup != Lookup::Failed) {
        if (m_backingOff) {
            m_backingOff = false;
            m_retryTimer.stop();
            m_retryStep = 0;
            for (const QString &retry : m_failed)
                m_answers.insert(retry, {});
            m_waiting.insert(m_waiting.end(), m_failed.cbegin(), m_failed.cend());
            m_failed.clear();
        }
    } else {
        m_failed.push_back(barcode);
        failed.append(barcode);
        if (!m_backingOff) {
            // The look-ups waiting would most likely fail too: they wait for the retry instead.
            m_backingOff = true;
            m_retryStep = 0;
            for (const QString &waiting : m_waiting) {
                m_answers.insert(waiting, {Lookup::Failed, std::nullopt});
                m_failed.push_back(waiting);
                failed.append(waiting);
            }
            m_waiting.clear();
        } else if (wasRetry) {
            m_retryStep = std::min(m_retryStep + 1, m_retryDelays.size() - 1);
        }
        if (m_retrying.isEmpty() && !m_retryTimer.isActive())
            m_retryTimer.start(m_retryDelays.at(m_retryStep));
    }
    if (answer.lookup != Lookup::Failed)
        Q_EMIT answered(barcode, answer.lookup, answer.result);
    for (const QString &each : failed)
        Q_EMIT answered(each, Lookup::Failed, std::nullopt);
}

void BarcodeLookup::retryOne() {
    if (m_failed.empty())
        return;
    // Each retry takes the longest failed one, and a failed retry goes to the back: one barcode
    // whose reply is never clear does not keep the others from being tried.
    m_retrying = m_failed.front();
    m_failed.pop_front();
    m_answers.insert(m_retrying, {});
    m_waiting.push_front(m_retrying);
    dispatch();
}

} // namespace veltaro::sheets
