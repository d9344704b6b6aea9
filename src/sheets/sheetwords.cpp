/*
 * Builds the Chinese sentences, titles, headings and button labels the sheet windows show, each as
 * a free function that fills placeholders from its arguments and keeps no state between calls.
 * Several build on others: flaggedLineText reuses otherSheetText, sheetHeading joins sheetKindText
 * and sheetStateText, and bookedElsewhereQuestion is answered with the labels from
 * onlyTheRestText, allOfThemText and doNotSendText. sentText and sendVerdict read the same row
 * results, one for the counts and one for the bar's sign and advice. Row outcomes, problems,
 * column titles and times are worded by the batch words, so the same case reads the same in both
 * places.
 */
#include "sheets/sheetwords.h"

#include "batch/columns.h"
#include "batch/words.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace veltaro::sheets {

// %1 appears twice, and the multi-argument arg fills every occurrence of it with sheetShop, so the
// shop to log in with is named both as the sheet's owner and in the advice.
QString wrongShopText(const QString &sheetShop, const QString &loggedInShop) {
    return QStringLiteral("这张单据是店铺 %1 的，现在登录的是店铺 %2：不能发送。请用店铺 %1 "
                          "登录后再提交")
        .arg(sheetShop, loggedInShop);
}

QString notLoggedInText() {
    return QStringLiteral("还没有登录：请先用这张单据的店铺ID和密码登录，再提交");
}

QString noSheetIdText() {
    return QStringLiteral("这张单据没有编号，无法记录发送结果：什么也没有发送");
}

QString emptySheetText() {
    return QStringLiteral("单据里没有行，没有要发送的");
}

QString invalidLinesText(int count) {
    return QStringLiteral("有 %1 行无效，什么也没有发送。改正这些行后再提交").arg(count);
}

QString journalBusyText() {
    return QStringLiteral("veltaro-batch 正在发送（发送日志由它占用）：请等它发送完再提交");
}

QString confirmUnknownText(int count) {
    return QStringLiteral(
               "有 %1 行上次发送后结果未知：服务可能已经入账。再发送这些行，可能会入账两次。"
               "请先在收银窗口或店铺 App 里查这些条码的库存，确认没有入账后再重发")
        .arg(count);
}

QString confirmEditedText(int count) {
    return QStringLiteral("有 %1 行已确认入库后又改过：再发送会把改过的行再入库一次，"
                          "原来的入库不会撤销")
        .arg(count);
}

QString bookedElsewhereQuestion(const QString &source, int lines, int unknown,
                                const QString &lastAt) {
    const QString found =
        unknown == 0 ? QStringLiteral(
                           "这张单里有 %1 行和 %2 里已确认入库的行一模一样（最后一次确认在 %3）。")
                           .arg(QString::number(lines), source, batch::timeText(lastAt))
        : unknown == lines
            ? QStringLiteral(
                  "这张单里有 %1 行和 %2 里发送后结果未知的行一模一样（服务可能已经入账）。")
                  .arg(QString::number(lines), source)
            : QStringLiteral("这张单里有 %1 行和 %2 里发送过的行一模一样：其中 %3 行已确认入库"
                             "（最后一次确认在 %4），%5 行发送后结果未知（服务可能已经入账）。")
                  .arg(QString::number(lines), source, QString::number(lines - unknown),
                       batch::timeText(lastAt), QString::number(unknown));
    // The note that unknown lines stay unsent even under "only the rest" is added only when some
    // line is unknown; otherwise an empty string is appended.
    const QString unknownLines =
        unknown > 0
            ? QStringLiteral("结果未知的行只发送其余的行时也不发送，查过库存后可在下次提交时"
                             "确认重发。")
            : QString();
    return found +
           QStringLiteral("\n若是同一批货（导出的文件、副本或重复建的单），只发送其余的行，两边从此"
                          "互相认得；若确实是新到的货，全部发送。") +
           unknownLines;
}

QString onlyTheRestText(int otherLines) {
    return QStringLiteral("只发送其余 %1 行").arg(otherLines);
}

QString allOfThemText() {
    return QStringLiteral("是新到的货，全部发送");
}

