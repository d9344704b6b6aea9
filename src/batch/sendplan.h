#pragma once

#include "batch/journal.h"
#include "batch/vocabulary.h"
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
};

// The request that the window would send for the row's goods.
QString requestBody(BatchKind kind, const QString &shopId, const GoodsAddInput &goods);

struct OutgoingRow {
    PreparedRow row;
    RowKey key;
};

struct SendPlan {
    QList<OutgoingRow> toSend;
    QList<RowResult> settled; // rows the journal already decides: acknowledged or unknown
    int acknowledgedBefore = 0;
};

// The rows with their keys, identical requests numbered in file order: what goes where nothing is
// on record yet.
QList<OutgoingRow> keyedRows(const QList<PreparedRow> &rows);

// Numbers identical requests in file order and asks the journal about each: an acknowledged row
// is not sent again, nor is one whose outcome is unknown unless `resendUnknown`. Of a stock-take,
// the last count of a barcode stands: no row goes after a later row of its barcode was
// acknowledged, and a row waits behind an earlier one that is not acknowledged and not sent now.
// Fails with the journal's error when the journal cannot be read.
Result<SendPlan> planRows(Journal &journal, BatchKind kind, const QList<PreparedRow> &rows,
                          bool resendUnknown);

} // namespace veltaro::batch
