#pragma once

#include "batch/batchidentity.h"
#include "batch/problem.h"
#include "batch/service.h"
#include "batch/types.h"
#include "sheets/sheet.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace veltaro::batch {
class BatchRun;
} // namespace veltaro::batch

namespace veltaro::sheets {

// One send of one sheet through the batch engine and its journal, as veltaro-batch sends a file:
// every line checked first, then only what the service has not acknowledged. A sheet is its own
// batch, its lines known by their ids: sent again, it goes on where it stopped, new lines
// included. Stock-in lines acknowledged under another source (a second sheet with the same lines,
// a file sent before) stop the send until the operator says what they are. One check and its
// send are one run of the engine. Lines are known by their place in the list given, from 0.
class SheetSend : public QObject {
    Q_OBJECT
public:
    enum class Status {
        Ready,             // check(): nothing stands in the way; send(): sending has begun
        NotLoggedIn,       // errorString() says so
        WrongShop,         // the sheet is another shop's; errorString() names both
        Invalid,           // problems() lists every line the checks refuse; nothing is sent
        NeedsConfirmation, // check(): unknownLines() or editedLines() may be booked twice
        BookedElsewhere,   // send(): stock-in lines were acknowledged, or left unknown, under
                           // another source; elsewhere() says where: send again with the
                           // operator's choice
        OlderCounts,       // send(): stock-take lines count less recently than a count of their
                           // barcode acknowledged under another source; olderCounts() lists them
        JournalBusy,       // veltaro-batch is sending with the journal: try again when it is done
        Failed,            // the journal cannot be used; errorString() says why
    };
    // What the operator confirmed, told that the lines may be booked twice.
    enum Confirmation : unsigned {
        ResendUnknown = 1U << 0,
        ResendEdited = 1U << 1,
        SendOlderCounts = 1U << 2,
    };

    // `loggedInShopId`: the shop the program logged in as, empty before a login.
    SheetSend(const batch::Service &service, const QString &loggedInShopId, const SheetInfo &sheet,
              const QList<SheetLine> &lines, QObject *parent = nullptr);
    ~SheetSend() override;

    // Connections the lines are sent over (1 to 4).
    void setJobs(int jobs) { m_jobs = jobs; }

    // Checks every line and reads the journal, without its lock and writing nothing.
    Status check();
    // Sends what check() found, checking first where it was not called: lineFinished() for each
    // line the send decides, progress() as lines are done, then finished(). Unknown lines and
    // acknowledged lines edited since go only as `confirmed` (Confirmation bits); the rest of
    // the sheet goes without them. Lines acknowledged under another source stop it as `choice`
    // says (BatchChoice::Continue: they are not sent; NewBatch: they are). A send already under
    // way is not started again.
    Status send(unsigned confirmed = 0, batch::BatchChoice choice = batch::BatchChoice::Ask);
    // Sends nothing more: the lines in flight end and are recorded, the rest are not sent.
    void stop();
    bool isSending() const { return m_sending; }

    // Why check() or send() did not return Ready, or why the journal stopped the send.
    QString errorString() const { return m_error; }
    // Every problem of the last check: each line's (its line is its place + 1), then those
    // across lines; warnings too, which do not stop a send.
    const QList<batch::Problem> &problems() const { return m_problems; }
    // Places of lines whose earlier send, of this sheet or of a source linked with it, has no
    // known outcome. Lines unknown under another source not linked yet are counted in
    // elsewhere() instead: only its answer 全部发送 (a new delivery) sends them.
    const QList<int> &unknownLines() const { return m_unknown; }
    // Places of stock-in lines acknowledged and edited since.
    const QList<int> &editedLines() const { return m_edited; }
    // After BookedElsewhere: which source, when and how many lines (a BookedElsewhere problem),
    // and how many lines would go without them.
    const std::optional<batch::Problem> &elsewhere() const { return m_elsewhere; }
    int otherLines() const { return m_otherLines; }
    // After OlderCounts: each line's OlderCount problem, naming both counts and times.
    const QList<batch::Problem> &olderCounts() const { return m_olderCounts; }
    // Every line's outcome once finished(); a result's line is its place + 1.
    const QList<batch::RowResult> &results() const { return m_results; }

Q_SIGNALS:
    // `millisecondsLeft` is an estimate, -1 until a line is done.
    void progress(int done, int total, qint64 millisecondsLeft);
    // The line's request may leave from now on; lineFinished() tells its outcome.
    void lineSending(qint64 lineId);
    void lineFinished(int place, qint64 lineId, veltaro::batch::Outcome outcome,
                      const QString &detail);
    // Once the journal is free again.
    void finished();

private:
    Status fail(Status status, const QString &error);
    Status checkLines();
    void reportResults();
    void lineDone();
    void sendingEnded();

    batch::Service m_service;
    QString m_shop;
    SheetInfo m_sheet;
    QList<SheetLine> m_lines;
    int m_jobs = 1;
    QString m_error;
    QList<batch::Problem> m_problems;
    QList<int> m_unknown;
    QList<int> m_edited;
    QList<batch::RowResult> m_results;
    std::optional<batch::Problem> m_elsewhere;
    int m_otherLines = 0;
    QList<batch::Problem> m_olderCounts;
    batch::BatchRun *m_run = nullptr; // of the last check, until its send ended
    bool m_sending = false;
    qsizetype m_reported = 0; // of the run's results
    QList<batch::RowResult> m_heldBack;
    int m_done = 0;
    int m_total = 0;
    QElapsedTimer m_clock;
};

} // namespace veltaro::sheets
