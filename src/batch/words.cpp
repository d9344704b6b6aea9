/*
 * Turns the batch engine's outcomes, problems, login and exchange failures, file errors and
 * journal states into the Chinese texts the operator reads. Problems of a kind from LineBreak on
 * are cell problems: cellMessage() writes their text straight after the column's title. Every
 * earlier kind goes to fileMessage(), which writes a whole sentence. Each message takes its
 * numbers and names from the problem's value and its positional context list, read through
 * contextAt(). Journal times pass through timeText(), and sources through sourceText(), so a sheet
 * reads as its title or uid.
 */
#include "batch/words.h"

#include "batch/rowsource.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace veltaro::batch {

namespace {

using Kind = Problem::Kind;

// QList::value() returns an empty QString for an index past the end, so a short context gives
// empty text, and toInt() on that gives 0.
QString contextAt(const Problem &problem, qsizetype index) {
    return problem.context.value(index);
}

// “盘点数量”（数量/quantity）: the usual name, then the others it may have.
QString namesText(const QString &names) {
    // split() yields at least one element even for an empty string, so first() always has
    // something to read; the remaining names are joined again with '/' inside the parentheses.
    const QStringList all = names.split(u'/');
    return QStringLiteral("“%1”（%2）").arg(all.first(), all.mid(1).join(u'/'));
}

// 12.5 for a price written 12,5, the comma meant as a decimal point; empty for anything else.
QString decimalPointCure(const QString &price) {
    static const QRegularExpression decimalComma(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+),([0-9]{1,2})")));
    // The pattern is anchored and the text trimmed, so only a whole value of digits, one comma and
    // one or two digits matches: " 12,5 " gives 12.5, while 1,250 or 1,2,3 give an empty string.
    const QRegularExpressionMatch match = decimalComma.match(price.trimmed());
    return match.hasMatch() ? match.captured(1) + u'.' + match.captured(2) : QString();
}

// “进价”、“零售价”
QString quotedList(const QStringList &cells) {
    QStringList quoted;
    for (const QString &cell : cells)
        quoted.append(QStringLiteral("“%1”").arg(cell));
    return quoted.join(QStringLiteral("、"));
}

// How many fields a record has beyond the header's (negative: fewer).
QString fieldsMore(const Problem &problem) {
    // Context 0 is the record's field count and context 1 the header's, so 10 and 8 give "2";
    // TooFewFields negates this text back into a positive count.
    return QString::number(contextAt(problem, 0).toInt() - contextAt(problem, 1).toInt());
}

// Stock-in rows acknowledged, or left unknown, under another source: how many, where, when, and
// the one flag that answers it.
QString bookedElsewhereMessage(const Problem &problem) {
    // BookedElsewhere context: 0 is the last acknowledgement time, 1 the matched rows, 2 the
    // number of sources, 3 the unknown rows, 4 the "continued" marker, 5 the source's title and 6
    // the unknown lines; problem.value is the source.
    const int rows = contextAt(problem, 1).toInt();
    const int unknown = contextAt(problem, 3).toInt();
    const int sources = contextAt(problem, 2).toInt();
    const QString unknownLines = QStringLiteral("（第 %1 行）").arg(contextAt(problem, 6));
    // The count includes the source already named, so 3 sources read as 另有 2 个来源也有.
    const QString others =
        sources > 1 ? QStringLiteral("，另有 %1 个来源也有").arg(sources - 1) : QString();
    QString found;
    // There are three wordings: all rows acknowledged (unknown is 0), all unknown (no
    // acknowledgement time is shown), or a mix that gives both counts, for example 5 rows with 2
    // unknown read as 3 acknowledged and 2 unknown.
    if (unknown == 0)
        found = QStringLiteral("有 %1 行和 %2 里已确认入库的行一模一样（最后一次确认在 %3）%4")
                    .arg(QString::number(rows), sourceText(problem.value, contextAt(problem, 5)),
                         timeText(contextAt(problem, 0)), others);
    else if (unknown == rows)
        found = QStringLiteral("有 %1 行%4和 %2 里发送后结果未知的行一模一样%3（服务可能已经入账）")
                    .arg(QString::number(rows), sourceText(problem.value, contextAt(problem, 5)),
                         others, unknownLines);
    else
        found =
            QStringLiteral("有 %1 行和 %2 里发送过的行一模一样%3：其中 %4 行已确认入库（最后一次"
                           "确认在 %5），%6 行%7发送后结果未知（服务可能已经入账）")
                .arg(QString::number(rows), sourceText(problem.value, contextAt(problem, 5)),
                     others, QString::number(rows - unknown), timeText(contextAt(problem, 0)),
                     QString::number(unknown), unknownLines);
    // The resend advice is added only when some rows are unknown, and it goes into whichever
    // closing sentence follows.
    const QString unknownRows =
        unknown > 0 ? QStringLiteral("；结果未知的行这次也不发送，查过库存、确认没有入账后，"
                                     "再运行时加上 --resend-unknown 才重发")
                    : QString();
    // --continue answered another question already: this one has a flag of its own.
    if (contextAt(problem, 4) == u"continued")
        return found +
               QStringLiteral("：--continue 回答的是这个文件改过的问题，没有回答这些行。若是同一批"
                              "货的副本、导出的文件或另一张单，再加上 --link-sources 不发送这些行"
                              "（两边从此互相认得，哪边再发送都不会重复入库%1）")
                   .arg(unknownRows);
    // Without the continued marker, the operator is offered two answers: --continue to skip these
    // rows and link the sources, or --new-batch to send every row.
    return found + QStringLiteral("：可能是同一批货的副本、导出的文件或另一张单。若是同一批货，用 "
                                  "--continue 只发送其余的行（两边从此互相认得，哪边再发送都不会"
                                  "重复入库%1）；若确实是新到的货，用 --new-batch 把所有行都发送")
                       .arg(unknownRows);
}

// Gives a whole sentence for file-level and row-level kinds; any kind not named here gives an
// empty string.
QString fileMessage(const Problem &problem) {
    switch (problem.kind) {
    case Kind::CannotOpen:
        // fileErrorText() with false explains the read failure: a missing folder, a folder at the
        // path, a missing file, no permission, or a plain failure.
        return QStringLiteral("无法打开文件 %1：%2")
            .arg(problem.value, fileErrorText(problem.value, false));
    case Kind::Unreadable:
        return QStringLiteral("文件无法读取");
    case Kind::BomButNotUtf8:
        return QStringLiteral("文件以 UTF-8 标记开头，但这一行不是有效的 UTF-8");
    case Kind::UnknownEncoding:
        return QStringLiteral("文件编码无法识别：既不是 UTF-8，也不是 GB18030");
    case Kind::BrokenUtf8:
        return QStringLiteral(
            "文件是 UTF-8 编码，但这一行有不是 UTF-8 的字节（文件可能被别的程序改坏"
            "了）：用文本编辑器打开，改正这一行里显示为乱码的字，再保存为 UTF-8");
    case Kind::EncodingChanged:
        return QStringLiteral("这一行的编码与文件开头不一致");
    case Kind::UnclosedQuote:
        return QStringLiteral("引号没有闭合");
    case Kind::QuoteInField:
        return QStringLiteral("引号只能用在整个字段两端；字段中的引号要写成两个");
    case Kind::TextAfterQuote:
        return QStringLiteral("右引号后面只能是分隔符或行尾");
    case Kind::RecordTooLong:
        // Context 0 is the character limit a record exceeded.
        return QStringLiteral("一条记录超过 %1 个字符").arg(contextAt(problem, 0));
    case Kind::NoHeader:
        return QStringLiteral("文件是空的，没有标题行");
    case Kind::ResultsFileAsInput:
        return QStringLiteral(
            "这是 veltaro-batch 的结果文件，不是要发送的文件：发送它会把其中的行再入账"
            "一次。请发送原来的文件");
    case Kind::ColumnTwice:
        // Contexts 0 and 1 are the two column numbers; a problem without a column falls back to
        // the barcode column's title.
        return QStringLiteral("第 %1 列和第 %2 列都是“%3”列")
            .arg(contextAt(problem, 0), contextAt(problem, 1),
                 columnTitle(problem.column.value_or(Column::Barcode)));
    case Kind::MissingColumns: {
        // Each context entry is one missing column's names separated by '/', rendered by
        // namesText().
        QStringList names;
        for (const QString &column : problem.context)
            names.append(namesText(column));
        return QStringLiteral("缺少必需的列：%1").arg(names.join(QStringLiteral("、")));
    }
    case Kind::StockInFileForStockTake:
        // The context lists the stock-in columns found in the file, each quoted.
        return QStringLiteral(
                   "这像是入库文件（有%1列）：用它盘点会把进货数量当成盘点数量。入库请用 "
                   "veltaro-batch stock-in；盘点文件只要条码和盘点数量两列")
            .arg(quotedList(problem.context));
    case Kind::CountFileForStockIn:
        return QStringLiteral(
            "这像是盘点文件（只有条码和数量，没有名称和价格）：用它入库会把盘点数量"
            "当成进货，名称为空、价格为 0。盘点请用 veltaro-batch stock-take；"
            "入库文件还要有名称或价格列");
    case Kind::NoRows:
        return QStringLiteral("文件里除了标题行没有别的行");
    case Kind::NotAWorkbook:
        return QStringLiteral("文件不是 .xlsx 工作簿（可能只是改了扩展名，或者文件坏了）：在电子表"
                              "格里打开它，另存为 .xlsx 或 CSV 后再发送");
    case Kind::OldWorkbook:
        return QStringLiteral("这是旧的 .xls 工作簿，读不了：在电子表格里打开它，另存为 .xlsx 或 "
                              "CSV 后再发送");
    case Kind::WorkbookEncrypted:
        return QStringLiteral("工作簿设了密码，读不了：在电子表格里打开它，去掉密码后另存，再发送");
    case Kind::WorkbookTooLarge:
        // Context 0 names the limit that was hit. For "entries", context 1 is a count of parts.
        // Otherwise context 1 is a size in bytes, shown in whole MB by integer division: 104857600
        // gives 100, and anything below one MiB gives 0.
        return contextAt(problem, 0) == u"entries"
                   ? QStringLiteral("工作簿里的部件超过 %1 个，不像送货单或盘点表，没有读取："
                                    "在电子表格里打开它，把要发送的工作表另存为新的 .xlsx")
                         .arg(contextAt(problem, 1))
                   : QStringLiteral("工作簿解压后超过 %1 MB，不像送货单或盘点表，没有读取："
                                    "在电子表格里打开它，把要发送的工作表另存为新的 .xlsx")
                         .arg(contextAt(problem, 1).toLongLong() / (qint64(1024) * 1024));
    case Kind::WorkbookDoctype:
        return QStringLiteral("工作簿的 %1 含有 DOCTYPE 或实体声明，为了安全没有读取：在电子表格里"
                              "打开它，另存为新的 .xlsx")
            .arg(problem.value);
    case Kind::WorkbookBroken:
        return QStringLiteral("工作簿已损坏（%1：%2）：在电子表格里打开它，另存为新的 .xlsx")
            .arg(problem.value, contextAt(problem, 0));
    case Kind::SheetNotFound:
        return QStringLiteral("工作簿里没有名为“%1”的工作表；有的是：%2")
            .arg(problem.value, quotedList(problem.context));
    case Kind::SheetOfText:
        return QStringLiteral("--sheet 只用于 .xlsx 工作簿，这个文件是文本（CSV）文件：去掉 "
                              "--sheet 再运行");
    case Kind::TooManyRows:
        return QStringLiteral("工作表超过 %1 行：分成几个文件再发送").arg(contextAt(problem, 0));
    case Kind::TooManyColumns:
        return QStringLiteral("这一行有超过第 %1 列的内容：删去表格右边多余的内容再发送")
            .arg(contextAt(problem, 0));
    case Kind::ContentChanged:
        // ContentChanged context: 0 is the batch's start time and 1 the acknowledged rows. 2 is
        // the last acknowledgement time, shown only when 1 is above 0. 3 is "in" for stock-in
        // wording, with any other value reading as stock-take. 4 is the unknown rows, shown only
        // above 0. The arguments fill %1 to %7 in order, so the %7 clause sits right after %4.
        return QStringLiteral(
                   "文件内容和日志里这个文件的批次不一样：%1 的批次（%2 开始，%3 行已确认"
                   "%4%7）。若这是同一批%5改过的文件，用 --continue 只发送还没"
                   "确认的行；若是新的一%6，用 --new-batch 把所有行都发送")
            .arg(sourceText(problem.value), timeText(contextAt(problem, 0)), contextAt(problem, 1),
                 contextAt(problem, 1).toInt() > 0
                     ? QStringLiteral("，最后一次确认在 %1").arg(timeText(contextAt(problem, 2)))
                     : QString(),
                 contextAt(problem, 3) == u"in" ? QStringLiteral("货") : QStringLiteral("盘点"),
                 contextAt(problem, 3) == u"in" ? QStringLiteral("批货") : QStringLiteral("次盘点"),
                 contextAt(problem, 4).toInt() > 0
                     ? QStringLiteral("，%1 行发送后结果未知").arg(contextAt(problem, 4))
                     : QString());
    case Kind::BookedElsewhere:
        return bookedElsewhereMessage(problem);
    case Kind::OlderCount:
        // OlderCount context: 0 is this row's count time, 1 the other source, 2 the count
        // acknowledged there, 3 when it was acknowledged, 4 the barcode and 5 the source's title;
        // the value is this row's count.
        return QStringLiteral("条码 %1 的盘点数量 %2（%3 盘点）比 %4 在 %5 确认的盘点数量 %6 "
                              "旧：发送会把库存改回旧的数量")
            .arg(contextAt(problem, 4), problem.value, timeText(contextAt(problem, 0)),
                 sourceText(contextAt(problem, 1), contextAt(problem, 5)),
                 timeText(contextAt(problem, 3)), contextAt(problem, 2));
    case Kind::OlderCounts:
        // Context 0 is the number of rows held back.
        return QStringLiteral("%1 行的盘点数量比别处之后确认的数量旧，什么也没有发送：重新盘点这些"
                              "条码；若确实要以这些数量为准，用 --send-older-counts")
            .arg(contextAt(problem, 0));
    case Kind::EditedAfterAcknowledged:
        return QStringLiteral(
                   "条码 %1 的这一行之前已确认入库，之后又改过：用 --continue 发送会再入库"
                   "一次")
            .arg(problem.value);
    case Kind::RepeatedBarcode:
        // The value is the barcode; the context holds its line numbers, joined with 、.
        return QStringLiteral(
                   "条码 %1 出现在第 %2 行：盘点时后一行的数量会覆盖前一行（扫描枪逐次扫描"
                   "的记录会把盘点数量都设成 1）。要把这些行的数量相加，用 "
                   "--repeated=sum；要逐行发送、以最后一行为准，用 --repeated=each")
            .arg(problem.value, problem.context.join(QStringLiteral("、")));
    case Kind::IdenticalLines:
        return QStringLiteral("第 %1 行完全相同，将入库 %2 次；若是重复录入，请删去多余的行")
            .arg(problem.context.join(QStringLiteral("、")))
            .arg(problem.context.size());
    case Kind::TooManyFields:
        // More than five context entries carry a diagnosed value: 3 says where it was written, 4
        // how it was written, and 5 the corrected form.
        if (problem.context.size() > 5)
            return QStringLiteral("比标题行多 %1 个字段（有 %2 个，标题行 %3 个）：%4写成了“%5”，"
                                  "逗号把后面的值挤到了别的列。用小数点，写成 %6")
                .arg(fieldsMore(problem), contextAt(problem, 0), contextAt(problem, 1),
                     contextAt(problem, 3), contextAt(problem, 4), contextAt(problem, 5));
        // Otherwise context 2 is the delimiter: a comma gets advice on decimal commas and names,
        // while any other delimiter gets advice on quoting names only.
        return contextAt(problem, 2) == u","
                   ? QStringLiteral("比标题行多 %1 个字段（有 %2 个，标题行 %3 个）：价格里的逗号"
                                    "（如 12,5）或名称里的逗号会把后面的值挤到别的列。价格请写成 "
                                    "12.5，含逗号的名称请用英文双引号括起来")
                         .arg(fieldsMore(problem), contextAt(problem, 0), contextAt(problem, 1))
                   : QStringLiteral("比标题行多 %1 个字段（有 %2 个，标题行 %3 个）：名称里的分隔"
                                    "符会把后面的值挤到别的列。含分隔符的名称请用英文双引号括起来")
                         .arg(fieldsMore(problem), contextAt(problem, 0), contextAt(problem, 1));
    case Kind::TooFewFields:
        // fieldsMore() is negative here, so negating it gives the missing count: 6 fields against
        // a header of 8 gives 2.
        return QStringLiteral("比标题行少 %1 个字段（有 %2 个，标题行 %3 个），缺的是必需的列："
                              "请补全这一行")
            .arg(QString::number(-fieldsMore(problem).toInt()), contextAt(problem, 0),
                 contextAt(problem, 1));
    default:
        return {};
    }
}

// What follows the column's title, e.g. "小于 0" in "零售价小于 0".
QString cellMessage(const Problem &problem) {
    // Each text is appended directly to the column title without a separator; the two kinds that
    // begin with a barcode start with a space.
    switch (problem.kind) {
    case Kind::LineBreak:
        return QStringLiteral("含有换行");
    case Kind::ControlCharacter:
        return QStringLiteral("含有控制字符");
    case Kind::TooLong:
        // Context 0 is the limit; the actual length is the value's size in UTF-16 units.
        return QStringLiteral("超过 %1 个字符（有 %2 个）")
            .arg(contextAt(problem, 0))
            .arg(problem.value.size());
    case Kind::Empty:
        // Only a warning on an empty name states the consequence; every other empty cell,
        // including an error on the name, reads just 为空.
        return problem.column == Column::Name && problem.severity == Problem::Severity::Warning
                   ? QStringLiteral("为空：新商品入库后没有名称")
                   : QStringLiteral("为空");
    case Kind::BarcodeAsNumber:
        // The value shows the number the spreadsheet made of the barcode.
        return QStringLiteral("被电子表格当成了数字（%1）：在电子表格里把条码列设为“文本”格式，重新"
                              "输入条码后再另存为 CSV")
            .arg(problem.value);
    case Kind::WrongCheckDigit:
        // Context 0 holds the expected last digit; without it, the text says only that the check
        // digit is wrong.
        return contextAt(problem, 0).isEmpty()
                   ? QStringLiteral("的校验位不对")
                   : QStringLiteral("的校验位不对：最后一位应是 %1，条码可能输错了")
                         .arg(contextAt(problem, 0));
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
        // A value such as 12,5 gets the decimal-point correction; any other grouping, such as
        // 1,25,0, is quoted as written.
        if (const QString point = decimalPointCure(problem.value); !point.isEmpty())
            return QStringLiteral("写成了“%1”：用小数点，写成 %2").arg(problem.value, point);
        return QStringLiteral("的千位分隔符位置不对：%1").arg(problem.value);
    case Kind::BarcodeOnOtherLine:
        return QStringLiteral(
                   " %1 已在第 %2 行：盘点单里一个条码只有一行，扫描会加到那一行的盘点数量上")
            .arg(problem.value, contextAt(problem, 0));
    case Kind::FormulaWithoutValue:
        return QStringLiteral("是公式（%1），但文件里没有保存它算出的值：在电子表格里打开文件，"
                              "让它重新计算后保存，再发送")
            .arg(problem.value);
    case Kind::ShortBarcodeNumber:
        // The value is the 12-digit number, and the advice prefixes a 0: 123456789012 suggests
        // 0123456789012.
        return QStringLiteral(
                   " %1 是 12 位的数字，而这一列的其他条码是 13 位：电子表格把条码当成数字时会去掉"
                   "开头的 0。若条码是 0%1，在电子表格里把条码列设为“文本”格式，补上开头的 0 "
                   "后保存")
            .arg(problem.value);
    default:
        return {};
    }
}

} // namespace

