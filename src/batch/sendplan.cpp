#include "batch/sendplan.h"

#include <QHash>

namespace veltaro::batch {

QString requestBody(BatchKind kind, const QString &shopId, const GoodsAddInput &goods) {
    if (kind == BatchKind::StockTake)
        return BuildStockTakeRequest(shopId, goods.barcode, goods.quantity);
    GoodsAddInput withShop = goods;
    withShop.shopId = shopId;
    return BuildGoodsAddRequest(withShop);
}

Result<SendPlan> planRows(Journal &journal, const QList<PreparedRow> &rows, bool resendUnknown) {
    SendPlan plan;
    QHash<QString, int> seen;
    for (const PreparedRow &row : rows) {
        const RowKey key = rowKey(row.body, seen[row.body]++);
        std::optional<RowState> state;
        if (!journal.state(key, &state))
            return Result<SendPlan>::failure(journal.errorString());
        const RowState known = state.value_or(RowState::Failed);
        if (known == RowState::Acknowledged) {
            ++plan.acknowledgedBefore;
            plan.settled.append(
                {row.line, row.barcode, Outcome::Skipped, QStringLiteral("之前的运行已确认")});
        } else if ((known == RowState::Unknown || known == RowState::Sending) && !resendUnknown) {
            plan.settled.append(
                {row.line, row.barcode, Outcome::Unknown,
                 QStringLiteral(
                     "之前发送后结果未知，未重发（确认服务未收到后用 --resend-unknown）")});
        } else {
            plan.toSend.append({row, key});
        }
    }
    return plan;
}

} // namespace veltaro::batch
