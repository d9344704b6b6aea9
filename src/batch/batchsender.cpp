#include "batch/batchsender.h"

#include "batch/clearreply.h"
#include "batch/words.h"
#include "core/messages.h"
#include "net/httpsclient.h"
#include "net/utf8.h"

#include <QMetaObject>

namespace veltaro::batch {

namespace {

// What came back, or why nothing did: the service's own words where it gave a clear answer.
QString reasonOf(const ExchangeResult &result) {
    if (result.outcome == ExchangeOutcome::Complete) {
        if (result.redirects > 0)
            return redirectedText(result.status);
        const std::optional<QString> reply = decodeUtf8(result.body);
        if (!reply)
            return replyNotUtf8Text(result.status);
        QString message = ReadReplyMessage(*reply);
        if (const std::optional<bool> success = clearSuccess(result)) {
            if (!message.isEmpty() || *success)
                return message;
            return refusedWithoutReasonText();
        }
        if (result.status < 200 || result.status > 299)
            return httpStatusText(result.status, message);
        return unclearReplyText(*reply);
    }
    return exchangeFailureText(result.outcome);
}

// Only a clear answer decides a row (clearSuccess): a whole JSON reply straight from the
// service whose "success" is true with HTTP 2xx, or false with 2xx or 4xx. A gateway's page, a
// 5xx, a cut or garbled body, a redirect: the service may have booked the row before any of
// them, so they are unknown. Only an exchange that cannot have delivered the request counts as
// failed.
Outcome outcomeOf(const ExchangeResult &result) {
    if (!result.requestSent)
        return Outcome::Failed;
    const std::optional<bool> success = clearSuccess(result);
    if (!success)
        return Outcome::Unknown;
    return *success ? Outcome::Acknowledged : Outcome::Refused;
}

RowState stateOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Acknowledged:
        return RowState::Acknowledged;
    case Outcome::Refused:
        return RowState::Refused;
    case Outcome::Failed:
        return RowState::Failed;
    default:
        return RowState::Unknown;
    }
}

} // namespace

BatchSender::BatchSender(Journal &journal, BatchKind kind, const QString &url, int jobs,
                         const QList<QSslCertificate> &extraCaCertificates,
                         std::chrono::milliseconds idleTimeout, QObject *parent)
    : QObject(parent)
    , m_journal(journal)
    , m_kind(kind)
    , m_diskSync([&journal] { return journal.syncToDisk(); })
    , m_url(url) {
    for (int i = 0; i < std::max(jobs, 1); ++i) {
        auto *client = new HttpsClient(idleTimeout, this);
        client->addCaCertificates(extraCaCertificates);
        // A redirect may come after the service booked the row: following it would fetch a page
        // that says nothing of the booking, or post the booking again elsewhere. A 3xx is an
        // answer that decides nothing, so the row is unknown.
        client->setFollowRedirects(false);
        const size_t index = m_clients.size();
        connect(client, &HttpsClient::finished, this,
                [this, index](const ExchangeResult &result) { exchangeEnded(index, result); });
        m_clients.push_back(client);
    }
    m_inFlight.resize(m_clients.size());
    connect(&m_diskSync, &storage::DiskSync::synced, this,
            [this](quint64 client, bool ok) { markSynced(size_t(client), ok); });
}

BatchSender::~BatchSender() {
    // No outcome may arrive for a sender that is going away.
    for (HttpsClient *client : m_clients)
        client->disconnect(this);
}

void BatchSender::start(const QList<OutgoingRow> &rows) {
    Q_ASSERT(!m_started);
    m_started = true;
    m_rows = rows;
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        m_waiting[m_rows.at(row).row.barcode].push_back(row);
    // The first row of each barcode can go at once; the others wait behind it.
    for (std::deque<qsizetype> &queue : m_waiting) {
        m_ready.insert(queue.front());
        queue.pop_front();
    }
    // Outcomes are signalled from the event loop, never from inside start().
    QMetaObject::invokeMethod(this, &BatchSender::dispatch, Qt::QueuedConnection);
}

void BatchSender::stop() {
    m_stopping = true;
    QMetaObject::invokeMethod(this, &BatchSender::finishIfIdle, Qt::QueuedConnection);
}

void BatchSender::dispatch() {
    for (size_t client = 0; client < m_clients.size() && !m_stopping; ++client) {
        if (m_inFlight[client] || m_ready.empty())
            continue;
        const qsizetype row = *m_ready.begin();
        m_ready.erase(m_ready.begin());
        send(client, row);
    }
    finishIfIdle();
}

