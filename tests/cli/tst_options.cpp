/*
 * Table-driven test of parseArguments: each row gives a command line split on spaces and the
 * one-line text it must produce. summary reduces a parsed Options, or its error, to that text, so
 * parse only compares strings. The rows cover each command, both option spellings (--x v and
 * --x=v), options in any order, and each rejection message.
 */
#include "cli/options.h"

#include <QTest>

using namespace veltaro::cli;

namespace {

// The options that matter, as one text; or "error: message".
QString summary(const QStringList &arguments) {
    // On failure the Result carries only the error text, which becomes the whole summary, so an
    // error row checks the exact message.
    const veltaro::Result<Options> options = parseArguments(arguments);
    if (!options)
        return QStringLiteral("error: ") + options.error();
    switch (options->command) {
    case Options::Command::Help:
        return QStringLiteral("help");
    case Options::Command::Version:
        return QStringLiteral("version");
    case Options::Command::Template:
        // Kind is printed as its enum number (stock-in 0, stock-take 1 in the rows below), and the
        // xlsx suffix appears only when that option is set.
        return QStringLiteral("template %1%2")
            .arg(int(options->kind))
            .arg(options->xlsx ? QStringLiteral(" xlsx") : QString());
    case Options::Command::History:
        // trimmed drops the trailing space when no file is given, so a bare history command yields
        // just history.
        return QStringLiteral("history %1").arg(options->file).trimmed();
    case Options::Command::Send:
        // Only Send reaches the longer summary below; every other command has already returned.
        break;
    }
    // Only where they differ from the defaults, so that the rows above them stay short.
    QString more;
    if (options->repeated != veltaro::batch::RepeatedCounts::Refuse)
        more += QStringLiteral(" repeated=%1").arg(int(options->repeated));
    if (options->choice != veltaro::batch::BatchChoice::Ask)
        more += QStringLiteral(" choice=%1").arg(int(options->choice));
    if (!options->sheet.isEmpty())
        more += QStringLiteral(" sheet=%1").arg(options->sheet);
    // Each chained arg fills the lowest remaining placeholder: kind takes %1, the two-string arg
    // takes %2 and %3, and the five flags take %6 to %10 as digits in the order password-stdin,
    // dry-run, skip-invalid, resend-unknown, strict. For example, stock-in a.csv --shop 100001
    // gives send 0 a.csv shop=100001 jobs=1 results= flags=00000.
    return QStringLiteral("send %1 %2 shop=%3 jobs=%4 results=%5 flags=%6%7%8%9%10")
               .arg(int(options->kind))
               .arg(options->file, options->shopId)
               .arg(options->jobs)
               .arg(options->resultsPath)
               .arg(int(options->passwordStdin))
               .arg(int(options->dryRun))
               .arg(int(options->skipInvalid))
               .arg(int(options->resendUnknown))
               .arg(int(options->strict)) +
           more;
}

} // namespace

// QtTest runs parse once for each row added by parse_data, pairing the two by the _data suffix.
class TestOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
};

