#include "batch/sendplan.h"

#include "batch/words.h"

#include <QHash>

namespace veltaro::batch {

QString requestBody(BatchKind kind, const QString &shopId, const GoodsAddInput &goods) {
    if (kind == BatchKind::StockTake)
        return BuildStockTakeRequest(shopId, goods.barcode, goods.quantity);
    GoodsAddInput withShop = goods;
    withShop.shopId = shopId;
    return BuildGoodsAddRequest(withShop);
}

QList<OutgoingRow> keyedRows(const QList<PreparedRow> &rows) {
    QList<OutgoingRow> keyed;
    QHash<QString, int> seen;
    for (const PreparedRow &row : rows)
        keyed.append({row, rowKey(row.body, seen[row.body]++)});
    return keyed;
}

Result<SendPlan> planRows(Journal &journal, BatchKind kind, const QList<PreparedRow> &rows,
                          bool resendUnknown) {
    const bool counts = kind == BatchKind::StockTake;
    const QList<OutgoingRow> keyed = keyedRows(rows);
    QList<RowState> states;               // Failed for a row never sent: both go again
    QHash<QString, int> lastAcknowledged; // stock-take: line of a barcode's last acknowledged row
    for (const OutgoingRow &outgoing : keyed) {
        const PreparedRow &row = outgoing.row;
        std::optional<RowState> state;
        if (!journal.state(outgoing.key, &state))
            return Result<SendPlan>::failure(journal.errorString());
        states.append(state.value_or(RowState::Failed));
        if (counts && states.last() == RowState::Acknowledged)
            lastAcknowledged[row.barcode] = row.line;
    }

    SendPlan plan;
    QHash<QString, int> blockedBy; // stock-take: line of an earlier row that is not going now
    for (qsizetype i = 0; i < keyed.size(); ++i) {
        const PreparedRow &row = keyed.at(i).row;
        const RowState known = states.at(i);
        const auto settle = [&](Outcome outcome, const QString &detail) {
            plan.settled.append({row.line, row.barcode, outcome, detail, row.name, row.quantity});
        };
        if (known == RowState::Acknowledged) {
            ++plan.acknowledgedBefore;
            settle(Outcome::AcknowledgedBefore, QStringLiteral("之前的运行已确认"));
        } else if (counts && row.line < lastAcknowledged.value(row.barcode, 0)) {
            ++plan.acknowledgedBefore;
            settle(Outcome::AcknowledgedBefore,
                   QStringLiteral("同一条码后面第 %1 行的盘点数量已确认，这一行不再发送")
                       .arg(lastAcknowledged.value(row.barcode)));
        } else if (counts && blockedBy.contains(row.barcode)) {
            settle(Outcome::Waiting,
                   QStringLiteral("同一条码的第 %1 行没有确认").arg(blockedBy.value(row.barcode)));
        } else if ((known == RowState::Unknown || known == RowState::Sending) && !resendUnknown) {
            settle(Outcome::Unknown, unknownBeforeText());
            if (counts)
                blockedBy.insert(row.barcode, row.line);
        } else {
            plan.toSend.append(keyed.at(i));
        }
    }
    return plan;
}

} // namespace veltaro::batch