QString doNotSendText() {
    return QStringLiteral("不发送");
}

// One problem per line between the heading and the closing question, joined by newlines; an empty
// list still yields the heading and the question.
QString confirmOlderCountsText(const QList<batch::Problem> &olderCounts) {
    QStringList lines{
        QStringLiteral("这些盘点数量比别处之后确认的数量旧，发送会把库存改回旧的数量：")};
    for (const batch::Problem &problem : olderCounts)
        lines.append(batch::problemText(problem));
    lines.append(QStringLiteral("仍要发送这些旧的数量吗？"));
    return lines.join(u'\n');
}

QString heldBackText() {
    return QStringLiteral("已确认入库后又改过，没有确认重发，这次没有发送");
}

// The prefix uses flagged.line as given; for WrongCheckDigit the expected last digit comes from
// context[0], and QList::value gives an empty string when the context is shorter.
QString flaggedLineText(BatchKind kind, const FlaggedLine &flagged) {
    using Flag = FlaggedLine::Flag;
    const QString line = QStringLiteral("第 %1 行：").arg(flagged.line);
    const QString &barcode = flagged.barcode;
    switch (flagged.flag) {
    case Flag::WrongCheckDigit:
        return line + QStringLiteral("条码 %1 的校验位不对，最后一位应是 %2，条码可能输错了：请对着"
                                     "商品重新扫描，改好条码或删掉这一行")
                          .arg(barcode, flagged.context.value(0));
    case Flag::UnknownBarcode:
        // Stock-in says an unknown barcode creates a new product and asks for name and price; a
        // stock take only asks to check or remove the line.
        return line + (kind == BatchKind::StockIn
                           ? QStringLiteral("商品库里没有条码 %1，入库会建一个新商品：请核对条码，"
                                            "填好商品名称和零售价")
                           : QStringLiteral("商品库里没有条码 %1：请核对条码，输错了就改正或删掉"
                                            "这一行"))
                          .arg(barcode);
    case Flag::WaitingForLookup:
        // For stock-in the sentence adds that the price is not filled yet either; for a stock take
        // only the name is mentioned.
        return line +
               QStringLiteral("条码 %1 还在查商品库，名称%2还没有填上：可以等查完再提交，"
                              "也可以不等，照现在的样子发送")
                   .arg(barcode, kind == BatchKind::StockIn ? QStringLiteral("和价格") : QString());
    case Flag::NoName:
        return line + QStringLiteral("条码 %1 没有商品名称：请在“商品名称”一栏填上").arg(barcode);
    case Flag::NoRetailPrice:
        return line + QStringLiteral("条码 %1 没有零售价，会按 0 元入库：请在“零售价”一栏填上")
                          .arg(barcode);
    case Flag::ZeroQuantity:
        return line + QStringLiteral("条码 %1 的数量是 0，什么也不会入库：请改好数量或删掉这一行")
                          .arg(barcode);
    case Flag::InOtherSheet:
        // The first two context entries build the OtherCount that otherSheetText words, so the
        // sentence matches the one shown at the scan.
        return line + QStringLiteral("条码 %1 %2。两处的数量要相加，请用“合并盘点单”")
                          .arg(barcode, otherSheetText(
                                            {flagged.context.value(0), flagged.context.value(1)}));
    }
    return {};
}

QString flaggedSummaryText(int count) {
    return QStringLiteral("提交前请看看这 %1 处：回到单据改好后再提交，或者照原样发送").arg(count);
}

QString confirmFlaggedText(int lines) {
    return QStringLiteral("照原样发送，这 %1 行会这样入账。确定照原样发送吗？").arg(lines);
}

