#pragma once

#include <QString>

// The words the batch engine, the command line and the sheets window share.
namespace veltaro::batch {

enum class BatchKind { StockIn, StockTake };

// What became of a row; outcomeText() gives its word.
enum class Outcome { Acknowledged, Refused, Failed, Unknown, Skipped, Invalid };

enum class LoginOutcome { Accepted, Refused, NoReply };

struct RowResult {
    int line = 0;
    QString barcode;
    Outcome outcome = Outcome::Failed;
    QString detail; // the reply, or why there is none
};

} // namespace veltaro::batch
