#include "cli/batchcommand.h"

#include "batch/batchfile.h"
#include "batch/batchrun.h"
#include "batch/quantitysum.h"
#include "batch/servicelogin.h"
#include "batch/words.h"
#include "cli/checkedtable.h"
#include "cli/interruptwatcher.h"
#include "cli/progress.h"
#include "cli/resultsfile.h"
#include "cli/terminaltext.h"
#include "core/fieldrules.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>

namespace veltaro::cli {

using namespace veltaro::batch;

namespace {

// A problem's words with the file's text in them, as the terminal may be given them.
QString shownProblem(const Problem &problem) {
    return terminalText(problemText(problem));
}

// The command line's side of a run: what it prints, asks and exits with. The run itself is the
// batch engine's.
class Command {
public:
    Command(const Options &options, const Service &service, Console &console)
        : m_options(options)
        , m_console(console)
        , m_run(service, {options.kind, options.shopId, options.strict, options.resendUnknown,
                          options.jobs, options.repeated, options.choice, false,
                          options.sendOlderCounts, options.linkSources})
        , m_service(service) {}

    int run();

private:
    bool check();
    std::optional<QString> readPassword();
    // The password asked for and the shop logged in; the exit code where it is not.
    std::optional<int> logIn();
    void send();
    int report();
    Result<QString> writeResultsFile();
    void listRowsNotThrough(const QString &resultsPath);
    void printSummaryByBarcode();
    int dryRunEnd();
    void printAcknowledgedElsewhere();

    const Options &m_options;
    Console &m_console;
    BatchRun m_run;
    const Service &m_service;
    bool m_interrupted = false;
    QString m_resultsPath;
    QDateTime m_startedAt;
};

// The rows that did not go through, each with its line, barcode and reason, so that nobody has to
// open the results file to learn of them; a long list stops after a screenful.
void Command::listRowsNotThrough(const QString &resultsPath) {
    constexpr int kScreenful = 20;
    QList<RowResult> rows;
    for (const RowResult &result : m_run.results()) {
        if (result.outcome != Outcome::Acknowledged &&
            result.outcome != Outcome::AcknowledgedBefore)
            rows.append(result);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RowResult &a, const RowResult &b) { return a.line < b.line; });
    QTextStream &out = m_console.out;
    for (qsizetype i = 0; i < std::min<qsizetype>(rows.size(), kScreenful); ++i) {
        const RowResult &row = rows.at(i);
        out << QStringLiteral("第 %1 行 条码 %2 %3：%4")
                   .arg(QString::number(row.line), terminalText(row.barcode),
                        outcomeText(row.outcome),
                        terminalText(rowDetailText(row.outcome, row.detail, Teller::CommandLine)))
            << Qt::endl;
    }
    if (rows.size() > kScreenful)
        out << QStringLiteral("……还有 %1 行没有列出，见结果文件 %2")
                   .arg(rows.size() - kScreenful)
                   .arg(resultsPath)
            << Qt::endl;
}

QString linesText(const QList<int> &lines) {
    QStringList texts;
    for (const int line : lines)
        texts.append(QString::number(line));
    return texts.join(QStringLiteral("、"));
}

// Every row is checked before anything is sent. A dry run prints the table as the rows are read
// and keeps none of them; a real run lists the problems as they are found.
bool Command::check() {
    BatchFile file(m_options.kind);
    file.setSheet(m_options.sheet);
    QTextStream &err = m_console.err;
    if (!file.open(m_options.file)) {
        err << shownProblem(file.problem()) << Qt::endl;
        return false;
    }
    if (!file.columns().ignored().isEmpty())
        err << QStringLiteral("忽略的列：%1")
                   .arg(terminalText(file.columns().ignored().join(QStringLiteral("、"))))
            << Qt::endl;
    const bool dryRun = m_options.dryRun;
    // A dry run shows each row as a real run would find it in the journal; with no journal, every
    // valid row would go, and nothing needs keeping.
    const bool journalKept = dryRun && QFileInfo::exists(m_service.journalPath);
    CheckedTable table(m_options.kind, file.columns(), dryRun ? m_console.out : err,
                       {dryRun, journalKept, m_console.outColumns});
    if (dryRun)
        table.printHeader(file);
    QObject::connect(&m_run, &BatchRun::rowChecked, &m_run,
                     [&table](const CheckedRow &row, bool valid) { table.printRow(row, valid); });
    if (!m_run.check(file, !dryRun || journalKept)) {
        err << shownProblem(m_run.problem()) << Qt::endl;
        return false;
    }
    if (journalKept && !m_run.preview()) {
        err << m_run.errorString() << Qt::endl;
        return false;
    }
    if (dryRun) {
        table.printKeptRows(m_run.results());
        table.printSummary(m_run.rowCount(), m_run.invalidCount(), m_run.results());
    }
    if (m_run.rowCount() == 0) {
        err << shownProblem(Problem(Problem::Kind::NoRows)) << Qt::endl;
        return false;
    }
    for (const Problem &problem : m_run.crossRowProblems())
        err << shownProblem(problem) << Qt::endl;
    for (const MergedCount &merged : m_run.mergedCounts())
        err << QStringLiteral("条码 %1：第 %2 行的盘点数量相加为 %3，作为一行发送")
                   .arg(terminalText(merged.barcode), linesText(merged.lines), merged.quantity)
            << Qt::endl;
    if (m_run.hasCrossRowErrors())
        return false;
    if (m_run.invalidCount() > 0 && !m_options.skipInvalid) {
        if (!dryRun)
            err << QStringLiteral("有 %1 行无效，什么也没有发送。改正后再运行，或用 "
                                  "--skip-invalid 跳过无效行。")
                       .arg(m_run.invalidCount())
                << Qt::endl;
        return false;
    }
    return true;
}

std::optional<QString> Command::readPassword() {
    Result<QString> password = m_console.readPassword(m_options.passwordStdin);
    if (!password) {
        m_console.err << password.error() << Qt::endl;
        return std::nullopt;
    }
    // No password the window's field takes is longer.
    if (password->size() > kPasswordLimit) {
        m_console.err << QStringLiteral("密码超过 %1 个字符").arg(kPasswordLimit) << Qt::endl;
        return std::nullopt;
    }
    return *password;
}

std::optional<int> Command::logIn() {
    const std::optional<QString> password = readPassword();
    if (!password)
        return kExitBadInvocation;
    ServiceLogin login(m_service);
    QEventLoop loop;
    LoginOutcome outcome = LoginOutcome::Unreachable;
    QObject::connect(&login, &ServiceLogin::finished, &loop, [&](LoginOutcome result) {
        outcome = result;
        loop.quit();
    });
    login.start(m_options.shopId, *password);
    loop.exec();
    if (outcome == LoginOutcome::Accepted)
        return std::nullopt;
    m_console.err << loginFailureText(outcome) << Qt::endl;
    return outcome == LoginOutcome::Unreachable ? kExitServiceUnreachable : kExitLoginRefused;
}

void Command::send() {
    Progress progress(m_console.err, m_console.errIsTerminal, int(m_run.rowsToSend()));
    InterruptWatcher interrupts;
    QEventLoop loop;
    QObject::connect(&m_run, &BatchRun::rowFinished, &loop, [&](const RowResult &result) {
        progress.rowDone();
        if (m_console.rowReported)
            m_console.rowReported(result);
    });
    QObject::connect(&m_run, &BatchRun::finished, &loop, &QEventLoop::quit);
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &loop, [&] {
        m_interrupted = true;
        m_console.err << Qt::endl << QStringLiteral("已中断：等发送中的行结束后停止") << Qt::endl;
        m_run.stop();
    });
    m_run.send();
    loop.exec();
    progress.finish();
    if (!m_run.errorString().isEmpty())
        m_console.err << m_run.errorString() << Qt::endl;
}