// Line numbers in flagged are 1-based rows of lines, since line n reads lines.at(n - 1). Several
// flags on one line give one entry only when they are adjacent in flagged, because last remembers
// only the previous line.
QStringList bookedAsText(BatchKind kind, const QList<SheetLine> &lines,
                         const QList<FlaggedLine> &flagged) {
    QStringList text;
    // 0 matches no 1-based line, so the first flag is never skipped.
    int last = 0;
    for (const FlaggedLine &flag : flagged) {
        if (flag.line == last)
            continue;
        last = flag.line;
        const SheetLine &line = lines.at(flag.line - 1);
        // A name that is blank after trimming is worded as missing; any other name is quoted as
        // written.
        const QString name = line.name.trimmed().isEmpty()
                                 ? QStringLiteral("没有名称")
                                 : QStringLiteral("名称“%1”").arg(line.name);
        // A blank retail price reads as 0, matching the NoRetailPrice warning that such a line
        // books at 0 yuan.
        const QString price =
            line.retailPrice.trimmed().isEmpty() ? QStringLiteral("0") : line.retailPrice;
        // The line number goes in as text, so a single multi-argument pass fills it together with
        // the barcode, quantity and name, and sheet text holding a percent sign is not read as a
        // placeholder.
        text.append(
            kind == BatchKind::StockIn
                ? QStringLiteral("第 %1 行：条码 %2 入库 %3 件，%4，零售价 %5 元")
                      .arg(QString::number(flag.line), line.barcode, line.quantity, name, price)
                : QStringLiteral("第 %1 行：条码 %2 的库存记为 %3")
                      .arg(QString::number(flag.line), line.barcode, line.quantity));
    }
    return text;
}

QString otherSheetText(const OtherCount &other) {
    return QStringLiteral("也在盘点单‘%1’里（%2）：服务只记最后发送的数量")
        .arg(other.title, other.quantity);
}

QString mergeExplainedText() {
    return QStringLiteral("把勾选的盘点单的数量按条码相加，做成一张新的盘点单（同一商品在货架和后仓"
                          "分开盘点时用）。原来的单据留作记录，标为“已合并”，不能再发送。");
}

// Tries 1, 2, 3 … and returns the first title not in taken; e.g. with 第1张 and 第2张 of that day
// taken, it returns 第3张.
QString mergedSheetTitle(const QDate &created, const QSet<QString> &taken) {
    const QString day = created.toString(QStringLiteral("yyyy-MM-dd"));
    for (int number = 1;; ++number) {
        QString title = QStringLiteral("合并的盘点单 %1 第%2张").arg(day).arg(number);
        if (!taken.contains(title))
            return title;
    }
}

QString mergeTooFewText() {
    return QStringLiteral("请至少勾选两张盘点单再合并");
}

QString mergeNotStockTakeText(const SheetInfo &sheet) {
    return QStringLiteral("“%1”不是盘点单：只有盘点单能合并").arg(sheet.title);
}

QString mergeOtherShopText(const SheetInfo &sheet, const QString &shopId) {
    return QStringLiteral("盘点单“%1”是店铺 %2 的，不能和店铺 %3 的盘点单合并")
        .arg(sheet.title, sheet.shopId, shopId);
}

QString mergeAlreadyMergedText(const SheetInfo &sheet) {
    return QStringLiteral("盘点单“%1”已经合并过了，不能再合并").arg(sheet.title);
}

QString mergeSentLineText(const SheetInfo &sheet, int line, const SheetLine &sent) {
    return QStringLiteral("盘点单“%1”第 %2 行（条码 %3）%4：已经发给服务的数量不能再相加。"
                          "只合并还没有发送过的盘点单")
        .arg(sheet.title, QString::number(line), sent.barcode,
             sent.isAcknowledged() ? QStringLiteral("服务已经记下了")
                                   : QStringLiteral("上次发送结果未知，服务可能已经记下"));
}

QString mergeSumTooLongText(const QString &barcode, const QString &sum) {
    return QStringLiteral("条码 %1 的数量相加是 %2，放不进盘点数量一栏：请先改正各单里这个条码的"
                          "数量")
        .arg(barcode, sum);
}

QString mergePendingScansText() {
    return QStringLiteral("勾选的盘点单还有扫码记在旁边，没有补进单据：先打开那张单据，等扫码补进后"
                          "再合并");
}

QString mergedText(int sheets, int lines) {
    return QStringLiteral("已把 %1 张盘点单合并成这一张（%2 行）；原来的单据标为“已合并”，不再发送")
        .arg(sheets)
        .arg(lines);
}

