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

Result<SendPlan> planRows(Journal &journal, BatchKind kind, const QList<PreparedRow> &rows,
                          bool resendUnknown) {
    const bool counts = kind == BatchKind::StockTake;
    QList<RowKey> keys;
    QList<RowState> states;               // Failed for a row never sent: both go again
    QHash<QString, int> lastAcknowledged; // stock-take: line of a barcode's last acknowledged row
    QHash<QString, int> seen;
    for (const PreparedRow &row : rows) {
        keys.append(rowKey(row.body, seen[row.body]++));
        std::optional<RowState> state;
        if (!journal.state(keys.last(), &state))
            return Result<SendPlan>::failure(journal.errorString());
        states.append(state.value_or(RowState::Failed));
        if (counts && states.last() == RowState::Acknowledged)
            lastAcknowledged[row.barcode] = row.line;
    }

    SendPlan plan;
    QHash<QString, int> blockedBy; // stock-take: line of an earlier row that is not going now
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PreparedRow &row = rows.at(i);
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
            plan.toSend.append({row, keys.at(i)});
        }
    }
    return plan;
}

} // namespace veltaro::batch
