/*
 * Drives one batch in a fixed order: check() reads every row of a RowSource, counts, emits and
 * keeps it, and gathers problems across rows; preview() or previewBeforeSending() plans against
 * the journal without keeping it open; plan() opens the journal with its lock, decides the batch
 * through decideBatch(), applies that decision and marks the rows to send; send() hands
 * m_plan.toSend to a BatchSender. m_results always begins with the invalid rows, whose count
 * m_invalidResults lets each new planning drop the results of the one before. sendingEnded()
 * closes the run and reports every planned row that got no result.
 */
#include "batch/batchrun.h"

#include "batch/batchsender.h"
#include "batch/rowsource.h"
#include "batch/words.h"
#include "core/endpoints.h"

#include "batch/quantitysum.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace veltaro::batch {

BatchRun::BatchRun(const Service &service, const RunSettings &settings, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_settings(settings)
    , m_url(endpointUrl(service.baseUrl, settings.kind == BatchKind::StockIn
                                             ? Endpoint::GoodsAdd
                                             : Endpoint::StockTake)) {}

BatchRun::~BatchRun() = default;

// With keepRows false only the counts, the signals and the repeats are kept. On a source error it
// returns false with m_problem set, and rows counted before the error stay counted.
bool BatchRun::check(RowSource &source, bool keepRows) {
    CheckedRow row;
    while (true) {
        const RowSource::Status status = source.next(&row);
        if (status == RowSource::Status::End)
            break;
        if (status == RowSource::Status::Error) {
            m_problem = source.problem();
            return false;
        }
        ++m_rowCount;
        const bool valid = row.isValid(m_settings.strict);
        if (!valid)
            ++m_invalidCount;
        Q_EMIT rowChecked(row, valid);
        // Invalid rows get no request body, so they are neither compared for repeats nor planned.
        const QString body =
            valid ? requestBody(m_settings.kind, m_settings.shopId, row.goods) : QString();
        if (valid)
            noteRepeats(row, body);
        if (!keepRows)
            continue;
        if (valid) {
            m_rows.append({row.line, row.goods.barcode, body, row.goods.name, row.goods.quantity,
                           row.lineId, row.countedAt, row.shownAcknowledged, row.shownUnknown});
        } else {
            // Invalid rows are settled at once, ahead of anything planning adds to m_results.
            m_results.append({row.line, row.goods.barcode, Outcome::Invalid,
                              problemMessages(row.problems), row.goods.name, row.goods.quantity});
        }
    }
    // Known once the whole content has been read.
    m_identity = {source.name(),   source.contentHash(), m_url,         m_settings.shopId,
                  m_settings.kind, source.isSheet(),     source.title()};
    collectRepeats(keepRows);
    // decideIdentity() truncates m_results back to this count before each planning.
    m_invalidResults = m_results.size();
    return true;
}

bool BatchRun::hasCrossRowErrors() const {
    return std::any_of(m_crossRowProblems.cbegin(), m_crossRowProblems.cend(),
                       [](const Problem &p) { return p.severity == Problem::Severity::Error; });
}

// Stock-take rows are remembered by barcode, stock-in rows by their request, so that a check
// that keeps no rows still knows which lines repeat.
void BatchRun::noteRepeats(const CheckedRow &row, const QString &body) {
    if (m_settings.kind == BatchKind::StockIn) {
        const QByteArray digest =
            QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256);
        quint64 prefix = 0;
        // The first 8 bytes of the SHA-256 digest become the sort key, in host byte order, which
        // is enough because keys are only compared with each other.
        std::memcpy(&prefix, digest.constData(), sizeof prefix);
        m_requestDigests.emplace_back(prefix, row.line);
        return;
    }
    // Each sends every repeated count as its own row, so there is nothing to record.
    if (m_settings.repeated == RepeatedCounts::Each)
        return;
    auto seen = m_seen.find(row.goods.barcode);
    if (seen == m_seen.end()) {
        seen = m_seen.insert(row.goods.barcode, {});
        // m_seenOrder keeps the barcodes in the order they first appear, so repeats are reported
        // in file order whatever order the map iterates in.
        m_seenOrder.append(row.goods.barcode);
    }
    seen->lines.append(row.line);
    // The running sum is used only when repeats are merged.
    seen->quantity = addQuantities(seen->quantity, row.goods.quantity);
}

