// veltaro-batch's two figures: a 1000-row stock-in against the stand-in at --jobs 1 and 4 beside
// 1000 PostJson calls one after another (the floor: the same requests without the file, the
// checks and the journal), and the peak memory of a dry run of 100,000 rows beside 1,000.
#include "cli/batchcommand.h"
#include "core/endpoints.h"
#include "core/messages.h"
#include "net/httpsclient.h"
#include "net/postjson.h"
#include "testing/benchsupport.h"
#include "testing/standinprocess.h"
#include "testing/testcerts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace veltaro;
using namespace veltaro::bench;

namespace {

// Row count for each timed batch run and each floor loop; the batch rate divides it by the time,
// while floorRate divides by the acknowledged replies it counted.
constexpr int kSentRows = 1000;
const QString kShop = QStringLiteral("100001");
const QString kPassword = QStringLiteral("bench pw");

// Builds row `row` of a run. The barcode repeats every 500 rows, but goodsNo joins the tag and the
// row number, so no two runs with different tags send the same goodsNo. The quantity row % 9 + 1
// stays within 1..9: row 8 gives 9 and row 9 gives 1.
GoodsAddInput goods(const QString &tag, int row) {
    GoodsAddInput input;
    input.shopId = kShop;
    // "69" is followed by row % 500, zero-padded to 11 digits. Row 7 gives 6900000000007, and row
    // 501 gives 6900000000001, the same as row 1.
    input.barcode = QStringLiteral("69%1").arg(row % 500, 11, 10, QLatin1Char('0'));
    input.name = QStringLiteral("基准测试品");
    input.goodsNo = QStringLiteral("%1-%2").arg(tag).arg(row);
    input.size = QStringLiteral("500g");
    input.costPrice = 3.5;
    input.price = 6.8;
    input.memberPrice = 6.5;
    input.quantity = QString::number(row % 9 + 1);
    return input;
}

// Returns false only when the file cannot be opened. The prices are written as two-decimal text
// that matches goods()'s 3.5, 6.8 and 6.5.
bool writeFile(const QString &path, const QString &tag, int rows) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The header has eight columns, in the same order as the eight fields joined for each row
    // below.
    file.write("条码,名称,货号,规格,进价,零售价,会员价,数量\n");
    for (int row = 1; row <= rows; ++row) {
        const GoodsAddInput input = goods(tag, row);
        file.write(QStringList{input.barcode, input.name, input.goodsNo, input.size,
                               QStringLiteral("3.50"), QStringLiteral("6.80"),
                               QStringLiteral("6.50"), input.quantity}
                       .join(u',')
                       .toUtf8() +
                   '\n');
    }
    return true;
}

// The console built in runBatch answers its password callback with kPassword whatever its
// argument, so passwordStdin needs no terminal input here.
cli::Options sendOptions(const QString &file, int jobs, bool dryRun) {
    cli::Options options;
    options.command = cli::Options::Command::Send;
    options.file = file;
    options.shopId = kShop;
    options.passwordStdin = true;
    options.jobs = jobs;
    options.dryRun = dryRun;
    return options;
}

int runBatch(const cli::Options &options, const cli::Service &service, QIODevice *output) {
    QTextStream out(output);
    // out and err share one device, so a run's normal and error text both land in the log, or in
    // /dev/null for the child.
    QTextStream err(output);
    cli::Console console{out, err, false, [](bool) { return Result<QString>(kPassword); }};
    return cli::runBatch(options, service, console);
}

// Child process: a dry run of FILE, its table thrown away; prints the peak memory in KiB.
int dryRunMemory(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The run's table goes to /dev/null, so stdout carries only the peak figure, which main parses
    // with toLongLong.
    QFile sink(QStringLiteral("/dev/null"));
    if (!sink.open(QIODevice::WriteOnly))
        return 1;
    const cli::Service service{
        QStringLiteral("https://localhost:1"), {}, std::chrono::seconds(1), QString()};
    // argv[2] is the CSV path. A non-zero exit prints nothing, so the parent gets empty output and
    // stops at the isEmpty check.
    if (runBatch(sendOptions(QString::fromLocal8Bit(argv[2]), 1, true), service, &sink) != 0)
        return 1;
    // The figure is the peak over this whole child process, so it includes Qt's start-up as well
    // as the dry run.
    out() << peakMemoryKiB() << Qt::endl;
    return 0;
}

// The floor: the same requests, one after another, through the window's PostJson.
double floorRate(const QString &baseUrl, const QList<QSslCertificate> &ca, const QString &tag) {
    HttpsClient client;
    client.addCaCertificates(ca);
    QElapsedTimer clock;
    clock.start();
    // Only replies that IsSuccessReply accepts count, so failed requests do not raise the floor.
    int acknowledged = 0;
    for (int row = 1; row <= kSentRows; ++row) {
        QString reply;
        PostJson(client, baseUrl + endpointPath(Endpoint::GoodsAdd),
                 BuildGoodsAddRequest(goods(u"floor-" + tag, row)), reply);
        acknowledged += IsSuccessReply(reply) ? 1 : 0;
    }
    // For example, 1000 acknowledged replies in 2.5 s give 400 calls per second.
    return acknowledged / (clock.nsecsElapsed() / 1e9);
}

