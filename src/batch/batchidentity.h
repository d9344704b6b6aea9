#pragma once

#include "batch/journal.h"
#include "batch/problem.h"
#include "batch/sendplan.h"
#include "batch/vocabulary.h"
#include "core/result.h"

#include <QList>
#include <optional>

namespace veltaro::batch {

// What the operator said to do where the journal knows the content or the source already.
enum class BatchChoice {
    Ask,      // stop and say what was found
    Continue, // the same batch: send only the rows not acknowledged
    NewBatch, // a new delivery or count: send every row
};

struct IdentityCheck {
    // Why nothing may be sent without a choice: the same content sent from elsewhere, or other
    // content at a source with acknowledged rows.
    std::optional<Problem> stop;
    // Stock-in rows acknowledged once and edited since, which --continue books again.
    QList<Problem> editedRows;
    // The batch the rows go on in; none for a new one.
    std::optional<qint64> batchId;
};

// Which batch `rows` belong to, reading the journal only: the same content at the same source
// goes on silently, as after an interrupted run. A dry run stops here.
Result<IdentityCheck> decideBatch(Journal &journal, const BatchIdentity &identity, BatchKind kind,
                                  BatchChoice choice, const QList<PreparedRow> &rows);
// Selects that batch for sending, or starts a new one (closing the source's open one). Nothing to
// do for a decision that stops.
bool applyBatch(Journal &journal, const BatchIdentity &identity, const IdentityCheck &check);

} // namespace veltaro::batch