QString mergedSheetText() {
    return QStringLiteral("这张盘点单已经合并到别的盘点单里，只留作记录，不能再发送或修改");
}

QString sheetKindText(BatchKind kind) {
    return kind == BatchKind::StockIn ? QStringLiteral("入库单") : QStringLiteral("盘点单");
}

QString sheetStateText(SheetState state) {
    switch (state) {
    case SheetState::Draft:
        return QStringLiteral("草稿");
    case SheetState::PartlySent:
        return QStringLiteral("部分已发送");
    case SheetState::Sent:
        return QStringLiteral("已发送");
    case SheetState::Merged:
        return QStringLiteral("已合并");
    }
    return {};
}

// Same numbering as mergedSheetTitle, with the sheet kind in front of the day.
QString defaultSheetTitle(BatchKind kind, const QDate &created, const QSet<QString> &taken) {
    const QString day = created.toString(QStringLiteral("yyyy-MM-dd"));
    for (int number = 1;; ++number) {
        QString title = QStringLiteral("%1 %2 第%3张").arg(sheetKindText(kind), day).arg(number);
        if (!taken.contains(title))
            return title;
    }
}

// Replaces characters one for one, so the length is kept. Characters below 0x20 and the nine
// characters backslash, slash, colon, asterisk, question mark, double quote, the two angle
// brackets and the vertical bar become '-', e.g. "A/B:C" becomes "A-B-C"; Chinese text passes
// through.
QString fileNameOf(const QString &title) {
    QString name = title;
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            c = u'-';
    }
    return name;
}

QString sheetHeading(const SheetInfo &sheet) {
    return QStringLiteral("%1：%2（店铺 %3，%4）")
        .arg(sheetKindText(sheet.kind), sheet.title, sheet.shopId, sheetStateText(sheet.state()));
}

QString confirmDeleteText(const SheetInfo &sheet) {
    QString what = QStringLiteral("删除%1“%2”和它的 %3 行？删除后不能恢复。")
                       .arg(sheetKindText(sheet.kind), sheet.title)
                       .arg(sheet.lines);
    // The sentence about lines already booked is added only when the sheet has acknowledged lines.
    if (sheet.acknowledged == 0)
        return what;
    return what + QStringLiteral("已入账的 %1 行不受影响，只是这里不再有它们的记录。")
                      .arg(sheet.acknowledged);
}

QString syncFailedText(const QString &reason) {
    return QStringLiteral("单据没能写到磁盘上（%1）：停电会丢失刚才录入的内容。请检查磁盘空间")
        .arg(reason);
}

// nullopt names the state column; only the quantity heading depends on the kind, and other columns
// take the batch title.
QString columnHeading(BatchKind kind, std::optional<batch::Column> field) {
    if (!field)
        return QStringLiteral("状态");
    switch (*field) {
    case batch::Column::Name:
        return QStringLiteral("商品名称");
    case batch::Column::Quantity:
        return kind == BatchKind::StockTake ? QStringLiteral("盘点数量") : QStringLiteral("数量");
    default:
        return batch::columnTitle(*field);
    }
}

QString editLineCommandText(int line, const QString &heading) {
    return QStringLiteral("修改第 %1 行的%2").arg(line).arg(heading);
}

QString scanCommandText(const QString &barcode) {
    return QStringLiteral("扫描 %1").arg(barcode);
}

QString importCommandText(int lines) {
    return QStringLiteral("导入 %1 行").arg(lines);
}

QString deleteCommandText(qsizetype lines) {
    return QStringLiteral("删除 %1 行").arg(lines);
}

QString noSheetOpenText() {
    return QStringLiteral("没有打开单据");
}

QString noSuchLineText() {
    return QStringLiteral("单据里没有这一行");
}

QString unknownBarcodeText(BatchKind kind) {
    return kind == BatchKind::StockIn
               ? QStringLiteral("商品库里没有这个条码：入库会建新商品，请填好名称和价格")
               : QStringLiteral("商品库里没有这个条码：请核对条码");
}

