#include "cli/batchcommand.h"

#include "batch/batchfile.h"
#include "batch/batchsender.h"
#include "batch/journal.h"
#include "batch/sendplan.h"
#include "cli/interruptwatcher.h"
#include "cli/progress.h"
#include "cli/resultsfile.h"
#include "core/endpoints.h"
#include "core/fieldrules.h"
#include "core/messages.h"
#include "net/httpsclient.h"
#include "net/postjson.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace veltaro::cli {

using namespace veltaro::batch;

namespace {

QString problemText(const RowProblem &problem) {
    const bool warning = problem.severity == RowProblem::Severity::Warning;
    return QStringLiteral("第 %1 行：%2%3")
        .arg(problem.line)
        .arg(warning ? QStringLiteral("[警告] ") : QString())
        .arg(problem.message);
}

// A cell as one line of the table.
QString cellText(QString text) {
    return text.replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\t', QStringLiteral("\\t"));
}

QString tableHeader(BatchKind kind) {
    return kind == BatchKind::StockIn
               ? QStringLiteral("行号\t条码\t名称\t货号\t规格\t进价\t零售价\t会员价\t数量\t检查")
               : QStringLiteral("行号\t条码\t数量\t检查");
}

QString tableRow(BatchKind kind, const CheckedRow &row, bool valid) {
    const GoodsAddInput &goods = row.goods;
    QStringList cells{QString::number(row.line), goods.barcode};
    if (kind == BatchKind::StockIn)
        cells << goods.name << goods.goodsNo << goods.size << PriceText(goods.costPrice)
              << PriceText(goods.price) << PriceText(goods.memberPrice);
    cells << goods.quantity;
    for (QString &cell : cells)
        cell = cellText(cell);
    cells << (valid ? QStringLiteral("将发送") : QStringLiteral("无效"));
    return cells.join(u'\t');
}

QString separatorName(QChar separator) {
    if (separator == u'\t')
        return QStringLiteral("制表符");
    return QStringLiteral("“%1”").arg(separator);
}

class BatchRun {
public:
    BatchRun(const Options &options, const Service &service, Console &console)
        : m_options(options)
        , m_service(service)
        , m_console(console)
        , m_url(endpointUrl(service.baseUrl, options.kind == BatchKind::StockIn
                                                 ? Endpoint::GoodsAdd
                                                 : Endpoint::StockTake)) {}

    int run();

private:
    bool readFile();
    int dryRun();
    std::optional<QString> readPassword();
    bool logIn(const QString &password);
    void send(const QList<OutgoingRow> &rows);
    int report();
    QString resultsPath() const {
        return m_options.resultsPath.isEmpty() ? defaultResultsPath(m_options.file)
                                               : m_options.resultsPath;
    }

    const Options &m_options;
    const Service &m_service;
    Console &m_console;
    QString m_url;

    std::unique_ptr<Journal> m_journal;
    QList<PreparedRow> m_rows;
    QList<RowResult> m_results;
    int m_invalid = 0;
    int m_acknowledgedBefore = 0;
    bool m_interrupted = false;
};

// Every row is checked before anything is sent; in a dry run the table is printed as the rows
// are read, so that a file of any size needs no more memory than one row.
bool BatchRun::readFile() {
    BatchFile file(m_options.kind);
    QTextStream &err = m_console.err;
    if (!file.open(m_options.file)) {
        err << file.errorText() << Qt::endl;
        return false;
    }
    if (!file.columns().ignored().isEmpty())
        err << QStringLiteral("忽略的列：%1")
                   .arg(file.columns().ignored().join(QStringLiteral("、")))
            << Qt::endl;
    QTextStream &table = m_options.dryRun ? m_console.out : err;
    if (m_options.dryRun) {
        table << QStringLiteral("编码 %1，分隔符 %2")
                     .arg(file.encoding() == TextEncoding::Utf8 ? QStringLiteral("UTF-8")
                                                                : QStringLiteral("GB18030"),
                          separatorName(file.separator()))
              << Qt::endl
              << tableHeader(m_options.kind) << Qt::endl;
    }
    int total = 0;
    CheckedRow row;
    while (true) {
        const BatchFile::Status status = file.next(&row);
        if (status == BatchFile::Status::End)
            break;
        if (status == BatchFile::Status::Error) {
            err << file.errorText() << Qt::endl;
            return false;
        }
        ++total;
        const bool valid = row.isValid(m_options.strict);
        if (m_options.dryRun)
            table << tableRow(m_options.kind, row, valid) << Qt::endl;
        for (const RowProblem &problem : row.problems)
            table << (m_options.dryRun ? QStringLiteral("  ") : QString()) << problemText(problem)
                  << Qt::endl;
        if (!valid) {
            ++m_invalid;
            if (!m_options.dryRun) {
                QStringList messages;
                for (const RowProblem &problem : row.problems)
                    messages.append(problem.message);
                m_results.append({row.line, row.goods.barcode, Outcome::Invalid,
                                  messages.join(QStringLiteral("；"))});
            }
        } else if (!m_options.dryRun) {
            m_rows.append({row.line, row.goods.barcode,
                           requestBody(m_options.kind, m_options.shopId, row.goods)});
        }
    }
    if (m_options.dryRun)
        m_console.out << QStringLiteral("共 %1 行：%2 行将发送，%3 行无效。")
                             .arg(total)
                             .arg(total - m_invalid)
                             .arg(m_invalid)
                      << Qt::endl;
    if (total == 0) {
        err << QStringLiteral("文件里除了标题行没有别的行") << Qt::endl;
        return false;
    }
    if (m_invalid > 0 && !m_options.skipInvalid) {
        if (!m_options.dryRun)
            err << QStringLiteral("有 %1 行无效，什么也没有发送。改正后再运行，或用 "
                                  "--skip-invalid 跳过无效行。")
                       .arg(m_invalid)
                << Qt::endl;
        return false;
    }
    return true;
}

std::optional<QString> BatchRun::readPassword() {
    QString error;
    std::optional<QString> password = m_console.readPassword(m_options.passwordStdin, &error);
    // No password the window's field takes is longer.
    if (password && password->size() > kPasswordLimit) {
        password.reset();
        error = QStringLiteral("密码超过 %1 个字符").arg(kPasswordLimit);
    }
    if (!password)
        m_console.err << error << Qt::endl;
    return password;
}

bool BatchRun::logIn(const QString &password) {
    HttpsClient client(m_service.idleTimeout);
    client.addCaCertificates(m_service.extraCaCertificates);
    QString reply;
    PostJson(client, endpointUrl(m_service.baseUrl, Endpoint::ShopLogin),
             BuildLoginRequest(m_options.shopId, password), reply);
    if (IsSuccessReply(reply))
        return true;
    m_console.err << (reply.isEmpty() ? QStringLiteral("登录失败：服务没有回复")
                                      : QStringLiteral("登录失败：店铺ID或密码不对"))
                  << Qt::endl;
    return false;
}

void BatchRun::send(const QList<OutgoingRow> &rows) {
    Journal &journal = *m_journal;
    BatchSender sender(journal, m_url, m_options.jobs, m_service.extraCaCertificates,
                       m_service.idleTimeout);
    Progress progress(m_console.err, m_console.errIsTerminal, int(rows.size()));
    InterruptWatcher interrupts;
    QEventLoop loop;
    QSet<int> reported;
    QObject::connect(&sender, &BatchSender::rowFinished, &loop, [&](const RowResult &result) {
        m_results.append(result);
        reported.insert(result.line);
        progress.rowDone();
        if (m_console.rowReported)
            m_console.rowReported(result);
    });
    QObject::connect(&sender, &BatchSender::finished, &loop, &QEventLoop::quit);
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &loop, [&] {
        m_interrupted = true;
        m_console.err << Qt::endl << QStringLiteral("已中断：等发送中的行结束后停止") << Qt::endl;
        sender.stop();
    });
    sender.start(rows);
    loop.exec();
    progress.finish();
    if (!sender.journalError().isEmpty())
        m_console.err << sender.journalError() << Qt::endl;
    for (const OutgoingRow &outgoing : rows) {
        if (!reported.contains(outgoing.row.line))
            m_results.append({outgoing.row.line, outgoing.row.barcode, Outcome::Skipped,
                              QStringLiteral("已中断，未发送")});
    }
}

