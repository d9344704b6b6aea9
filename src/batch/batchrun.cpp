#include "batch/batchrun.h"

#include "batch/batchsender.h"
#include "batch/rowsource.h"
#include "batch/words.h"
#include "core/endpoints.h"

#include <QSet>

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
        if (!keepRows)
            continue;
        if (valid) {
            m_rows.append({row.line, row.goods.barcode,
                           requestBody(m_settings.kind, m_settings.shopId, row.goods)});
        } else {
            QStringList messages;
            for (const Problem &problem : row.problems)
                messages.append(problemMessage(problem));
            m_results.append({row.line, row.goods.barcode, Outcome::Invalid,
                              messages.join(QStringLiteral("；"))});
        }
    }
    // Known once the whole content has been read.
    m_identity = {source.name(), source.contentHash(), m_url};
    return true;
}

bool BatchRun::plan() {
    m_journal = std::make_unique<Journal>();
    if (!m_journal->open(m_service.journalPath) || !m_journal->selectBatch(m_identity)) {
        m_error = m_journal->errorString();
        return false;
    }
    Result<SendPlan> plan = planRows(*m_journal, m_rows, m_settings.resendUnknown);
    if (!plan) {
        m_error = plan.error();
        return false;
    }
    m_rows.clear();
    m_plan = std::move(*plan);
    m_results += m_plan.settled;
    return true;
}

void BatchRun::send() {
    Q_ASSERT(m_journal && !m_sender);
    m_sender = new BatchSender(*m_journal, m_url, m_settings.jobs, m_service.extraCaCertificates,
                               m_service.idleTimeout, this);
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
    QSet<int> reported;
    for (const RowResult &result : m_results)
        reported.insert(result.line);
    for (const OutgoingRow &outgoing : m_plan.toSend) {
        if (!reported.contains(outgoing.row.line))
            m_results.append({outgoing.row.line, outgoing.row.barcode, Outcome::Skipped,
                              QStringLiteral("已中断，未发送")});
    }
    Q_EMIT finished();
}

} // namespace veltaro::batch
