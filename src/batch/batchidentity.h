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
};

// Selects the batch that `rows` belong to in the journal, or says why the run must stop first.
// The same content at the same source continues silently, as after an interrupted run.
Result<IdentityCheck> resolveBatch(Journal &journal, const BatchIdentity &identity, BatchKind kind,
                                   BatchChoice choice, const QList<PreparedRow> &rows);

} // namespace veltaro::batch