void BatchSender::send(size_t client, qsizetype row) {
    const OutgoingRow &outgoing = m_rows.at(row);
    if (!m_journal.markSending(recordOf(outgoing))) {
        // Without the mark a cut connection would leave no trace, and a re-run could book twice.
        m_journalError = m_journal.errorString();
        m_stopping = true;
        rowEnded(row, Outcome::Failed, m_journalError, false);
        return;
    }
    m_inFlight[client] = row;
    Q_EMIT rowSending(outgoing.row.line);
    // The connection is set up while the mark goes to disk; the request leaves only once the
    // mark is there. A URL the client refuses is reported when the request is posted.
    m_clients[client]->prepareConnection(m_url);
    m_diskSync.request(client);
}

// The sync also puts the outcomes written before the mark on disk: after a power cut a row is
// at worst left as sending, which counts as unknown and is not sent again, where a lost outcome
// of acknowledged would have made it look never sent.
void BatchSender::markSynced(size_t client, bool ok) {
    const qsizetype row = m_inFlight[client].value();
    if (!ok) {
        m_inFlight[client].reset();
        m_journalError = journalSyncFailedText();
        rowEnded(row, Outcome::Failed, m_journalError);
        m_stopping = true;
        finishIfIdle();
        return;
    }
    if (!m_clients[client]->postPrepared(m_url, m_rows.at(row).row.body.toUtf8())) {
        m_inFlight[client].reset();
        rowEnded(row, Outcome::Failed, invalidServiceUrlText(m_url));
        QMetaObject::invokeMethod(this, &BatchSender::dispatch, Qt::QueuedConnection);
    }
}

void BatchSender::exchangeEnded(size_t client, const ExchangeResult &result) {
    const std::optional<qsizetype> row = std::exchange(m_inFlight[client], std::nullopt);
    if (!row)
        return;
    const Outcome outcome = outcomeOf(result);
    // What to do about an unknown row is the teller's to say (rowDetailText).
    rowEnded(*row, outcome, reasonOf(result));
    // Let the client finish unwinding before it is given the next request.
    QMetaObject::invokeMethod(this, &BatchSender::dispatch, Qt::QueuedConnection);
}

void BatchSender::rowEnded(qsizetype row, Outcome outcome, const QString &detail, bool marked) {
    const OutgoingRow &outgoing = m_rows.at(row);
    RowResult result{outgoing.row.line, outgoing.row.barcode, outcome, detail,
                     outgoing.row.name, outgoing.row.quantity};
    // Every outcome is tried, also after the journal failed once. One that cannot be recorded
    // leaves the row as sending, which a later run takes as unknown: the results say so too, so
    // that they never disagree with the journal.
    if (marked && !m_journal.markOutcome(outgoing.key, stateOf(outcome), detail)) {
        if (m_journalError.isEmpty())
            m_journalError = m_journal.errorString();
        m_stopping = true;
        result.outcome = Outcome::Unknown;
        result.detail = unrecordedOutcomeText(outcome, m_journal.errorString());
    }
    Q_EMIT rowFinished(result);

    auto waiting = m_waiting.find(outgoing.row.barcode);
    if (waiting == m_waiting.end() || waiting->empty())
        return;
    if (m_kind == BatchKind::StockIn || result.outcome == Outcome::Acknowledged) {
        m_ready.insert(waiting->front());
        waiting->pop_front();
        return;
    }
    // A later count sent now could be followed, in this run or the next, by this older one.
    // Recorded as waiting, so that history says what the run said; a later run sends it again.
    while (!waiting->empty()) {
        const OutgoingRow &later = m_rows.at(waiting->front());
        waiting->pop_front();
        const QString why = waitingForLineText(outgoing.row.line);
        if (!m_journal.markOutcome(later.key, RowState::Waiting, why) && m_journalError.isEmpty())
            m_journalError = m_journal.errorString();
        Q_EMIT rowFinished({later.row.line, later.row.barcode, Outcome::Waiting, why,
                            later.row.name, later.row.quantity});
    }
}

void BatchSender::finishIfIdle() {
    if (m_finished)
        return;
    const bool idle =
        std::none_of(m_inFlight.cbegin(), m_inFlight.cend(),
                     [](const std::optional<qsizetype> &row) { return row.has_value(); });
    const bool rowsLeft = !m_ready.empty();
    if (!idle || (rowsLeft && !m_stopping))
        return;
    m_finished = true;
    Q_EMIT finished();
}

} // namespace veltaro::batch
