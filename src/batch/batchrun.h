#pragma once

#include "batch/batchidentity.h"
#include "batch/journal.h"
#include "batch/problem.h"
#include "batch/rowcheck.h"
#include "batch/sendplan.h"
#include "batch/service.h"
#include "batch/types.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace veltaro::batch {

class BatchSender;
class RowSource;

// What to do with a stock-take barcode that stands on more than one row: a scanner's log of
// single scans sent row by row would set its count to 1.
enum class RepeatedCounts { Refuse, Sum, Each };

struct RunSettings {
    BatchKind kind = BatchKind::StockIn;
    QString shopId;
    bool strict = false; // a warning makes a row invalid, as an error does
    bool resendUnknown = false;
    int jobs = 1;
    RepeatedCounts repeated = RepeatedCounts::Refuse;
    BatchChoice choice = BatchChoice::Ask;
    // A sheet's acknowledged lines edited since go again, as the operator confirmed.
    bool resendEdited = false;
    // Counts older than one of their barcode acknowledged under another source since go too.
    bool sendOlderCounts = false;
    // Stock-in rows sent under other sources are the same goods (PlanOptions::linkSources).
    bool linkSources = false;
};

// The rows of one stock-take barcode whose counts were added into one (RepeatedCounts::Sum).
struct MergedCount {
    QString barcode;
    QList<int> lines;
    QString quantity;
};

// One batch from its rows to their outcomes, in steps that a command line and a window drive
// alike: check() reads and checks the rows, plan() asks the journal what is left to send, and
// send(), once a ServiceLogin has accepted the shop, sends it. Sending runs on the caller's event
// loop and reports by signals, so that a window stays responsive and can stop it.
class BatchRun : public QObject {
    Q_OBJECT
public:
    BatchRun(const Service &service, const RunSettings &settings, QObject *parent = nullptr);
    ~BatchRun() override;

    // Reads and checks every row of `source`, telling of each by rowChecked() as it is read.
    // With `keepRows` the valid rows are kept for sending and the invalid ones as results;
    // without, nothing is kept, so that checking a file of any size needs memory for one row.
    // False, with problem(), when the source cannot be read to its end.
    bool check(RowSource &source, bool keepRows);
    const Problem &problem() const { return m_problem; }
    int rowCount() const { return m_rowCount; }
    int invalidCount() const { return m_invalidCount; }
    // What the check found across rows: a stock-take barcode on several rows (an error unless
    // told what to do with it), identical stock-in lines (a warning: they are two bookings).
    const QList<Problem> &crossRowProblems() const { return m_crossRowProblems; }
    bool hasCrossRowErrors() const;
    const QList<MergedCount> &mergedCounts() const { return m_merged; }

    // What the operator decided since the check, for a plan() after a stop: the choice, and
    // which rows that may be booked twice, or are older counts, go (PlanOptions).
    void decide(BatchChoice choice, const PlanOptions &options);
    // Leaves the kept rows of these lines out, as if they were not in the source.
    void holdBack(const QSet<int> &lines);

    // Opens the journal, taking its lock, finds the batch the rows belong to and decides which of
    // the kept rows go. False, with errorString(), when the journal cannot be used; true with
    // identityStop() when the batch needs the operator's choice first: nothing is planned, the
    // journal is let go, and plan() may be called again after decide().
    bool plan();
    // After plan() failed: whether another run holds the journal while it sends, so that a window
    // can say so and try again once it is done.
    bool journalLockedElsewhere() const { return m_journal && m_journal->isLockedElsewhere(); }
    const std::optional<Problem> &identityStop() const { return m_identityStop; }
    // What plan() would find, for a dry run of kept rows: reads the journal without its lock and
    // writes nothing. Rows the journal settles are among results() (stock-in rows acknowledged
    // under another source too, with its name); a journal that does not exist settles none.
    bool preview();
    // The same before a real run asks for the password, so that a batch that stops needs none and
    // takes no lock: a journal of an older schema is upgraded first. plan() decides again, under
    // the lock, since another run may have sent in between.
    bool previewBeforeSending();
    // After preview() failed: the journal is of an earlier schema, which plan() migrates.
    bool journalIsOlder() const { return m_journalIsOlder; }
    // Stock-in rows acknowledged before and edited since (warnings).
    const QList<Problem> &editedRows() const { return m_editedRows; }
    // When every row was acknowledged in earlier runs and nothing is left to send: when last.
    const QString &completelyAcknowledgedAt() const { return m_completelyAcknowledgedAt; }
    qsizetype rowsToSend() const { return m_plan.toSend.size(); }
    const QList<OutgoingRow> &plannedRows() const { return m_plan.toSend; }
    int acknowledgedBefore() const { return m_plan.acknowledgedBefore; }
    // Stock-in rows acknowledged under other sources, by source (with Ask, also identityStop()).
    const QList<ElsewhereMatch> &acknowledgedElsewhere() const { return m_plan.elsewhere; }
    // Stock-take rows whose count is older than one acknowledged under another source since
    // (with identityStop()).
    const QList<Problem> &olderCounts() const { return m_plan.olderCounts; }

    // Sends the planned rows: rowFinished() for each, then finished(). Rows left unsent by stop()
    // are among the results as skipped.
    void send();
    // Sends nothing more; the rows in flight end and are recorded, then finished().
    void stop();

    // Every row's outcome so far: invalid, settled by the journal, sent.
    const QList<RowResult> &results() const { return m_results; }
    // Why the journal could not be used or stopped the sending; empty when it did not.
    QString errorString() const { return m_error; }

Q_SIGNALS:
    void rowChecked(const veltaro::batch::CheckedRow &row, bool valid);
    void rowSending(int line);
    void rowFinished(const veltaro::batch::RowResult &result);
    void finished();

private:
    struct SeenRows {
        QList<int> lines;
        QString quantity; // stock-take: the sum of the rows' counts
    };

    // Plans the kept rows against the open journal: the batch, the rows settled and those to
    // send, and a stop where the operator must choose. False, with errorString(), where the
    // journal cannot be read.
    std::optional<IdentityCheck> decideIdentity();
    void noteRepeats(const CheckedRow &row, const QString &body);
    void collectRepeats(bool keepRows);
    void collectIdenticalLines();
    void sendingEnded();

    Service m_service;
    RunSettings m_settings;
    QString m_url;
    BatchIdentity m_identity;
    Problem m_problem;
    int m_rowCount = 0;
    int m_invalidCount = 0;
    // Stock-take: by barcode, in file order.
    QHash<QString, SeenRows> m_seen;
    QList<QString> m_seenOrder;
    // Stock-in: each row's request digest (its first 64 bits) and line, in file order.
    std::vector<std::pair<quint64, int>> m_requestDigests;
    QList<Problem> m_crossRowProblems;
    QList<MergedCount> m_merged;
    QList<PreparedRow> m_rows;
    SendPlan m_plan;
    QList<RowResult> m_results;
    qsizetype m_invalidResults = 0; // the first of m_results, from the check
    bool m_journalIsOlder = false;
    std::unique_ptr<Journal> m_journal;
    std::optional<Problem> m_identityStop;
    QList<Problem> m_editedRows;
    QString m_completelyAcknowledgedAt;
    BatchSender *m_sender = nullptr;
    QString m_error;
};

} // namespace veltaro::batch