// Identical stock-in lines, found by sorting what noteRepeats() kept: 16 bytes a row, where a
// table of requests took hundreds, so that checking a long file stays small. Two requests that
// share the digest's first 64 bits would be listed as identical, which is only a warning (each
// is still its own row); among a file's rows that is as good as never.
void BatchRun::collectIdenticalLines() {
    std::stable_sort(m_requestDigests.begin(), m_requestDigests.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QStringList> groups;
    for (size_t first = 0; first < m_requestDigests.size();) {
        size_t end = first + 1;
        while (end < m_requestDigests.size() &&
               m_requestDigests[end].first == m_requestDigests[first].first)
            ++end;
        if (end - first > 1) {
            QStringList lines;
            for (size_t i = first; i < end; ++i)
                lines.append(QString::number(m_requestDigests[i].second));
            groups.append(lines);
        }
        first = end;
    }
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<std::pair<quint64, int>>().swap(m_requestDigests);
    // In the order of their first lines, as the file has them.
    std::sort(groups.begin(), groups.end(), [](const QStringList &a, const QStringList &b) {
        // The lines are compared as numbers, because as text "10" would sort before "9".
        return a.first().toInt() < b.first().toInt();
    });
    for (const QStringList &lines : std::as_const(groups))
        m_crossRowProblems.append(Problem(Problem::Kind::IdenticalLines, 0, std::nullopt, {}, lines,
                                          Problem::Severity::Warning));
}

void BatchRun::collectRepeats(bool keepRows) {
    if (m_settings.kind == BatchKind::StockIn) {
        collectIdenticalLines();
        return;
    }
    QHash<int, QString> summedBodies; // by the first line of a merged barcode
    QSet<int> mergedAway;
    for (const QString &key : std::as_const(m_seenOrder)) {
        const SeenRows &seen = m_seen[key];
        if (seen.lines.size() < 2)
            continue;
        QStringList lines;
        for (const int line : seen.lines)
            lines.append(QString::number(line));
        // Refuse lists every line of the barcode, and nothing is merged. The other mode that
        // reaches here merges the repeats: the first line carries a request for the summed
        // quantity and the later lines are dropped.
        if (m_settings.repeated == RepeatedCounts::Refuse) {
            m_crossRowProblems.append(
                Problem(Problem::Kind::RepeatedBarcode, 0, Column::Barcode, key, lines));
        } else {
            m_merged.append({key, seen.lines, seen.quantity});
            summedBodies.insert(seen.lines.first(),
                                BuildStockTakeRequest(m_settings.shopId, key, seen.quantity));
            for (qsizetype i = 1; i < seen.lines.size(); ++i)
                mergedAway.insert(seen.lines.at(i));
        }
    }
    m_seen.clear();
    m_seenOrder.clear();
    // Without kept rows there are no bodies to rewrite. With nothing merged, m_rows is already
    // right.
    if (!keepRows || m_merged.isEmpty())
        return;
    QList<PreparedRow> rows;
    for (PreparedRow &row : m_rows) {
        if (mergedAway.contains(row.line))
            continue;
        if (summedBodies.contains(row.line))
            row.body = summedBodies.value(row.line);
        rows.append(std::move(row));
    }
    m_rows = std::move(rows);
}

// Only stores the answer. It takes effect at the next preview() or plan() through
// decideIdentity().
void BatchRun::decide(BatchChoice choice, const PlanOptions &options) {
    m_settings.choice = choice;
    m_settings.resendUnknown = options.resendUnknown;
    m_settings.resendEdited = options.resendEdited;
    m_settings.sendOlderCounts = options.sendOlderCounts;
    m_settings.linkSources = options.linkSources;
}

// Lines removed here are never planned, so they are neither sent nor settled.
void BatchRun::holdBack(const QSet<int> &lines) {
    m_rows.removeIf([&lines](const PreparedRow &row) { return lines.contains(row.line); });
}

std::optional<IdentityCheck> BatchRun::decideIdentity() {
    // A second planning, under the lock, replaces what the first found.
    m_results.resize(m_invalidResults);
    m_completelyAcknowledgedAt.clear();
    Result<IdentityCheck> identity =
        decideBatch(*m_journal, m_identity, m_settings.choice, m_rows,
                    {m_settings.resendUnknown, m_settings.resendEdited, true,
                     m_settings.sendOlderCounts, m_settings.linkSources});
    if (!identity) {
        m_error = identity.error();
        return std::nullopt;
    }
    m_editedRows = identity->editedRows;
    m_identityStop = identity->stop;
    m_plan = identity->plan;
    m_results += m_plan.settled;
    // Every row is known only when none is invalid, none is to be sent and each settled row was
    // acknowledged before. In that case the batch's last acknowledgement time is kept, or it is
    // left empty when the source has no open batch.
    const bool everyRowKnown = m_invalidCount == 0 && m_plan.toSend.isEmpty() &&
                               m_plan.acknowledgedBefore == m_plan.settled.size();
    if (everyRowKnown && !m_identityStop) {
        std::optional<BatchRecord> batch;
        if (!m_journal->openBatch(m_identity, &batch)) {
            m_error = m_journal->errorString();
            return std::nullopt;
        }
        m_completelyAcknowledgedAt = batch ? batch->lastAcknowledgedAt : QString();
    }
    return *identity;
}

bool BatchRun::plan() {
    // The old journal is released first because make_unique runs before the assignment would
    // destroy it, so without this line the new open would meet a lock that is still held.
    m_journal.reset(); // a plan() after a stop takes the lock again
    m_journal = std::make_unique<Journal>();
    if (!m_journal->open(m_service.journalPath)) {
        m_error = m_journal->errorString();
        return false;
    }
    const std::optional<IdentityCheck> identity = decideIdentity();
    if (!identity)
        return false;
    // It returns true with m_identityStop set, so the caller must check for a stop before calling
    // send(). m_rows is kept so that a later plan() can decide again.
    if (m_identityStop) {
        // Nothing is sent until the operator answers, which may take long.
        m_journal.reset();
        return true;
    }
    if (!applyBatch(*m_journal, m_identity, *identity)) {
        m_error = m_journal->errorString();
        return false;
    }
    // From here on, the plan's toSend list holds the rows, so a later planning would find none.
    m_rows.clear();
    QList<RowRecord> planned;
    for (const OutgoingRow &outgoing : std::as_const(m_plan.toSend))
        planned.append(recordOf(outgoing));
    // The planned rows are written to the journal before send() starts. With nothing to send, no
    // run is begun.
    if (!m_plan.toSend.isEmpty() &&
        (!m_journal->beginRun(m_identity) || !m_journal->markPlanned(planned))) {
        m_error = m_journal->errorString();
        return false;
    }
    return true;
}

bool BatchRun::preview() {
    m_identityStop.reset();
    m_editedRows.clear();
    // With no journal file, no journal is opened, and m_journal keeps whatever it held.
    if (!QFileInfo::exists(m_service.journalPath)) {
        // Nothing was ever sent: every valid row would go.
        m_results.resize(m_invalidResults);
        m_plan = SendPlan();
        m_plan.toSend = keyedRows(m_rows);
        return true;
    }
    m_journal = std::make_unique<Journal>();
    if (!m_journal->openReadOnly(m_service.journalPath)) {
        m_error = m_journal->errorString();
        // This records whether the failure came from an older schema, which previewBeforeSending()
        // uses to retry once after opening for writing.
        m_journalIsOlder = m_journal->isOlderSchema();
        return false;
    }
    return decideIdentity().has_value();
}

bool BatchRun::previewBeforeSending() {
    bool previewed = preview();
    if (!previewed && m_journalIsOlder) {
        // Upgraded under the lock, let go at once, so that a stop is still found before anyone
        // is asked for a password.
        m_journal = std::make_unique<Journal>();
        if (!m_journal->open(m_service.journalPath)) {
            m_error = m_journal->errorString();
            return false;
        }
        m_error.clear();
        previewed = preview();
    }
    // The check for another holder of the journal is made only when something would actually be
    // sent.
    if (previewed && m_journal && !m_identityStop && rowsToSend() > 0 &&
        m_journal->heldElsewhere(m_service.journalPath)) {
        m_error = m_journal->errorString();
        previewed = false;
    }
    // Nothing of the journal is held while the operator types.
    m_journal.reset();
    return previewed;
}

void BatchRun::send() {
    // This needs the journal left open by a plan() that found no stop, and no sender started
    // before. The sender is owned by this object.
    Q_ASSERT(m_journal && !m_sender);
    m_sender = new BatchSender(*m_journal, m_settings.kind, m_url, m_settings.jobs,
                               m_service.extraCaCertificates, m_service.idleTimeout, this);
    connect(m_sender, &BatchSender::rowFinished, this, [this](const RowResult &result) {
        m_results.append(result);
        Q_EMIT rowFinished(result);
    });
    connect(m_sender, &BatchSender::rowSending, this, &BatchRun::rowSending);
    connect(m_sender, &BatchSender::finished, this, &BatchRun::sendingEnded);
    m_sender->start(m_plan.toSend);
}

void BatchRun::stop() {
    if (m_sender)
        m_sender->stop();
}

void BatchRun::sendingEnded() {
    // The sender's error comes first. A failure of endRun() is reported only when the sender gave
    // no error.
    m_error = m_sender->errorString();
    if (!m_journal->endRun() && m_error.isEmpty())
        m_error = m_journal->errorString();
    QSet<int> reported;
    for (const RowResult &result : m_results)
        reported.insert(result.line);
    // Planned rows that got no result, for example after stop(), are reported as not sent. Lines
    // already settled or invalid are in reported too, so they are skipped.
    for (const OutgoingRow &outgoing : m_plan.toSend) {
        if (!reported.contains(outgoing.row.line))
            m_results.append({outgoing.row.line, outgoing.row.barcode, Outcome::NotSent,
                              interruptedText(), outgoing.row.name, outgoing.row.quantity});
    }
    Q_EMIT finished();
}

} // namespace veltaro::batch