// Where --results says, or beside the input under a name taken only now: another run may have
// started in the same second while this one waited for its password.
Result<QString> Command::writeResultsFile() {
    if (m_options.resultsPath.isEmpty())
        return writeResultsBeside(m_options.file, m_startedAt, m_options.kind, m_run.results());
    if (const Result<> written = writeResults(m_resultsPath, m_options.kind, m_run.results());
        !written)
        return Result<QString>::failure(written.error());
    return m_resultsPath;
}

int Command::report() {
    const QList<RowResult> &results = m_run.results();
    QHash<Outcome, int> counts;
    for (const RowResult &result : results)
        ++counts[result.outcome];
    QTextStream &out = m_console.out;
    out << QStringLiteral("结果\t行数") << Qt::endl;
    for (const Outcome outcome : kOutcomes)
        out << outcomeText(outcome) << u'\t' << counts.value(outcome) << Qt::endl;
    out << QStringLiteral("合计\t%1").arg(results.size()) << Qt::endl;

    if (m_options.summary)
        printSummaryByBarcode();
    const Result<QString> written = writeResultsFile();
    listRowsNotThrough(written ? *written : m_resultsPath);
    if (written)
        out << QStringLiteral("结果文件：%1").arg(*written) << Qt::endl;
    else
        m_console.err << QStringLiteral("无法写结果文件 %1：%2").arg(m_resultsPath, written.error())
                      << Qt::endl;

    if (m_interrupted) {
        m_console.err << QStringLiteral("已中断：再运行同一条命令，就会接着发送未发送的行")
                      << Qt::endl;
        return kExitInterrupted;
    }
    const int acknowledged =
        counts.value(Outcome::Acknowledged) + counts.value(Outcome::AcknowledgedBefore);
    return acknowledged == results.size() ? kExitAllAcknowledged : kExitSomeNotAcknowledged;
}

