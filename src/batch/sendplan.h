#pragma once

#include "batch/journal.h"

#include <QList>
#include <QString>

namespace veltaro::batch {

enum class Outcome { Acknowledged, Refused, Failed, Unknown, Skipped, Invalid };

// 成功, 被拒, 失败, 未知, 跳过 or 无效.
QString outcomeText(Outcome outcome);

struct RowResult {
    int line = 0;
    QString barcode;
    Outcome outcome = Outcome::Failed;
    QString detail; // the reply, or why there is none
};

// A checked row and the request that stands for it.
struct PreparedRow {
    int line = 0;
    QString barcode;
    QString body;
};

struct OutgoingRow {
    PreparedRow row;
    RowKey key;
};

struct SendPlan {
    QList<OutgoingRow> toSend;
    QList<RowResult> settled; // rows the journal already decides: acknowledged or unknown
    int acknowledgedBefore = 0;
};

// Numbers identical requests in file order and asks the journal about each: an acknowledged row
// is not sent again, nor is one whose outcome is unknown unless `resendUnknown`. False, with
// the journal's error, when the journal cannot be read.
bool planRows(Journal &journal, const QList<PreparedRow> &rows, bool resendUnknown, SendPlan *plan);

} // namespace veltaro::batch
