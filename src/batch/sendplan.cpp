#include "batch/sendplan.h"

#include <QHash>

namespace veltaro::batch {

QString outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Acknowledged:
        return QStringLiteral("成功");
    case Outcome::Refused:
        return QStringLiteral("被拒");
    case Outcome::Failed:
        return QStringLiteral("失败");
    case Outcome::Unknown:
        return QStringLiteral("未知");
    case Outcome::Skipped:
        return QStringLiteral("跳过");
    case Outcome::Invalid:
        return QStringLiteral("无效");
    }
    return {};
}

bool planRows(Journal &journal, const QList<PreparedRow> &rows, bool resendUnknown,
              SendPlan *plan) {
    QHash<QString, int> seen;
    for (const PreparedRow &row : rows) {
        const RowKey key = rowKey(row.body, seen[row.body]++);
        bool readable = true;
        const std::optional<RowState> state = journal.state(key, &readable);
        if (!readable)
            return false;
        const RowState known = state.value_or(RowState::Failed);
        if (known == RowState::Acknowledged) {
            ++plan->acknowledgedBefore;
            plan->settled.append(
                {row.line, row.barcode, Outcome::Skipped, QStringLiteral("之前的运行已确认")});
        } else if ((known == RowState::Unknown || known == RowState::Sending) && !resendUnknown) {
            plan->settled.append(
                {row.line, row.barcode, Outcome::Unknown,
                 QStringLiteral(
                     "之前发送后结果未知，未重发（确认服务未收到后用 --resend-unknown）")});
        } else {
            plan->toSend.append({row, key});
        }
    }
    return true;
}

} // namespace veltaro::batch