// The switch covers every Outcome; the trailing return handles a value outside the enum.
QString outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Acknowledged:
        return QStringLiteral("成功");
    case Outcome::AcknowledgedBefore:
        return QStringLiteral("已确认");
    case Outcome::Refused:
        return QStringLiteral("被拒");
    case Outcome::Failed:
        return QStringLiteral("失败");
    case Outcome::Unknown:
        return QStringLiteral("未知");
    case Outcome::Waiting:
        return QStringLiteral("等待");
    case Outcome::NotSent:
        return QStringLiteral("未发送");
    case Outcome::Invalid:
        return QStringLiteral("无效");
    }
    return {};
}

// Accepted breaks out of the switch and yields an empty string, since there is no failure to
// describe.
QString loginFailureText(LoginOutcome outcome) {
    switch (outcome) {
    case LoginOutcome::Accepted:
        break;
    case LoginOutcome::Refused:
        return QStringLiteral("登录失败：店铺ID或密码不对");
    case LoginOutcome::NoReply:
        return QStringLiteral("登录失败：服务没有回复");
    case LoginOutcome::Unreachable:
        return QStringLiteral(
            "登录失败：连不上服务（没有连接、证书不可信、超时或连接中断）。检查网络后"
            "再运行同一条命令；什么也没有发送");
    }
    return {};
}