int BatchRun::report() {
    QHash<Outcome, int> counts;
    for (const RowResult &result : m_results)
        ++counts[result.outcome];
    QTextStream &out = m_console.out;
    out << QStringLiteral("结果\t行数") << Qt::endl;
    for (const Outcome outcome : {Outcome::Acknowledged, Outcome::Refused, Outcome::Failed,
                                  Outcome::Unknown, Outcome::Skipped, Outcome::Invalid})
        out << outcomeText(outcome) << u'\t' << counts.value(outcome) << Qt::endl;
    out << QStringLiteral("合计\t%1").arg(m_results.size()) << Qt::endl;
    if (m_acknowledgedBefore > 0)
        out << QStringLiteral("（跳过的行中 %1 行在之前的运行中已确认）").arg(m_acknowledgedBefore)
            << Qt::endl;

    const QString path = resultsPath();
    QString error;
    if (writeResults(path, m_results, &error))
        out << QStringLiteral("结果文件：%1").arg(path) << Qt::endl;
    else
        m_console.err << QStringLiteral("无法写结果文件 %1：%2").arg(path, error) << Qt::endl;

    if (m_interrupted)
        return kExitInterrupted;
    const int acknowledged = counts.value(Outcome::Acknowledged) + m_acknowledgedBefore;
    return acknowledged == m_results.size() ? kExitAllAcknowledged : kExitSomeNotAcknowledged;
}

int BatchRun::run() {
    if (!readFile())
        return kExitBadInvocation;
    if (m_options.dryRun)
        return kExitAllAcknowledged;
    // Empty for a results file not there yet, which cannot be the input.
    if (QFileInfo(resultsPath()).canonicalFilePath() ==
        QFileInfo(m_options.file).canonicalFilePath()) {
        m_console.err << QStringLiteral("结果文件不能是输入文件本身") << Qt::endl;
        return kExitBadInvocation;
    }

    m_journal = std::make_unique<Journal>();
    if (!m_journal->open(m_service.journalPath) || !m_journal->selectBatch(m_options.file, m_url)) {
        m_console.err << m_journal->errorString() << Qt::endl;
        return kExitBadInvocation;
    }
    SendPlan plan;
    if (!planRows(*m_journal, m_rows, m_options.resendUnknown, &plan)) {
        m_console.err << m_journal->errorString() << Qt::endl;
        return kExitBadInvocation;
    }
    m_rows.clear();
    m_results += plan.settled;
    m_acknowledgedBefore = plan.acknowledgedBefore;
    if (plan.acknowledgedBefore > 0)
        m_console.err
            << QStringLiteral("%1 行在之前的运行中已确认，不再发送").arg(plan.acknowledgedBefore)
            << Qt::endl;
    if (!plan.toSend.isEmpty()) {
        const std::optional<QString> password = readPassword();
        if (!password)
            return kExitBadInvocation;
        if (!logIn(*password))
            return kExitLoginRefused;
        send(plan.toSend);
    }
    return report();
}

} // namespace

int runBatch(const Options &options, const Service &service, Console &console) {
    BatchRun run(options, service, console);
    return run.run();
}

} // namespace veltaro::cli
