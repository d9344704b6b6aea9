#pragma once

#include "batch/journal.h"
#include "batch/problem.h"
#include "batch/sendplan.h"
#include "batch/types.h"
#include "core/result.h"

#include <QList>
#include <optional>

namespace veltaro::batch {

// What the operator said to do where the journal knows the source already, or stock-in rows
// acknowledged under another source.
enum class BatchChoice {
    Ask,      // stop and say what was found
    Continue, // the same goods: send only the rows not acknowledged, here or in the other source
    NewBatch, // a new delivery or count: send every row
};

struct IdentityCheck {
    // Why nothing may be sent without a choice: other content at a source with acknowledged
    // rows (nothing is planned then), or stock-in rows acknowledged, or unknown, under another
    // source (with Continue too where it answered the first; PlanOptions::linkSources answers).
    std::optional<Problem> stop;
    // Stock-in rows acknowledged once and edited since, which --continue books again.
    QList<Problem> editedRows;
    // Other content at a file with acknowledged rows: the question that Continue answers first.
    bool contentChanged = false;
    // The batch the rows go on in; none for a new one.
    std::optional<qint64> batchId;
    // Rows acknowledged under other sources until now do not count against it.
    bool newDelivery = false;
    // The rows against that batch and its group; with Continue, the sources of plan.elsewhere
    // are linked to it.
    SendPlan plan;
};

// Which batch of the identity's source `rows` belong to, and which of them go, reading the
// journal only: the same content goes on silently, as after an interrupted run. A batch is never
// taken over from another source: stock-in rows acknowledged elsewhere are matched row by row.
// `options.matchElsewhere` follows the choice.
Result<IdentityCheck> decideBatch(Journal &journal, const BatchIdentity &identity,
                                  BatchChoice choice, const QList<PreparedRow> &rows,
                                  PlanOptions options = {});
// Selects that batch for sending, or starts a new one (closing the source's open one), links it
// with the sources whose rows it skips and re-keys an earlier journal's sheet rows. Nothing to do
// for a decision that stops.
bool applyBatch(Journal &journal, const BatchIdentity &identity, const IdentityCheck &check);

} // namespace veltaro::batch
