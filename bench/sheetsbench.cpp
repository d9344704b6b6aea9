// The sheets' two figures, each beside what veltaro-batch does with the same rows: importing a
// 20,000-row file into a sheet beside the batch's dry run of it (checking without keeping rows),
// and sending 1,000 lines of a sheet beside the batch run sending the same rows against the
// stand-in, with the same number of connections.
#include "batch/batchfile.h"
#include "batch/batchrun.h"
#include "sheets/sheetexport.h"
#include "sheets/sheetimport.h"
#include "sheets/sheetsend.h"
#include "testing/benchsupport.h"
#include "testing/standinprocess.h"
#include "testing/testcerts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

using namespace veltaro;
using namespace veltaro::bench;
using batch::BatchKind;
using sheets::SheetLine;

namespace {

constexpr int kImportedRows = 20000;
constexpr int kSentLines = 1000;
// One value is shared by SheetSend::setJobs and the BatchRun options, so both senders use the same
// number of connections.
constexpr int kJobs = 1;
constexpr int kImportRounds = 5;
constexpr int kSendRounds = 4;
const QString kShop = QStringLiteral("100001");
const QString kPassword = QStringLiteral("bench pw");

// Every line a request of its own, so that each run sends them all.
QList<SheetLine> linesTagged(const QString &tag, int count) {
    QList<SheetLine> lines;
    for (int i = 1; i <= count; ++i) {
        SheetLine line;
        // This uses the same barcode scheme as the goods rows, repeating every 500 lines, while
        // goodsNo "tag-i" stays unique within a tag.
        line.barcode = QStringLiteral("69%1").arg(i % 500, 11, 10, QLatin1Char('0'));
        line.name = QStringLiteral("基准测试品");
        line.goodsNo = QStringLiteral("%1-%2").arg(tag).arg(i);
        line.size = QStringLiteral("500g");
        line.costPrice = QStringLiteral("3.50");
        line.retailPrice = QStringLiteral("6.80");
        line.memberPrice = QStringLiteral("6.50");
        line.quantity = QString::number(i % 9 + 1);
        lines.append(line);
    }
    return lines;
}

// Returns -1 when the work fails. A measured time can never be negative, so main detects failures
// with contains(-1).
double secondsOf(const std::function<bool()> &work) {
    QElapsedTimer clock;
    clock.start();
    if (!work())
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

bool importIt(const QString &file) {
    const auto imported = sheets::importSheet(file, BatchKind::StockIn);
    // A short import counts as a failure, so a run that reads fewer than 20,000 lines cannot look
    // fast.
    return imported && imported->lines.size() == kImportedRows;
}

bool dryRun(const QString &file) {
    batch::BatchFile source(BatchKind::StockIn);
    // The run gets a default Service, and check is passed false here where sendFile passes true.
    batch::BatchRun run({}, {BatchKind::StockIn, kShop});
    return source.open(file) && run.check(source, false) && run.rowCount() == kImportedRows;
}

// Runs the event loop until `object` says finished().
template <typename T> void waitForFinished(T *object) {
    QEventLoop loop;
    // The connection is made before exec, so finished must be emitted from the event loop after
    // this point; a finished emitted before the connect is never seen, and exec would not return.
    QObject::connect(object, &T::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

bool sendSheet(const batch::Service &service, const QString &tag) {
    sheets::SheetInfo sheet;
    sheet.uid = tag;
    sheet.shopId = kShop;
    sheets::SheetSend send(service, kShop, sheet, linesTagged(tag, kSentLines));
    send.setJobs(kJobs);
    // Anything other than Ready means nothing was started, and waiting would never end.
    if (send.send() != sheets::SheetSend::Status::Ready)
        return false;
    waitForFinished(&send);
    // all_of over an empty results list gives true.
    return std::all_of(send.results().cbegin(), send.results().cend(),
                       [](const auto &r) { return r.outcome == batch::Outcome::Acknowledged; });
}

bool sendFile(const batch::Service &service, const QString &file) {
    batch::BatchFile source(BatchKind::StockIn);
    batch::BatchRun run(service, {BatchKind::StockIn, kShop, false, false, kJobs});
    // The order is check, then plan, then send. rowsToSend must equal kSentLines, so both senders
    // send exactly 1,000 rows.
    if (!source.open(file) || !run.check(source, true) || !run.plan() ||
        run.rowsToSend() != kSentLines)
        return false;
    // send() returns at once; the results arrive through the event loop that waitForFinished runs.
    run.send();
    waitForFinished(&run);
    return std::all_of(run.results().cbegin(), run.results().cend(),
                       [](const auto &r) { return r.outcome == batch::Outcome::Acknowledged; });
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (!ensureCertificates())
        return 1;
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + u"/sheets-bench-XXXXXX");
    if (!dir.isValid())
        return 1;

    const QString imported = dir.filePath(QStringLiteral("import.csv"));
    // Import and dry run read this same exported file, so both are timed on identical rows.
    if (!sheets::exportSheet(imported, BatchKind::StockIn,
                             linesTagged(QStringLiteral("import"), kImportedRows)))
        return 1;
    QList<double> importing;
    QList<double> checking;
    // Import and dry run alternate within each round, and the medians of five rounds keep one slow
    // round out of the figures.
    for (int round = 0; round < kImportRounds; ++round) {
        importing.append(secondsOf([&] { return importIt(imported); }));
        checking.append(secondsOf([&] { return dryRun(imported); }));
    }
    if (importing.contains(-1) || checking.contains(-1)) {
        out() << "the import or the dry run failed" << Qt::endl;
        return 1;
    }
    const double importSeconds = median(importing);
    const double checkSeconds = median(checking);
    out() << "import of " << kImportedRows << " rows into a sheet: " << fixed(importSeconds, 3)
          << " s, the batch's dry run of the file " << fixed(checkSeconds, 3) << " s (medians of "
          << kImportRounds << ")" << Qt::endl;
    // For example, 0.30 s against 0.20 s gives a ratio of 1.50, within at most 2.
    tableRow(QStringLiteral("sheet import, 20,000 rows"), fixed(importSeconds, 3) + u" s",
             u"dry run: " + fixed(checkSeconds, 3) + u" s", fixed(importSeconds / checkSeconds, 2),
             QStringLiteral("at most 2"));

    load::StandinProcess standin(dir.path());
    if (!standin.serveShop(kShop, kPassword)) {
        out() << "cannot set up the stand-in: " << standin.errorString() << Qt::endl;
        return 1;
    }
    // Both senders share one journal path and one service, which is why the order alternates
    // below.
    const batch::Service service{QStringLiteral("https://localhost:%1").arg(standin.port()),
                                 {test::certificate(QStringLiteral("ca"))},
                                 std::chrono::seconds(10),
                                 dir.filePath(QStringLiteral("journal.sqlite"))};
    // Turn about, since the machine's load drifts; the login is the window's, once, and not
    // part of either.
    QList<double> bySheet;
    QList<double> byBatch;
    for (int round = 0; round < kSendRounds; ++round) {
        // Per-round tags give goodsNo values like "round1-file-7" and "round1-sheet-7", so no line
        // repeats across rounds or between the two senders.
        const QString tag = QStringLiteral("round%1").arg(round);
        const QString file = dir.filePath(tag + QStringLiteral(".csv"));
        if (!sheets::exportSheet(file, BatchKind::StockIn,
                                 linesTagged(tag + QStringLiteral("-file"), kSentLines)))
            return 1;
        const auto batchSend = [&] {
            byBatch.append(secondsOf([&] { return sendFile(service, file); }));
        };
        const auto sheetSend = [&] {
            bySheet.append(
                secondsOf([&] { return sendSheet(service, tag + QStringLiteral("-sheet")); }));
        };
        // Whichever goes second meets a fuller journal and stand-in: each goes first in turn.
        if (round % 2 == 0) {
            batchSend();
            sheetSend();
        } else {
            sheetSend();
            batchSend();
        }
        // The check runs after every round, so a failed send stops the benchmark before the next
        // round.
        if (byBatch.contains(-1) || bySheet.contains(-1)) {
            out() << "a send did not acknowledge every line" << Qt::endl;
            return 1;
        }
    }
    const double sheetSeconds = median(bySheet);
    const double batchSeconds = median(byBatch);
    out() << "sending " << kSentLines << " lines at " << kJobs << " connection(s): the sheet "
          << fixed(sheetSeconds, 2) << " s, the batch run " << fixed(batchSeconds, 2) << " s"
          << Qt::endl;
    // For example, 2.10 s against 2.05 s gives about 1.02, within at most 1.05.
    tableRow(QStringLiteral("sheet send, 1,000 lines"), fixed(sheetSeconds, 2) + u" s",
             u"batch run: " + fixed(batchSeconds, 2) + u" s", fixed(sheetSeconds / batchSeconds, 2),
             QStringLiteral("at most 1.05"));
    return 0;
}