// Times one login exchange on a fresh client; the reply is not checked.
double loginSeconds(const QString &baseUrl, const QList<QSslCertificate> &ca) {
    HttpsClient client;
    client.addCaCertificates(ca);
    QElapsedTimer clock;
    clock.start();
    QString reply;
    PostJson(client, baseUrl + endpointPath(Endpoint::ShopLogin),
             BuildLoginRequest(kShop, kPassword), reply);
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    // The child mode is chosen before any QCoreApplication exists, because dryRunMemory builds its
    // own.
    if (argc == 3 && QByteArray(argv[1]) == "--dry-run-memory")
        return dryRunMemory(argc, argv);
    QCoreApplication app(argc, argv);
    if (!ensureCertificates())
        return 1;
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + u"/batch-bench-XXXXXX");
    load::StandinProcess standin(dir.path());
    if (!dir.isValid() || !standin.serveShop(kShop, kPassword)) {
        out() << "cannot set up the stand-in: " << standin.errorString() << Qt::endl;
        return 1;
    }
    const QString baseUrl = QStringLiteral("https://localhost:%1").arg(standin.port());
    const QList<QSslCertificate> ca{test::certificate(QStringLiteral("ca"))};
    const cli::Service service{baseUrl, ca, std::chrono::seconds(10),
                               dir.filePath(QStringLiteral("journal.sqlite"))};

    // Batch output for both runs goes to this file, so stdout holds only the lines printed here.
    QFile log(dir.filePath(QStringLiteral("batch.log")));
    if (!log.open(QIODevice::WriteOnly))
        return 1;
    // Each run beside a floor measured just before it, since the machine's load drifts.
    QStringList rates;
    QStringList floors;
    double ratioAtOneJob = 0;
    for (const int jobs : {1, 4}) {
        const QString tag = QStringLiteral("jobs%1").arg(jobs);
        const double floor = floorRate(baseUrl, ca, tag);
        const QString file = dir.filePath(tag + QStringLiteral(".csv"));
        if (!writeFile(file, tag, kSentRows))
            return 1;
        // The stand-in's login hashes the password on purpose slowly; it is paid once per run
        // and is not part of sending rows.
        const double login = loginSeconds(baseUrl, ca);
        QElapsedTimer clock;
        clock.start();
        const int exitCode = runBatch(sendOptions(file, jobs, false), service, &log);
        const double seconds = clock.nsecsElapsed() / 1e9;
        // The separately timed login is subtracted. For example, 4.0 s with a 0.5 s login gives
        // 1000 / 3.5 ≈ 285.7 rows per second.
        const double rate = kSentRows / (seconds - login);
        out() << "veltaro-batch --jobs " << jobs << ": exit " << exitCode << " in "
              << fixed(seconds, 2) << " s, login " << fixed(login, 2) << " s of it; "
              << fixed(rate, 1) << " rows per second sending, beside " << fixed(floor, 1)
              << " PostJson calls per second just before" << Qt::endl;
        // The check comes after printing, so a failing run's exit code and timing still appear.
        if (exitCode != 0)
            return 1;
        rates.append(fixed(rate, 0));
        floors.append(fixed(floor, 0));
        // This is floor rate over batch rate, which is the batch's time as a multiple of the
        // floor's. For example, 400 / 380 ≈ 1.05, checked against at most 1.1.
        if (jobs == 1)
            ratioAtOneJob = floor / rate;
    }
    tableRow(QStringLiteral("batch stock-in rows per second (--jobs 1 / 4)"),
             rates.join(QStringLiteral(" / ")),
             u"PostJson one by one: " + floors.join(QStringLiteral(" / ")),
             u"time x" + fixed(ratioAtOneJob, 2) + u" at --jobs 1",
             QStringLiteral("at most x1.1 at --jobs 1"));

    QList<qint64> peaks;
    for (const int rows : {1000, 100000}) {
        const QString file = dir.filePath(QStringLiteral("dry%1.csv").arg(rows));
        if (!writeFile(file, QStringLiteral("dry"), rows))
            return 1;
        // Each size runs in its own child process, so each peak belongs to one dry run alone. The
        // two arguments make argc 3, which main recognises as the child mode.
        const QByteArray peak = runSelf({QStringLiteral("--dry-run-memory"), file});
        if (peak.isEmpty())
            return 1;
        peaks.append(peak.toLongLong());
        out() << "dry run of " << rows << " rows: peak memory " << peaks.last() << " KiB"
              << Qt::endl;
    }
    // peaks.at(0) is the 1,000-row run and peaks.at(1) is the 100,000-row run. For example, 52000
    // / 48000 ≈ 1.08 is within at most 1.2.
    tableRow(QStringLiteral("batch dry run peak memory, 100,000 rows"),
             QString::number(peaks.at(1)) + u" KiB",
             u"1,000 rows: " + QString::number(peaks.at(0)) + u" KiB",
             fixed(double(peaks.at(1)) / double(peaks.at(0)), 2), QStringLiteral("at most 1.2"));
    return 0;
}
