/*
 * Parses the command line into Options in two passes. The first pass returns at once for --help,
 * -h or --version, wherever they stand. The second pass collects positionals and applies each
 * option; a value comes either as --opt=value or as the next argument. The positionals then choose
 * the command: template, history, or stock-in/stock-take with one file. Checks across options come
 * last. Each failure is a Result with the message shown to the operator; usageText is the help
 * that main prints.
 */
#include "cli/options.h"

#include "core/fieldrules.h"

#include <algorithm>

namespace veltaro::cli {

namespace {

std::optional<batch::BatchKind> kindNamed(const QString &name) {
    if (name == u"stock-in")
        return batch::BatchKind::StockIn;
    if (name == u"stock-take")
        return batch::BatchKind::StockTake;
    return std::nullopt;
}

// Refuses C0 control characters (below U+0020) and DEL; everything from U+0080 up passes.
bool isPrintableText(const QString &text) {
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7f; });
}

} // namespace

QString usageText() {
    return QStringLiteral(
        "用法：\n"
        "  veltaro-batch stock-in   文件 --shop 店铺ID [选项]    从 CSV 或 .xlsx 文件远程入库\n"
        "  veltaro-batch stock-take 文件 --shop 店铺ID [选项]    从 CSV 或 .xlsx 文件远程盘点\n"
        "  veltaro-batch template stock-in|stock-take          输出带标题行和一行示例的 CSV\n"
        "  veltaro-batch template stock-in|stock-take --xlsx   "
        "同样的 .xlsx 工作簿（用 > 入库模板.xlsx 写进文件）\n"
        "  veltaro-batch history [文件]                        "
        "日志里的批次，或这个文件每一行的状态\n"
        "  veltaro-batch --help | --version\n"
        "\n"
        "选项：\n"
        "  --password-stdin   从标准输入读一行密码（否则在终端输入，不回显）\n"
        "  --dry-run          只检查文件，列出将要发送的内容和所有问题，不登录、不发送\n"
        "  --skip-invalid     跳过无效行，发送其余的行（否则有无效行就什么也不发送）\n"
        "  --resend-unknown   重发之前结果未知的行（先确认服务没有收到它们）\n"
        "  --strict           把警告（如条码校验位不对）当作错误\n"
        "  --summary          最后按条码汇总：名称和已确认的入库数量合计，或最后确认的盘点数量\n"
        "  --continue         文件改过，或同样的入库行已从别处确认：只发送还没确认的行\n"
        "  --new-batch        新的一批货或新的一次盘点：把所有行都发送\n"
        "  --link-sources     同样的入库行已从别处发送过（副本、导出的文件、另一张单）：不发送\n"
        "                     这些行，两边从此互相认得（--continue 已回答文件改过的问题时用）\n"
        "  --send-older-counts 盘点数量比别处之后确认的数量旧，仍要发送（库存改回这个数量）\n"
        "  --jobs N           同时使用 N 个连接发送（1 到 4，默认 1）\n"
        "  --sheet 名称       读 .xlsx 工作簿里这个名称的工作表（默认第一个）\n"
        "  --results 文件     结果文件的位置（默认是输入文件旁边的 CSV；以 .xlsx "
        "结尾时写成工作簿）\n"
        "  --repeated sum     盘点文件里同一条码有多行时，把这些行的盘点数量相加后发送\n"
        "  --repeated each    盘点文件里同一条码有多行时，逐行按顺序发送（最后一行为准）\n"
        "                     （不加此选项时，同一条码有多行的盘点文件不会发送）\n"
        "\n"
        "退出码：0 全部行已确认，1 有被拒、失败或结果未知的行，2 调用或文件有误（什么也没发送），\n"
        "3 登录被拒（什么也没发送），4 连不上服务（什么也没发送），130 被中断。\n");
}

