#include "batch/words.h"

namespace veltaro::batch {

namespace {

using Kind = Problem::Kind;

QString contextAt(const Problem &problem, qsizetype index) {
    return problem.context.value(index);
}

// “盘点数量”（数量/quantity）: the usual name, then the others it may have.
QString namesText(const QString &names) {
    const QStringList all = names.split(u'/');
    return QStringLiteral("“%1”（%2）").arg(all.first(), all.mid(1).join(u'/'));
}

QString fileMessage(const Problem &problem) {
    switch (problem.kind) {
    case Kind::CannotOpen:
        return QStringLiteral("无法打开文件 %1：%2").arg(problem.value, contextAt(problem, 0));
    case Kind::Unreadable:
        return QStringLiteral("文件无法读取");
    case Kind::BomButNotUtf8:
        return QStringLiteral("文件以 UTF-8 标记开头，但这一行不是有效的 UTF-8");
    case Kind::UnknownEncoding:
        return QStringLiteral("文件编码无法识别：既不是 UTF-8，也不是 GB18030");
    case Kind::EncodingChanged:
        return QStringLiteral("这一行的编码与文件开头不一致");
    case Kind::UnclosedQuote:
        return QStringLiteral("引号没有闭合");
    case Kind::QuoteInField:
        return QStringLiteral("引号只能用在整个字段两端；字段中的引号要写成两个");
    case Kind::TextAfterQuote:
        return QStringLiteral("右引号后面只能是分隔符或行尾");
    case Kind::RecordTooLong:
        return QStringLiteral("一条记录超过 %1 个字符").arg(contextAt(problem, 0));
    case Kind::NoHeader:
        return QStringLiteral("文件是空的，没有标题行");
    case Kind::ColumnTwice:
        return QStringLiteral("第 %1 列和第 %2 列都是“%3”列")
            .arg(contextAt(problem, 0), contextAt(problem, 1),
                 columnTitle(problem.column.value_or(Column::Barcode)));
    case Kind::MissingColumns: {
        QStringList names;
        for (const QString &column : problem.context)
            names.append(namesText(column));
        return QStringLiteral("缺少必需的列：%1").arg(names.join(QStringLiteral("、")));
    }
    case Kind::NoRows:
        return QStringLiteral("文件里除了标题行没有别的行");
    default:
        return {};
    }
}

// What follows the column's title, e.g. "小于 0" in "零售价小于 0".
QString cellMessage(const Problem &problem) {
    switch (problem.kind) {
    case Kind::LineBreak:
        return QStringLiteral("含有换行");
    case Kind::ControlCharacter:
        return QStringLiteral("含有控制字符");
    case Kind::TooLong:
        return QStringLiteral("超过 %1 个字符（有 %2 个）")
            .arg(contextAt(problem, 0))
            .arg(problem.value.size());
    case Kind::Empty:
        return QStringLiteral("为空");
    case Kind::WrongCheckDigit:
        return QStringLiteral("的校验位不对");
    case Kind::NotQuantityCharacters:
        return QStringLiteral("只能含数字和小数点");
    case Kind::NotANumber:
        return QStringLiteral("不是一个数");
    case Kind::PriceUnreadable:
        return QStringLiteral("不是数字：%1").arg(problem.value);
    case Kind::PriceBelowZero:
        return QStringLiteral("小于 0");
    case Kind::PriceTooLarge:
        return QStringLiteral("大于 999999");
    case Kind::PriceTooPrecise:
        return QStringLiteral("超过两位小数");
    case Kind::PriceGrouping:
        return QStringLiteral("的千位分隔符位置不对：%1").arg(problem.value);
    default:
        return {};
    }
}

} // namespace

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

QString loginFailureText(LoginOutcome outcome) {
    return outcome == LoginOutcome::NoReply ? QStringLiteral("登录失败：服务没有回复")
                                            : QStringLiteral("登录失败：店铺ID或密码不对");
}

QString problemMessage(const Problem &problem) {
    if (problem.kind >= Kind::LineBreak)
        return columnTitle(problem.column.value_or(Column::Barcode)) + cellMessage(problem);
    return fileMessage(problem);
}

QString problemText(const Problem &problem) {
    if (problem.line <= 0)
        return problemMessage(problem);
    const bool warning = problem.severity == Problem::Severity::Warning;
    return QStringLiteral("第 %1 行：%2%3")
        .arg(problem.line)
        .arg(warning ? QStringLiteral("[警告] ") : QString(), problemMessage(problem));
}

} // namespace veltaro::batch
