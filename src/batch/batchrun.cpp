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

namespace veltaro::batch {

BatchRun::BatchRun(const Service &service, const RunSettings &settings, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_settings(settings)
    , m_url(endpointUrl(service.baseUrl, settings.kind == BatchKind::StockIn
                                             ? Endpoint::GoodsAdd
                                             : Endpoint::StockTake)) {}

BatchRun::~BatchRun() = default;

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
        const QString body =
            valid ? requestBody(m_settings.kind, m_settings.shopId, row.goods) : QString();
        if (valid)
            noteRepeats(row, body);
        if (!keepRows)
            continue;
        if (valid) {
            m_rows.append({row.line, row.goods.barcode, body, row.goods.name, row.goods.quantity,
                           row.lineId, row.countedAt, row.shownAcknowledged});
        } else {
            QStringList messages;
            for (const Problem &problem : row.problems)
                messages.append(problemMessage(problem));
            m_results.append({row.line, row.goods.barcode, Outcome::Invalid,
                              messages.join(QStringLiteral("；")), row.goods.name,
                              row.goods.quantity});
        }
    }
    // Known once the whole content has been read.
    m_identity = {source.name(),     source.contentHash(), m_url,
                  m_settings.shopId, m_settings.kind,      source.isSheet()};
    collectRepeats(keepRows);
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
    const bool stockTake = m_settings.kind == BatchKind::StockTake;
    if (stockTake && m_settings.repeated == RepeatedCounts::Each)
        return;
    const QString key =
        stockTake
            ? row.goods.barcode
            : QString::fromLatin1(
                  QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256).toBase64());
    auto seen = m_seen.find(key);
    if (seen == m_seen.end()) {
        seen = m_seen.insert(key, {});
        m_seenOrder.append(key);
    }
    seen->lines.append(row.line);
    if (stockTake)
        seen->quantity = addQuantities(seen->quantity, row.goods.quantity);
}

void BatchRun::collectRepeats(bool keepRows) {
    const bool stockTake = m_settings.kind == BatchKind::StockTake;
    QHash<int, QString> summedBodies; // by the first line of a merged barcode
    QSet<int> mergedAway;
    for (const QString &key : std::as_const(m_seenOrder)) {
        const SeenRows &seen = m_seen[key];
        if (seen.lines.size() < 2)
            continue;
        QStringList lines;
        for (const int line : seen.lines)
            lines.append(QString::number(line));
        if (!stockTake) {
            m_crossRowProblems.append(Problem(Problem::Kind::IdenticalLines, 0, std::nullopt, {},
                                              lines, Problem::Severity::Warning));
        } else if (m_settings.repeated == RepeatedCounts::Refuse) {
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

void BatchRun::decide(BatchChoice choice, const PlanOptions &options) {
    m_settings.choice = choice;
    m_settings.resendUnknown = options.resendUnknown;
    m_settings.resendEdited = options.resendEdited;
    m_settings.sendOlderCounts = options.sendOlderCounts;
}

void BatchRun::holdBack(const QSet<int> &lines) {
    m_rows.removeIf([&lines](const PreparedRow &row) { return lines.contains(row.line); });
}

std::optional<IdentityCheck> BatchRun::decideIdentity() {
    m_results.resize(m_invalidResults);
    Result<IdentityCheck> identity = decideBatch(
        *m_journal, m_identity, m_settings.choice, m_rows,
        {m_settings.resendUnknown, m_settings.resendEdited, true, m_settings.sendOlderCounts});
    if (!identity) {
        m_error = identity.error();
        return std::nullopt;
    }
    m_editedRows = identity->editedRows;
    m_identityStop = identity->stop;
    m_plan = identity->plan;
    m_results += m_plan.settled;
    return *identity;
}

bool BatchRun::plan() {
    m_journal.reset(); // a plan() after a stop takes the lock again
    m_journal = std::make_unique<Journal>();
    if (!m_journal->open(m_service.journalPath)) {
        m_error = m_journal->errorString();
        return false;
    }
    const std::optional<IdentityCheck> identity = decideIdentity();
    if (!identity)
        return false;
    if (m_identityStop) {
        // Nothing is sent until the operator answers, which may take long.
        m_journal.reset();
        return true;
    }
    if (!applyBatch(*m_journal, m_identity, *identity)) {
        m_error = m_journal->errorString();
        return false;
    }
    const bool everyRowKnown = m_invalidCount == 0 && m_plan.toSend.isEmpty() &&
                               m_plan.acknowledgedBefore == m_plan.settled.size();
    m_rows.clear();
    if (everyRowKnown) {
        std::optional<BatchRecord> batch;
        if (!m_journal->openBatch(m_identity, &batch)) {
            m_error = m_journal->errorString();
            return false;
        }
        m_completelyAcknowledgedAt = batch ? batch->lastAcknowledgedAt : QString();
    }
    QList<RowRecord> planned;
    for (const OutgoingRow &outgoing : std::as_const(m_plan.toSend))
        planned.append(recordOf(outgoing));
    if (!m_plan.toSend.isEmpty() &&
        (!m_journal->beginRun(m_identity) || !m_journal->markPlanned(planned))) {
        m_error = m_journal->errorString();
        return false;
    }
    return true;
}

bool BatchRun::preview() {
    if (!QFileInfo::exists(m_service.journalPath))
        return true; // nothing was ever sent: every valid row would go
    m_journal = std::make_unique<Journal>();
    if (!m_journal->openReadOnly(m_service.journalPath)) {
        m_error = m_journal->errorString();
        m_journalIsOlder = m_journal->isOlderSchema();
        return false;
    }
    const bool read = decideIdentity().has_value();
    m_journal.reset();
    return read;
}

void BatchRun::send() {
    Q_ASSERT(m_journal && !m_sender);
    m_sender = new BatchSender(*m_journal, m_settings.kind, m_url, m_settings.jobs,
                               m_service.extraCaCertificates, m_service.idleTimeout, this);
    connect(m_sender, &BatchSender::rowFinished, this, [this](const RowResult &result) {
        m_results.append(result);
        Q_EMIT rowFinished(result);
    });
    connect(m_sender, &BatchSender::finished, this, &BatchRun::sendingEnded);
    m_sender->start(m_plan.toSend);
}

void BatchRun::stop() {
    if (m_sender)
        m_sender->stop();
}

void BatchRun::sendingEnded() {
    m_error = m_sender->errorString();
    if (!m_journal->endRun() && m_error.isEmpty())
        m_error = m_journal->errorString();
    QSet<int> reported;
    for (const RowResult &result : m_results)
        reported.insert(result.line);
    for (const OutgoingRow &outgoing : m_plan.toSend) {
        if (!reported.contains(outgoing.row.line))
            m_results.append({outgoing.row.line, outgoing.row.barcode, Outcome::NotSent,
                              QStringLiteral("已中断，未发送"), outgoing.row.name,
                              outgoing.row.quantity});
    }
    Q_EMIT finished();
}

} // namespace veltaro::batch