QString unknownAdviceText(Teller teller) {
    // The teller chooses the ending: the command line is told to use --resend-unknown, and any
    // other teller to submit again and confirm when asked.
    return QStringLiteral(
               "服务可能已经入账：先在收银窗口或店铺 App 里查这个条码的库存，确认没有入账"
               "后") +
           (teller == Teller::CommandLine ? QStringLiteral("再用 --resend-unknown 重发")
                                          : QStringLiteral("再提交，并在提示时确认重发"));
}

QString unknownBeforeText() {
    return QStringLiteral("之前发送后结果未知，这次没有重发");
}

QString sourceText(const QString &source, const QString &title) {
    // A source that sheetUidOf() does not take for a sheet is shown as it stands; a sheet shows
    // its title, or its uid when the title is empty.
    const std::optional<QString> uid = sheetUidOf(source);
    if (!uid)
        return source;
    if (!title.isEmpty())
        return QStringLiteral("veltaro-sheets 的单“%1”").arg(title);
    return QStringLiteral("veltaro-sheets 的一张单（编号 %1）").arg(*uid);
}

QString acknowledgedElsewhereText(const QString &source, const QString &title) {
    return QStringLiteral("已在 %1 确认，不再发送").arg(sourceText(source, title));
}

QString unknownElsewhereText(const QString &source, const QString &title) {
    return QStringLiteral("在 %1 发送后结果未知，这次没有重发").arg(sourceText(source, title));
}