Result<Options> parseArguments(const QStringList &arguments) {
    Options options;
    QStringList positional;
    const auto fail = [](const QString &message) { return Result<Options>::failure(message); };
    // Asking for help is never an error, whatever else the line holds.
    for (const QString &argument : arguments) {
        // A default Options already has command Help, so returning it untouched means help.
        if (argument == u"--help" || argument == u"-h")
            return options;
        if (argument == u"--version") {
            options.command = Options::Command::Version;
            return options;
        }
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        // Anything not starting with "--" is positional, including single-dash words other than
        // -h, which then count as commands or extra arguments.
        if (!argument.startsWith(QStringLiteral("--"))) {
            positional.append(argument);
            continue;
        }
        std::optional<QString> inlineValue;
        // "--jobs=3" becomes argument "--jobs" with inline value "3". "--shop=" gives an empty
        // inline value, which still counts as given; the empty shop ID fails later.
        if (const qsizetype equals = argument.indexOf(u'='); equals > 0) {
            inlineValue = argument.mid(equals + 1);
            argument.truncate(equals);
        }
        // value() takes the next argument by advancing i. It must be called at most once per
        // option, and only for options that take a value; with an inline value it takes nothing.
        const auto value = [&]() -> std::optional<QString> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments.at(++i);
            return std::nullopt;
        };
        const bool takesValue = argument == u"--shop" || argument == u"--jobs" ||
                                argument == u"--results" || argument == u"--repeated" ||
                                argument == u"--sheet";
        // A flag given with a value, such as "--dry-run=yes", is refused rather than having its
        // value ignored.
        if (inlineValue && !takesValue)
            return fail(QStringLiteral("选项 %1 不带值").arg(argument));
        if (argument == u"--password-stdin") {
            options.passwordStdin = true;
        } else if (argument == u"--dry-run") {
            options.dryRun = true;
        } else if (argument == u"--skip-invalid") {
            options.skipInvalid = true;
        } else if (argument == u"--resend-unknown") {
            options.resendUnknown = true;
        } else if (argument == u"--send-older-counts") {
            options.sendOlderCounts = true;
        } else if (argument == u"--link-sources") {
            options.linkSources = true;
        } else if (argument == u"--strict") {
            options.strict = true;
        } else if (argument == u"--summary") {
            options.summary = true;
        } else if (argument == u"--xlsx") {
            options.xlsx = true;
        } else if (argument == u"--continue" || argument == u"--new-batch") {
            const batch::BatchChoice choice = argument == u"--continue"
                                                  ? batch::BatchChoice::Continue
                                                  : batch::BatchChoice::NewBatch;
            // Repeating the same choice is allowed; only the two together fail, in either order.
            if (options.choice != batch::BatchChoice::Ask && options.choice != choice)
                return fail(QStringLiteral("--continue 和 --new-batch 只能用一个"));
            options.choice = choice;
        } else if (takesValue) {
            // A value is missing only at the end of the line. Otherwise the next argument is taken
            // even if it starts with "--": "--shop --dry-run" sets the shop ID to "--dry-run".
            const std::optional<QString> given = value();
            if (!given)
                return fail(QStringLiteral("选项 %1 缺少值").arg(argument));
            if (argument == u"--shop") {
                options.shopId = *given;
            } else if (argument == u"--repeated") {
                if (*given == u"sum")
                    options.repeated = batch::RepeatedCounts::Sum;
                else if (*given == u"each")
                    options.repeated = batch::RepeatedCounts::Each;
                else
                    return fail(QStringLiteral("--repeated 须是 sum 或 each"));
            } else if (argument == u"--results") {
                if (given->isEmpty())
                    return fail(QStringLiteral("--results 的文件名是空的"));
                options.resultsPath = *given;
            } else if (argument == u"--sheet") {
                if (given->isEmpty())
                    return fail(QStringLiteral("--sheet 的工作表名称是空的"));
                options.sheet = *given;
            } else {
                // toInt fails on empty or non-numeric text. In range 1..kMaxJobs: "--jobs 0" and
                // "--jobs 5" both fail.
                bool number = false;
                options.jobs = given->toInt(&number);
                if (!number || options.jobs < 1 || options.jobs > kMaxJobs)
                    return fail(QStringLiteral("--jobs 须是 1 到 %1 的整数").arg(kMaxJobs));
            }
        } else {
            return fail(QStringLiteral("未知的选项 %1").arg(argument));
        }
    }

    // --link-sources clashes only with an explicit --new-batch; with --continue or no choice it
    // stands.
    if (options.linkSources && options.choice == batch::BatchChoice::NewBatch)
        return fail(QStringLiteral("--link-sources 和 --new-batch 只能用一个"));
    if (positional.isEmpty())
        return fail(QStringLiteral("缺少命令：stock-in、stock-take、template 或 history"));
    // template needs exactly its kind, e.g. "template stock-in". Options such as --shop or
    // --dry-run were parsed but are not checked on this path.
    if (positional.first() == u"template") {
        const std::optional<batch::BatchKind> kind =
            positional.size() == 2 ? kindNamed(positional.at(1)) : std::nullopt;
        if (!kind)
            return fail(QStringLiteral("用法：veltaro-batch template stock-in|stock-take"));
        options.command = Options::Command::Template;
        options.kind = *kind;
        return options;
    }
    // --xlsx is checked only after template has returned, so here it fails for every other
    // command.
    if (options.xlsx)
        return fail(QStringLiteral("--xlsx 只用于 template：结果写成工作簿用 --results 文件.xlsx"));
    // history takes at most one file. positional.value(1) is an empty string when none is given,
    // which showHistory treats as no file.
    if (positional.first() == u"history") {
        if (positional.size() > 2)
            return fail(QStringLiteral("用法：veltaro-batch history [文件]"));
        options.command = Options::Command::History;
        options.file = positional.value(1);
        return options;
    }
    const std::optional<batch::BatchKind> kind = kindNamed(positional.first());
    if (!kind)
        return fail(QStringLiteral("未知的命令 %1").arg(positional.first()));
    // Exactly a command and one file: "stock-in a.csv b.csv" fails naming b.csv.
    if (positional.size() != 2)
        return fail(positional.size() < 2 ? QStringLiteral("缺少文件名")
                                          : QStringLiteral("多余的参数 %1").arg(positional.at(2)));
    options.command = Options::Command::Send;
    options.kind = *kind;
    options.file = positional.at(1);
    // The same shop IDs the window's field takes.
    if (options.shopId.isEmpty())
        return fail(QStringLiteral("缺少 --shop 店铺ID"));
    // size() counts UTF-16 units, so a character outside the Basic Multilingual Plane counts two
    // towards kShopIdLimit.
    if (options.shopId.size() > kShopIdLimit || !isPrintableText(options.shopId))
        return fail(QStringLiteral("店铺ID 最多 %1 个字符，不能含控制字符").arg(kShopIdLimit));
    return options;
}

} // namespace veltaro::cli