// Only Unknown and Failed have a sentence; any other lookup gives an empty string.
QString lookupText(const QString &barcode, Lookup lookup) {
    switch (lookup) {
    case Lookup::Unknown:
        return QStringLiteral("条码 %1 不在商品库里：请核对条码，或手工填写名称").arg(barcode);
    case Lookup::Failed:
        return QStringLiteral("条码 %1 查询失败（服务没有明确回答），稍后会自动再查").arg(barcode);
    default:
        return {};
    }
}

// A count of 0 or less means it is not known in this run, so the number is left out; 3 gives the
// "(第 3 次)" form.
QString lookupFailedText(int failures) {
    if (failures <= 0)
        return QStringLiteral("查询失败，会再查");
    return QStringLiteral("查询失败，会再查（第 %1 次）").arg(failures);
}

QString notFoundText(const QString &text) {
    return QStringLiteral("没有条码含“%1”的行").arg(text);
}

QString nothingDeletedText() {
    return QStringLiteral("已确认入库的行不能删除");
}

// Problems with Warning severity count as warnings, and every other severity counts as an error
// row that was left out; e.g. 4 problems, 1 of them a warning, give 1 and 3. Each clause is added
// only when its count is positive.
QString importedText(int added, const QList<batch::Problem> &problems) {
    const auto warnings = std::count_if(problems.cbegin(), problems.cend(), [](const auto &p) {
        return p.severity == batch::Problem::Severity::Warning;
    });
    const auto errors = problems.size() - warnings;
    QString text = QStringLiteral("导入了 %1 行").arg(added);
    if (warnings > 0)
        text += QStringLiteral("，其中 %1 处带[警告]的已导入，请核对").arg(warnings);
    if (errors > 0)
        text += QStringLiteral("；%1 处有错的行没有导入：照下面每行的办法在单据里补上").arg(errors);
    return text;
}

QString exportedText(int lines, const QString &path) {
    return QStringLiteral("已导出 %1 行到 %2").arg(lines).arg(path);
}

// The default QLocale groups the line count, e.g. 1234 as 1,234 in an English locale; pieces and
// cost arrive already formatted, and a stock take shows no cost.
QString totalsText(BatchKind kind, int lines, const QString &pieces, const QString &cost) {
    const QLocale locale;
    if (kind == BatchKind::StockTake)
        return QStringLiteral("共 %1 行，盘点数量合计 %2").arg(locale.toString(lines), pieces);
    return QStringLiteral("共 %1 行，数量合计 %2，进价金额合计 %3")
        .arg(locale.toString(lines), pieces, cost);
}

QString sendingText() {
    return QStringLiteral("正在发送…");
}

QString journalWaitText() {
    return QStringLiteral("veltaro-batch 正在发送（发送日志由它占用）：等它发送完，这张单据会自动"
                          "接着发送；按“停止”不再等");
}