QString acknowledgedElsewhereSummary(const QString &source, const QString &title, int rows,
                                     int unknown, const QString &lastAt) {
    QStringList said;
    // Rows counts all matched rows, of which unknown are a part: 5 and 2 give a clause for 3
    // acknowledged and one for 2 unknown, joined by ；. An unknown count of 0 gives only the first
    // clause, and equal counts give only the second.
    if (rows > unknown)
        said.append(
            QStringLiteral("%1 行已在 %2 确认入库（最后一次确认在 %3），不再发送")
                .arg(QString::number(rows - unknown), sourceText(source, title), timeText(lastAt)));
    if (unknown > 0)
        said.append(QStringLiteral("%1 行在 %2 发送后结果未知，这次没有发送")
                        .arg(QString::number(unknown), sourceText(source, title)));
    return said.join(QStringLiteral("；"));
}

QString rowDetailText(Outcome outcome, const QString &detail, Teller teller) {
    // Only Unknown rows get the checking advice, appended after the detail and a full stop.
    if (outcome != Outcome::Unknown)
        return detail;
    return detail + QStringLiteral("。") + unknownAdviceText(teller);
}

QString fileErrorText(const QString &path, bool forWriting) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // The checks run from the broadest cause down: missing folder, a folder at the path, missing
    // file (for reading only), then permission; a generic text remains when all of them pass.
    if (!folder.exists())
        return QStringLiteral("文件夹 %1 不存在").arg(folder.absoluteFilePath());
    if (file.isDir())
        return QStringLiteral("这是一个文件夹，不是文件");
    if (!forWriting && !file.exists())
        return QStringLiteral("文件不存在");
    // For writing, an existing file must itself be writable, while a new file needs a writable
    // folder.
    if (forWriting ? (file.exists() ? !file.isWritable() : !folder.isWritable())
                   : !file.isReadable())
        return forWriting ? QStringLiteral("没有写入的权限，或者磁盘是只读的")
                          : QStringLiteral("没有读取的权限");
    return forWriting ? QStringLiteral("无法写入") : QStringLiteral("无法读取");
}