void TestOptions::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    // Splitting on single spaces with SkipEmptyParts turns an empty string into an empty list,
    // which the no-command row relies on; no argument in these rows can contain a space.
    const auto args = [](const char *text) {
        return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
    };
    // Options left unset show their defaults: one job, an empty results path and every flag off.
    QTest::newRow("stock-in") << args("stock-in a.csv --shop 100001")
                              << "send 0 a.csv shop=100001 jobs=1 results= flags=00000";
    QTest::newRow("every option, any order")
        << args("--jobs 4 stock-take --strict b.csv --shop=12 --password-stdin --dry-run "
                "--skip-invalid --resend-unknown --results=r.csv")
        << "send 1 b.csv shop=12 jobs=4 results=r.csv flags=11111";
    QTest::newRow("template") << args("template stock-take") << "template 1";
    QTest::newRow("template as a workbook")
        << args("template stock-in --xlsx") << "template 0 xlsx";
    // --help is reported even beside an unknown option, so it must be recognised before other
    // options are rejected.
    QTest::newRow("help wins") << args("stock-in --bogus --help") << "help";
    QTest::newRow("version") << args("--version") << "version";

    QTest::newRow("repeated counts summed") << args("stock-take a.csv --shop 1 --repeated=sum")
                                            << "send 1 a.csv shop=1 jobs=1 results= flags=00000 "
                                               "repeated=1";
    QTest::newRow("repeated counts each") << args("stock-take a.csv --shop 1 --repeated each")
                                          << "send 1 a.csv shop=1 jobs=1 results= flags=00000 "
                                             "repeated=2";
    QTest::newRow("repeated counts other")
        << args("stock-take a.csv --shop 1 --repeated=max") << "error: --repeated 须是 sum 或 each";
    QTest::newRow("sheet of a workbook") << args("stock-in a.xlsx --shop 1 --sheet=送货单")
                                         << "send 0 a.xlsx shop=1 jobs=1 results= flags=00000 "
                                            "sheet=送货单";
    QTest::newRow("sheet without a name")
        << args("stock-in a.xlsx --shop 1 --sheet=") << "error: --sheet 的工作表名称是空的";
    QTest::newRow("continue") << args("stock-in a.csv --shop 1 --continue")
                              << "send 0 a.csv shop=1 jobs=1 results= flags=00000 choice=1";
    // Giving --new-batch twice is accepted; only combining it with --continue is an error.
    QTest::newRow("new batch") << args("stock-in a.csv --shop 1 --new-batch --new-batch")
                               << "send 0 a.csv shop=1 jobs=1 results= flags=00000 choice=2";
    QTest::newRow("continue and new batch")
        << args("stock-in a.csv --shop 1 --continue --new-batch")
        << "error: --continue 和 --new-batch 只能用一个";
    QTest::newRow("history") << args("history") << "history";
    QTest::newRow("history of a file") << args("history a.csv") << "history a.csv";
    QTest::newRow("no command") << args("")
                                << "error: 缺少命令：stock-in、stock-take、template 或 history";
    QTest::newRow("unknown command")
        << args("stock-out a.csv --shop 1") << "error: 未知的命令 stock-out";
    QTest::newRow("no file") << args("stock-in --shop 1") << "error: 缺少文件名";
    QTest::newRow("two files") << args("stock-in a b --shop 1") << "error: 多余的参数 b";
    QTest::newRow("no shop") << args("stock-in a.csv") << "error: 缺少 --shop 店铺ID";
    // Seven characters exceed the six-character limit that the message states.
    QTest::newRow("shop longer than the window's field")
        << args("stock-in a.csv --shop 1234567") << "error: 店铺ID 最多 6 个字符，不能含控制字符";
    QTest::newRow("jobs out of range")
        << args("stock-in a.csv --shop 1 --jobs 5") << "error: --jobs 须是 1 到 4 的整数";
    QTest::newRow("jobs not a number")
        << args("stock-in a.csv --shop 1 --jobs=x") << "error: --jobs 须是 1 到 4 的整数";
    QTest::newRow("value missing") << args("stock-in a.csv --shop") << "error: 选项 --shop 缺少值";
    QTest::newRow("flag with a value")
        << args("stock-in a.csv --shop 1 --strict=yes") << "error: 选项 --strict 不带值";
    // A password is never taken from the command line.
    QTest::newRow("no password option")
        << args("stock-in a.csv --shop 1 --password secret") << "error: 未知的选项 --password";
    QTest::newRow("workbook option while sending")
        << args("stock-in a.csv --shop 1 --xlsx")
        << "error: --xlsx 只用于 template：结果写成工作簿用 --results 文件.xlsx";
    QTest::newRow("template without kind") << args("template")
                                           << "error: 用法：veltaro-batch template "
                                              "stock-in|stock-take";
}

// The whole summary is compared, so a failing row prints both the produced and the expected text
// in full.
void TestOptions::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(summary(arguments), expected);
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