// Per barcode, in the order of its first line: what the shop's stock got from this file, now or
// in earlier runs: a stock-in's quantities added up, a stock-take's last acknowledged count.
void Command::printSummaryByBarcode() {
    QList<RowResult> rows = m_run.results();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RowResult &a, const RowResult &b) { return a.line < b.line; });
    const bool stockIn = m_options.kind == BatchKind::StockIn;
    QStringList order;
    QHash<QString, std::pair<QString, QString>> byBarcode; // name, quantity
    for (const RowResult &row : std::as_const(rows)) {
        if (row.outcome != Outcome::Acknowledged && row.outcome != Outcome::AcknowledgedBefore)
            continue;
        if (!byBarcode.contains(row.barcode))
            order.append(row.barcode);
        auto &[name, quantity] = byBarcode[row.barcode];
        if (!row.name.isEmpty())
            name = row.name;
        quantity = stockIn ? addQuantities(quantity, row.quantity) : row.quantity;
    }
    QTextStream &out = m_console.out;
    out << (stockIn ? QStringLiteral("条码\t名称\t已确认的入库数量合计")
                    : QStringLiteral("条码\t最后确认的盘点数量"))
        << Qt::endl;
    for (const QString &barcode : std::as_const(order)) {
        const auto &[name, quantity] = byBarcode.value(barcode);
        const QStringList cells =
            stockIn ? QStringList{barcode, name, quantity} : QStringList{barcode, quantity};
        QStringList shown;
        for (const QString &cell : cells)
            shown.append(terminalText(cell));
        out << shown.join(u'\t') << Qt::endl;
    }
}

void Command::printAcknowledgedElsewhere() {
    for (const Problem &problem : m_run.olderCounts())
        m_console.err << problemText(problem) << Qt::endl;
    for (const ElsewhereMatch &match : m_run.acknowledgedElsewhere())
        m_console.err << acknowledgedElsewhereSummary(match.source, match.title, match.rows,
                                                      int(match.unknownLines.size()),
                                                      match.lastAcknowledgedAt)
                      << Qt::endl;
}

// Where a real run would stop for the batch's identity, the dry run says so too.
int Command::dryRunEnd() {
    for (const Problem &problem : m_run.editedRows())
        m_console.err << shownProblem(problem) << Qt::endl;
    printAcknowledgedElsewhere();
    if (!m_run.identityStop())
        return kExitAllAcknowledged;
    m_console.err << QStringLiteral("实际发送时会在这里停下：")
                  << shownProblem(*m_run.identityStop()) << Qt::endl;
    return kExitBadInvocation;
}

int Command::run() {
    if (!check())
        return kExitBadInvocation;
    if (m_options.dryRun)
        return dryRunEnd();
    m_startedAt = m_console.now();
    m_resultsPath = m_options.resultsPath.isEmpty()
                        ? defaultResultsPath(m_options.file, m_startedAt)
                        : m_options.resultsPath;
    // Empty for a results file not there yet, which cannot be the input.
    if (QFileInfo(m_resultsPath).canonicalFilePath() ==
        QFileInfo(m_options.file).canonicalFilePath()) {
        m_console.err << QStringLiteral("结果文件不能是输入文件本身") << Qt::endl;
        return kExitBadInvocation;
    }
    // Found now, not after the rows went out with no record of their outcomes.
    if (const Result<> writable = checkWritable(m_resultsPath); !writable) {
        m_console.err << QStringLiteral("无法写结果文件 %1：%2。用 --results 把结果写到别处，"
                                        "例如 --results ~/结果.csv")
                             .arg(m_resultsPath, writable.error())
                      << Qt::endl;
        return kExitBadInvocation;
    }
    // Read-only first: a batch that stops asks for no password and keeps no other run waiting.
    if (!m_run.previewBeforeSending()) {
        m_console.err << m_run.errorString() << Qt::endl;
        return kExitBadInvocation;
    }
    for (const Problem &problem : m_run.editedRows())
        m_console.err << shownProblem(problem) << Qt::endl;
    if (m_run.identityStop()) {
        m_console.err << shownProblem(*m_run.identityStop()) << Qt::endl;
        return kExitBadInvocation;
    }
    if (!m_run.completelyAcknowledgedAt().isEmpty())
        m_console.err << completelyAcknowledgedText(m_run.completelyAcknowledgedAt()) << Qt::endl;
    printAcknowledgedElsewhere();
    if (m_run.acknowledgedBefore() > 0)
        m_console.err
            << QStringLiteral("%1 行在之前的运行中已确认，不再发送").arg(m_run.acknowledgedBefore())
            << Qt::endl;
    if (m_run.rowsToSend() > 0) {
        if (const std::optional<int> refused = logIn())
            return *refused;
        // Locked only now, and planned again: another run may have sent while the operator typed.
        if (!m_run.plan()) {
            m_console.err << m_run.errorString() << Qt::endl;
            return kExitBadInvocation;
        }
        if (m_run.identityStop()) {
            m_console.err << shownProblem(*m_run.identityStop()) << Qt::endl;
            return kExitBadInvocation;
        }
        if (m_run.rowsToSend() > 0)
            send();
    }
    return report();
}

} // namespace

int runBatch(const Options &options, const Service &service, Console &console) {
    Command command(options, service, console);
    return command.run();
}

} // namespace veltaro::cli
