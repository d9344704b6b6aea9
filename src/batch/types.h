#pragma once

#include <QString>

// The types the batch engine, the command line and the sheets window share: kinds of batch,
// columns, outcomes, a row's result.
namespace veltaro::batch {

enum class BatchKind { StockIn, StockTake };

// A row's columns, as a source names them and a problem points at them.
enum class Column { Barcode, Name, GoodsNo, Size, CostPrice, Price, MemberPrice, Quantity };
inline constexpr int kColumnCount = 8;

// What became of a row; outcomeText() gives its word. Only a row acknowledged, now or before, is
// never sent again; an unknown one only when asked, since the service may have booked it.
enum class Outcome {
    Acknowledged,       // by the service, in this run
    AcknowledgedBefore, // in an earlier run
    Refused,            // a clear refusal: the service did not book it
    Failed,             // the request certainly never left
    Unknown,            // it may have left: the service may have booked it
    Waiting,            // a stock-take row behind an earlier row of its barcode not acknowledged
    NotSent,            // the run was stopped before it
    Invalid,            // refused by the checks before anything was sent
};
inline constexpr Outcome kOutcomes[] = {Outcome::Acknowledged, Outcome::AcknowledgedBefore,
                                        Outcome::Refused,      Outcome::Failed,
                                        Outcome::Unknown,      Outcome::Waiting,
                                        Outcome::NotSent,      Outcome::Invalid};

// NoReply: the service answered with nothing; Unreachable: no answer at all (no connection, a
// refused certificate, a time-out, a cut).
enum class LoginOutcome { Accepted, Refused, NoReply, Unreachable };

struct RowResult {
    int line = 0;
    QString barcode;
    Outcome outcome = Outcome::Failed;
    QString detail; // the service's own words, or why there are none and what to do
    QString name = {};
    QString quantity = {};
};

} // namespace veltaro::batch