QString journalStateText(RowState state) {
    // The journal's Acknowledged reads as AcknowledgedBefore's word rather than this run's 成功;
    // Sending and Unknown share Unknown's word, and Planned reads as not sent.
    switch (state) {
    case RowState::Acknowledged:
        return outcomeText(Outcome::AcknowledgedBefore);
    case RowState::Refused:
        return outcomeText(Outcome::Refused);
    case RowState::Failed:
        return outcomeText(Outcome::Failed);
    case RowState::Sending:
    case RowState::Unknown:
        return outcomeText(Outcome::Unknown);
    case RowState::Planned:
        return outcomeText(Outcome::NotSent);
    case RowState::Waiting:
        return outcomeText(Outcome::Waiting);
    }
    return {};
}

QString timeText(const QString &journalTime) {
    // Journal times are parsed as ISO 8601 with milliseconds and shown in local time to the
    // minute; an empty or unparsable string gives （时间不明）.
    const QDateTime time = QDateTime::fromString(journalTime, Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                          : QStringLiteral("（时间不明）");
}

QString completelyAcknowledgedText(const QString &lastAcknowledgedAt) {
    return QStringLiteral("这个文件的所有行都已确认（最后一次确认在 %1），这次没有要发送的行")
        .arg(timeText(lastAcknowledgedAt));
}

QString redirectedText(int status) {
    return QStringLiteral("服务把请求转到了别处（HTTP %1）").arg(status);
}

QString replyNotUtf8Text(int status) {
    return QStringLiteral("服务的回复不是 UTF-8 文本（HTTP %1）").arg(status);
}

QString refusedWithoutReasonText() {
    return QStringLiteral("服务拒绝了这一行，没有说明原因");
}

QString httpStatusText(int status, const QString &message) {
    if (message.isEmpty())
        return QStringLiteral("服务回复了 HTTP %1").arg(status);
    return QStringLiteral("服务回复了 HTTP %1：%2").arg(QString::number(status), message);
}

QString unclearReplyText(const QString &reply) {
    // Only the reply's first 100 characters are quoted.
    return QStringLiteral("服务的回复不是明确的结果：%1").arg(reply.left(100));
}

// Complete breaks out of the switch and yields an empty string.
QString exchangeFailureText(ExchangeOutcome outcome) {
    switch (outcome) {
    case ExchangeOutcome::Complete:
        break;
    case ExchangeOutcome::Cut:
        return QStringLiteral("回复完整之前连接断开");
    case ExchangeOutcome::Malformed:
        return QStringLiteral("回复不符合 HTTP 格式");
    case ExchangeOutcome::TimedOut:
        return QStringLiteral("等待回复超时");
    case ExchangeOutcome::ConnectFailed:
        return QStringLiteral("无法连接服务");
    case ExchangeOutcome::TlsFailed:
        return QStringLiteral("TLS 握手失败（证书不可信？）");
    case ExchangeOutcome::Aborted:
        return QStringLiteral("已中止");
    }
    return {};
}

QString invalidServiceUrlText(const QString &url) {
    return QStringLiteral("服务地址无效：%1").arg(url);
}

QString waitingForLineText(int line) {
    return QStringLiteral("同一条码的第 %1 行没有确认").arg(line);
}

QString laterCountAcknowledgedText(int line) {
    return QStringLiteral("同一条码后面第 %1 行的盘点数量已确认，这一行不再发送").arg(line);
}

QString acknowledgedBeforeText() {
    return QStringLiteral("之前的运行已确认");
}

QString interruptedText() {
    return QStringLiteral("已中断，未发送");
}

QString unrecordedOutcomeText(Outcome outcome, const QString &journalError) {
    return QStringLiteral("%1，但日志没有记下这个结果：%2").arg(outcomeText(outcome), journalError);
}

QString journalWriteFailedText() {
    return QStringLiteral("日志写入失败");
}

QString journalReadFailedText() {
    return QStringLiteral("日志读取失败");
}

QString journalSyncFailedText() {
    // Reuses the journal write-failure text and adds the disk clause.
    return journalWriteFailedText() + QStringLiteral("：无法写入磁盘");
}

QString problemMessage(const Problem &problem) {
    // The split relies on the Kind enum's order: every kind from LineBreak on is a cell problem,
    // and a problem without a column is titled as the barcode column.
    if (problem.kind >= Kind::LineBreak)
        return columnTitle(problem.column.value_or(Column::Barcode)) + cellMessage(problem);
    return fileMessage(problem);
}

QString problemText(const Problem &problem) {
    const QString warning =
        problem.severity == Problem::Severity::Warning ? QStringLiteral("[警告] ") : QString();
    // A line of zero or less is not shown, so only the warning mark precedes the message.
    if (problem.line <= 0)
        return warning + problemMessage(problem);
    // arg(int) fills %1 with the line, then the two strings fill %2 and %3, as in 第 7 行：[警告]
    // followed by the message.
    return QStringLiteral("第 %1 行：%2%3").arg(problem.line).arg(warning, problemMessage(problem));
}

QString problemMessages(const QList<Problem> &problems) {
    QStringList messages;
    for (const Problem &problem : problems)
        messages.append(problemMessage(problem));
    // Messages are joined with ； without line numbers or warning marks.
    return messages.join(QStringLiteral("；"));
}

} // namespace veltaro::batch
