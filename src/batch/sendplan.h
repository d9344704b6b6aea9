#pragma once

#include "batch/journal.h"
#include "batch/problem.h"
#include "batch/types.h"
#include "core/messages.h"
#include "core/result.h"

#include <QList>
#include <QString>

namespace veltaro::batch {

// A checked row and the request that stands for it.
struct PreparedRow {
    int line = 0;
    QString barcode;
    QString body;
    // For the operator's eyes: what the row was about.
    QString name = {};
    QString quantity = {};
    qint64 lineId = 0;              // a sheet line's id, its identity; 0 for a file's row
    QString countedAt = {};         // a sheet's count: when it was made; a file's: its first plan
    bool shownAcknowledged = false; // as CheckedRow's
    bool shownUnknown = false;      // as CheckedRow's
};

// The request that the window would send for the row's goods.
QString requestBody(BatchKind kind, const QString &shopId, const GoodsAddInput &goods);

struct OutgoingRow {
    PreparedRow row;
    RowKey key;
    RowKey body;
};

// What the journal keeps of the row.
RowRecord recordOf(const OutgoingRow &outgoing);

// Stock-in rows sent under another source, by that source's batch: acknowledged there, or with
// their outcome unknown there (the lines of this run in `unknownLines`).
struct ElsewhereMatch {
    qint64 batchId = -1;
    QString source;
    int rows = 0;
    QString lastAcknowledgedAt; // empty where none of them was acknowledged
    QList<int> unknownLines = {};
    QString title = {}; // the source's, as BatchRecord's
};

struct SendPlan {
    QList<OutgoingRow> toSend;
    QList<RowResult> settled; // rows the journal already decides: acknowledged or unknown
    int acknowledgedBefore = 0;
    // Settled as acknowledged or unknown under other sources outside the batch's group: what the
    // operator is asked about, or what links the sources.
    QList<ElsewhereMatch> elsewhere;
    // Rows of an earlier journal's sheet, found by body, to be given their line's key.
    QList<RowRecord> legacy;
    // Stock-take rows to send whose count is older than one of their barcode acknowledged under
    // another source since (OlderCount problems); they go only as the operator decides.
    QList<Problem> olderCounts;
};

// The rows with their keys (a sheet's line by its id, a file's row by its body and occurrence),
// identical requests numbered in source order: what goes where nothing is on record yet.
QList<OutgoingRow> keyedRows(const QList<PreparedRow> &rows);

struct PlanOptions {
    // Rows unknown here or in the batch's group go again; never those unknown under a source
    // outside it, which the operator is told of only now.
    bool resendUnknown = false;
    // A sheet's acknowledged lines whose body changed since go again.
    bool resendEdited = false;
    // Stock-in rows acknowledged, or unknown, under other sources are not sent: those of the
    // batch's group, and those outside it, which plan.elsewhere lists. Off for a new delivery.
    bool matchElsewhere = true;
    // Counts older than one acknowledged under another source go too.
    bool sendOlderCounts = false;
    // Stock-in rows sent under other sources are the same goods: they are not sent and the
    // sources are linked, also where Continue answered for other content at the source.
    bool linkSources = false;
};

// Numbers identical requests in source order and asks the journal's selected batch about each:
// an acknowledged row is not sent again, nor is one whose outcome is unknown unless asked; of a
// stock-in, the same holds for a row acknowledged or unknown under another source. Of a
// stock-take, the last count of a barcode stands: no row goes after a later row of its barcode
// was acknowledged, and a row waits behind an earlier one that is not acknowledged and not sent
// now. Fails with the journal's error when the journal cannot be read.
Result<SendPlan> planRows(Journal &journal, BatchKind kind, const QList<PreparedRow> &rows,
                          const PlanOptions &options);

} // namespace veltaro::batch
