#include "sheets/sheetsend.h"

#include "batch/batchrun.h"
#include "sheets/sheetrowsource.h"
#include "sheets/sheetwords.h"

#include <QMetaObject>

namespace veltaro::sheets {

using batch::BatchRun;
using batch::Outcome;

SheetSend::SheetSend(const batch::Service &service, const QString &loggedInShopId,
                     const SheetInfo &sheet, const QList<SheetLine> &lines, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_shop(loggedInShopId)
    , m_sheet(sheet)
    , m_lines(lines) {}

SheetSend::~SheetSend() = default;

SheetSend::Status SheetSend::fail(Status status, const QString &error) {
    m_error = error;
    return status;
}

SheetSend::Status SheetSend::checkLines(BatchRun &run, const QSet<int> &heldBack) {
    m_error.clear();
    m_problems.clear();
    if (m_shop.isEmpty())
        return fail(Status::NotLoggedIn, notLoggedInText());
    if (m_sheet.shopId != m_shop)
        return fail(Status::WrongShop, wrongShopText(m_sheet.shopId, m_shop));
    if (m_sheet.uid.isEmpty())
        return fail(Status::Failed, noSheetIdText());
    if (m_lines.isEmpty())
        return fail(Status::Invalid, emptySheetText());
    SheetRowSource source(m_sheet.uid, m_sheet.kind, m_lines, heldBack);
    connect(&run, &BatchRun::rowChecked, this,
            [this](const batch::CheckedRow &row) { m_problems += row.problems; });
    // A sheet in memory is always read to its end.
    run.check(source, true);
    m_problems += run.crossRowProblems();
    if (run.invalidCount() > 0 || run.hasCrossRowErrors())
        return fail(Status::Invalid, invalidLinesText(run.invalidCount()));
    return Status::Ready;
}

namespace {

// The sheet is its own batch, so that sending it again goes on with what is not acknowledged.
// The model keeps one stock-take line per barcode but for a count after an acknowledged one,
// which must go after it: each row in its order.
batch::RunSettings settingsFor(const SheetInfo &sheet, bool resendUnknown, int jobs) {
    return {sheet.kind,
            sheet.shopId,
            false,
            resendUnknown,
            jobs,
            batch::RepeatedCounts::Each,
            batch::BatchChoice::Continue};
}

} // namespace

SheetSend::Status SheetSend::check() {
    BatchRun run(m_service, settingsFor(m_sheet, false, m_jobs));
    m_unknown.clear();
    m_edited.clear();
    if (const Status status = checkLines(run, {}); status != Status::Ready)
        return status;
    if (!run.preview())
        return fail(Status::Failed, run.errorString());
    for (const batch::RowResult &result : run.results()) {
        if (result.outcome == Outcome::Unknown)
            m_unknown.append(result.line - 1);
    }
    for (const batch::Problem &problem : run.editedRows())
        m_edited.append(problem.line - 1);
    return m_unknown.isEmpty() && m_edited.isEmpty() ? Status::Ready : Status::NeedsConfirmation;
}

SheetSend::Status SheetSend::send(unsigned confirmed) {
    if (m_run)
        return Status::Ready;
    // Which lines were edited since acknowledged is known only by reading the journal first.
    if (const Status status = check();
        status != Status::Ready && status != Status::NeedsConfirmation)
        return status;
    QSet<int> heldBack;
    m_heldBack.clear();
    if (!(confirmed & ResendEdited)) {
        for (const int place : std::as_const(m_edited)) {
            heldBack.insert(place);
            const SheetLine &line = m_lines.at(place);
            m_heldBack.append({place + 1, line.barcode, Outcome::NotSent, heldBackText(), line.name,
                               line.quantity});
        }
    }
    auto run = std::make_unique<BatchRun>(m_service,
                                          settingsFor(m_sheet, confirmed & ResendUnknown, m_jobs));
    if (const Status status = checkLines(*run, heldBack); status != Status::Ready)
        return status;
    if (!run->plan()) {
        if (run->journalLockedElsewhere())
            return fail(Status::JournalBusy, journalBusyText());
        return fail(Status::Failed, run->errorString());
    }
    m_run = run.release();
    m_run->setParent(this);
    m_reported = 0;
    m_results.clear();
    m_done = 0;
    m_total = int(m_run->rowsToSend());
    reportResults();
    for (const batch::RowResult &result : std::as_const(m_heldBack))
        Q_EMIT lineFinished(result.line - 1, m_lines.at(result.line - 1).id, result.outcome,
                            result.detail);
    Q_EMIT progress(0, m_total, -1);
    connect(m_run, &BatchRun::rowFinished, this, &SheetSend::lineDone);
    connect(m_run, &BatchRun::finished, this, &SheetSend::sendingEnded);
    m_clock.start();
    if (m_total > 0)
        m_run->send();
    else
        QMetaObject::invokeMethod(this, &SheetSend::sendingEnded, Qt::QueuedConnection);
    return Status::Ready;
}

void SheetSend::stop() {
    if (m_run)
        m_run->stop();
}

// The run's results that have not been told yet, in the order it decided them.
void SheetSend::reportResults() {
    const QList<batch::RowResult> &results = m_run->results();
    for (; m_reported < results.size(); ++m_reported) {
        const batch::RowResult &result = results.at(m_reported);
        const int place = result.line - 1;
        Q_EMIT lineFinished(place, m_lines.at(place).id, result.outcome, result.detail);
    }
}

void SheetSend::lineDone() {
    reportResults();
    ++m_done;
    const qint64 elapsed = m_clock.elapsed();
    Q_EMIT progress(m_done, m_total, elapsed * (m_total - m_done) / m_done);
}

void SheetSend::sendingEnded() {
    reportResults();
    m_results = m_run->results() + m_heldBack;
    m_error = m_run->errorString();
    // Only once the run is gone is the journal's lock free for veltaro-batch again.
    connect(m_run, &QObject::destroyed, this, &SheetSend::finished);
    m_run->deleteLater();
    m_run = nullptr;
}

} // namespace veltaro::sheets
