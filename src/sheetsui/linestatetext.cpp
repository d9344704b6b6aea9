#include "sheetsui/linestatetext.h"

#include "batch/words.h"

namespace veltaro::sheetsui {

namespace {

using batch::Outcome;

// What to do about a line that is not booked; empty where nothing is to be done.
QString cureOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Acknowledged:
    case Outcome::AcknowledgedBefore:
        break;
    case Outcome::Refused:
        return QStringLiteral("没有入账：按原因改好后再按“提交”");
    case Outcome::Failed:
        return QStringLiteral("没有发出去：检查网络后再按“提交”");
    case Outcome::Unknown:
        // Short enough for the row; the whole advice is on hover.
        return QStringLiteral("可能已入账：先查这个条码的库存，再提交并确认重发");
    case Outcome::Waiting:
        return QStringLiteral("同一条码前面的行入账后才发送：再按“提交”");
    case Outcome::NotSent:
        return QStringLiteral("再按“提交”接着发送");
    case Outcome::Invalid:
        return QStringLiteral("改好这一行，再按“提交”");
    }
    return {};
}

} // namespace

QString lineStateText(const sheets::SheetLine &line, const QString &markText) {
    if (!line.outcome)
        return markText;
    const QString word = batch::outcomeText(*line.outcome);
    const QString cure = cureOf(*line.outcome);
    QStringList said;
    for (const QString &part : {line.detail, cure}) {
        if (!part.isEmpty())
            said.append(part);
    }
    return said.isEmpty() ? word : word + QStringLiteral("：") + said.join(QStringLiteral("。"));
}

QString closedInFlightText() {
    return QStringLiteral("发送中强制关闭了窗口，没有等到服务的回复");
}

} // namespace veltaro::sheetsui
