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

SheetSend::Status SheetSend::checkLines() {
    m_error.clear();
    m_problems.clear();
    if (m_shop.isEmpty())
        return fail(Status::NotLoggedIn, notLoggedInText());
    if (m_sheet.shopId != m_shop)
        return fail(Status::WrongShop, wrongShopText(m_sheet.shopId, m_shop));
    if (m_sheet.uid.isEmpty())
        return fail(Status::Failed, noSheetIdText());
    // Its counts went into another sheet, which sends them.
    if (m_sheet.mergedInto != 0)
        return fail(Status::Failed, mergedSheetText());
    if (m_lines.isEmpty())
        return fail(Status::Invalid, emptySheetText());
    SheetRowSource source(m_sheet, m_lines);
    connect(m_run, &BatchRun::rowChecked, this,
            [this](const batch::CheckedRow &row) { m_problems += row.problems; });
    // A sheet in memory is always read to its end.
    m_run->check(source, true);
    m_problems += m_run->crossRowProblems();
    if (m_run->invalidCount() > 0 || m_run->hasCrossRowErrors())
        return fail(Status::Invalid, invalidLinesText(m_run->invalidCount()));
    return Status::Ready;
}

namespace {

// The model keeps one stock-take line per barcode but for a count after an acknowledged one,
// which must go after it: each row in its order.
batch::RunSettings settingsFor(const SheetInfo &sheet, int jobs) {
    return {sheet.kind, sheet.shopId, false, false, jobs, batch::RepeatedCounts::Each};
}

} // namespace

SheetSend::Status SheetSend::check() {
    if (m_sending)
        return Status::Ready;
    delete m_run;
    m_run = new BatchRun(m_service, settingsFor(m_sheet, m_jobs), this);
    m_unknown.clear();
    m_edited.clear();
    Status status = checkLines();
    // A journal of the version before cannot be read before the send migrates it: what it
    // holds is then decided by the send alone, which sends no unknown or edited line unasked.
    if (status == Status::Ready && !m_run->preview() && !m_run->journalIsOlder())
        status = fail(Status::Failed, m_run->errorString());
    if (status != Status::Ready) {
        // send() checks again and says the same.
        delete m_run;
        m_run = nullptr;
        return status;
    }
    // Lines unknown under a source outside the sheet's group are the booked-elsewhere question's:
    // once its answer links the sources, they are the sheet's own unknown lines.
    QSet<int> unknownElsewhere;
    for (const batch::ElsewhereMatch &match : m_run->acknowledgedElsewhere())
        unknownElsewhere.unite(QSet<int>(match.unknownLines.cbegin(), match.unknownLines.cend()));
    for (const batch::RowResult &result : m_run->results()) {
        if (result.outcome == Outcome::Unknown && !unknownElsewhere.contains(result.line))
            m_unknown.append(result.line - 1);
    }
    for (const batch::Problem &problem : m_run->editedRows())
        m_edited.append(problem.line - 1);
    return m_unknown.isEmpty() && m_edited.isEmpty() ? Status::Ready : Status::NeedsConfirmation;
}

SheetSend::Status SheetSend::send(unsigned confirmed, batch::BatchChoice choice) {
    if (m_sending)
        return Status::Ready;
    // Which lines were edited since acknowledged is known only by reading the journal first.
    if (m_run == nullptr) {
        if (const Status status = check();
            status != Status::Ready && status != Status::NeedsConfirmation)
            return status;
    }
    const bool resendEdited = confirmed & ResendEdited;
    m_heldBack.clear();
    if (!resendEdited) {
        QSet<int> heldBack;
        for (const int place : std::as_const(m_edited)) {
            heldBack.insert(place + 1);
            const SheetLine &line = m_lines.at(place);
            m_heldBack.append({place + 1, line.barcode, Outcome::NotSent, heldBackText(), line.name,
                               line.quantity});
        }
        m_run->holdBack(heldBack);
    }
    m_run->decide(choice, {bool(confirmed & ResendUnknown), resendEdited, true,
                           bool(confirmed & SendOlderCounts)});
    if (!m_run->plan()) {
        if (m_run->journalLockedElsewhere())
            return fail(Status::JournalBusy, journalBusyText());
        return fail(Status::Failed, m_run->errorString());
    }
    m_olderCounts = m_run->olderCounts();
    if (const std::optional<batch::Problem> &stop = m_run->identityStop()) {
        if (stop->kind == batch::Problem::Kind::OlderCounts)
            return Status::OlderCounts;
        m_elsewhere = stop;
        m_otherLines = int(m_run->rowsToSend());
        return Status::BookedElsewhere;
    }
    m_sending = true;
    m_reported = 0;
    m_results.clear();
    m_done = 0;
    m_total = int(m_run->rowsToSend());
    reportResults();
    for (const batch::RowResult &result : std::as_const(m_heldBack))
        Q_EMIT lineFinished(result.line - 1, m_lines.at(result.line - 1).id, result.outcome,
                            result.detail);
    Q_EMIT progress(0, m_total, -1);
    connect(m_run, &BatchRun::rowSending, this,
            [this](int line) { Q_EMIT lineSending(m_lines.at(line - 1).id); });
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
    m_sending = false;
}

} // namespace veltaro::sheets