// Returns only the count when there is no estimate (negative) or all lines are done. Otherwise it
// rounds up to whole seconds, and from 60 s on to whole minutes: 1 ms gives 1 s, 59001 ms gives 60
// s and so 1 minute, 61000 ms gives 61 s and so 2 minutes.
QString progressText(int done, int total, qint64 millisecondsLeft) {
    QString count = QStringLiteral("已完成 %1/%2 行").arg(done).arg(total);
    if (millisecondsLeft < 0 || done >= total)
        return count;
    const qint64 seconds = (millisecondsLeft + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1，约剩 %2 秒").arg(count).arg(seconds);
    return QStringLiteral("%1，约剩 %2 分钟").arg(count).arg((seconds + 59) / 60);
}

QString stoppingText() {
    return QStringLiteral("正在停止：等发送中的行回来…");
}

// Counts outcomes in the order of batch::kOutcomes and lists only those above zero; an empty list
// leaves nothing after the colon, and an error follows after a full stop.
QString sentText(const QList<batch::RowResult> &results, const QString &error) {
    QStringList counts;
    for (const batch::Outcome outcome : batch::kOutcomes) {
        const auto count = std::count_if(
            results.cbegin(), results.cend(),
            [outcome](const batch::RowResult &result) { return result.outcome == outcome; });
        if (count > 0)
            counts.append(QStringLiteral("%1 %2").arg(batch::outcomeText(outcome)).arg(count));
    }
    QString text = QStringLiteral("发送结束：%1").arg(counts.join(QStringLiteral("，")));
    if (!error.isEmpty())
        text += QStringLiteral("。") + error;
    return text;
}

// The worst line decides, in a fixed order: any Unknown gives Unknown even when there is an error;
// next, an error or any Refused, Failed or Invalid gives NotBooked; next, NotSent or Waiting gives
// NotAllSent. No results and no error give AllBooked, and one Failed plus one Waiting give
// NotBooked.
SendVerdict sendVerdict(const QList<batch::RowResult> &results, const QString &error) {
    const auto any = [&results](std::initializer_list<batch::Outcome> outcomes) {
        return std::any_of(results.cbegin(), results.cend(), [outcomes](const auto &result) {
            return std::find(outcomes.begin(), outcomes.end(), result.outcome) != outcomes.end();
        });
    };
    using batch::Outcome;
    if (any({Outcome::Unknown}))
        return SendVerdict::Unknown;
    if (!error.isEmpty() || any({Outcome::Refused, Outcome::Failed, Outcome::Invalid}))
        return SendVerdict::NotBooked;
    if (any({Outcome::NotSent, Outcome::Waiting}))
        return SendVerdict::NotAllSent;
    return SendVerdict::AllBooked;
}

QString verdictSign(SendVerdict verdict) {
    switch (verdict) {
    case SendVerdict::AllBooked:
        return QStringLiteral("✔");
    case SendVerdict::NotAllSent:
        return QStringLiteral("…");
    case SendVerdict::NotBooked:
        return QStringLiteral("✘");
    case SendVerdict::Unknown:
        return QStringLiteral("⚠");
    }
    return {};
}

QString verdictAdvice(SendVerdict verdict) {
    switch (verdict) {
    case SendVerdict::AllBooked:
        return {};
    case SendVerdict::NotAllSent:
        return QStringLiteral("还有行没有发送：再按“提交”接着发送");
    case SendVerdict::NotBooked:
        return QStringLiteral("有的行没有入账：看那一行的状态和原因，改好后再按“提交”");
    case SendVerdict::Unknown:
        return QStringLiteral("有的行结果未知，服务可能已经入账：先在店铺里查这些商品的库存，"
                              "再决定是否重发");
    }
    return {};
}

QString closeWhileSendingText() {
    return QStringLiteral("单据正在发送。现在关闭，发送中的行会等回复并记下结果，其余的行不发送，"
                          "下次提交时接着发送。关闭吗？");
}

QString firstStepText() {
    return QStringLiteral("没有打开的单据：先按“新建入库单”（Ctrl+N）或“新建盘点单”，"
                          "再对着条码框扫码");
}

// The question follows the refusal text that was passed in, after a blank line.
QString logInAgainText(const QString &refused) {
    return refused + QStringLiteral("。\n\n现在换成这张单据的店铺重新登录吗？");
}

QString closingWhenSentText() {
    return QStringLiteral("正在等发送中的行回来：结果记下后窗口自动关闭");
}

QString closeWaitedTooLongText() {
    return QStringLiteral("服务还没有回复发送中的行。强制关闭的话，这些行会显示“未知”：服务可能已经"
                          "入账，下次提交前请先在店铺里查一下它们的库存。");
}

QString editKeysText() {
    return QStringLiteral("要修改这一格，请按 F2 或双击；扫码请对准条码框");
}

QString storeBusyText(int kept) {
    return QStringLiteral("单据文件正被别的程序占用，扫码先记在旁边（已记 %1 条），"
                          "文件空出来后自动补进单据，照常扫码即可")
        .arg(kept);
}

QString pendingScansPutText(int put) {
    return QStringLiteral("先记在旁边的 %1 条扫码已补进单据").arg(put);
}

QString caseQuantityText() {
    return QStringLiteral("每次数量要填 1 到 999 的整数（每扫一次加这么多）");
}

} // namespace veltaro::sheets
