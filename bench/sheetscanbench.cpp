// The sheets window's two figures, offscreen: a scan into a stock-in sheet of 10,000 lines, from
// the barcode field's Enter key until the line is committed to the store and the table has
// painted it (half the scans add to a line, half start one), beside one frame; and opening a
// sheet of 20,000 lines beside one of 1,000, until the window's first paint is over. Beside
// them, the time until every line of the sheet is read.
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheetsui/sheetswindow.h"
#include "testing/benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>

using namespace veltaro;
using namespace veltaro::bench;
using namespace veltaro::sheets;

namespace {

constexpr int kScanLines = 10000;
constexpr int kScans = 1000;
constexpr int kLoads = 5;

QString barcode(int number) {
    return QStringLiteral("69%1").arg(number, 11, 10, QLatin1Char('0'));
}

// A stock-in sheet of `count` lines filled as an operator would: names, sizes, prices.
qint64 makeSheet(SheetStore &store, int count) {
    SheetInfo sheet;
    if (!store.createSheet(BatchKind::StockIn, QStringLiteral("100001"),
                           QStringLiteral("%1 lines").arg(count), &sheet))
        return 0;
    QList<LinePlacement> placements;
    for (int number = 0; number < count; ++number) {
        SheetLine line;
        line.barcode = barcode(number);
        line.name = QStringLiteral("基准测试品 %1").arg(number);
        line.goodsNo = QStringLiteral("G-%1").arg(number);
        line.size = QStringLiteral("500g");
        line.quantity = QString::number(number % 9 + 1);
        line.costPrice = QStringLiteral("3.50");
        line.retailPrice = QStringLiteral("6.80");
        line.memberPrice = QStringLiteral("6.50");
        line.lookup = Lookup::Found;
        placements.append({line, 0});
    }
    return store.insertLines(sheet.id, &placements) ? sheet.id : 0;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir(QDir::tempPath() + u"/sheet-bench-XXXXXX");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    QApplication app(argc, argv);
    SheetStore store;
    if (!dir.isValid() || !store.open(dir.filePath(QStringLiteral("data")))) {
        out() << "cannot open a store: " << store.errorString() << Qt::endl;
        return 1;
    }
    // New barcodes are looked up at a service that is not there: the look-ups fail, quickly.
    const batch::Service service{QStringLiteral("https://127.0.0.1:1"),
                                 {},
                                 std::chrono::seconds(1),
                                 dir.filePath(QStringLiteral("state/journal.sqlite"))};
    sheetsui::SheetsWindow window(&store, service);
    window.resize(1200, 700);
    window.show();
    auto *barcodeEdit = window.findChild<QLineEdit *>(QStringLiteral("barcodeEdit"));
    auto *linesView = window.findChild<QTableView *>(QStringLiteral("linesView"));

    const qint64 scanned = makeSheet(store, kScanLines);
    if (scanned == 0 || !window.openSheet(scanned))
        return 1;
    while (window.linesModel()->isLoading())
        QCoreApplication::processEvents();
    QList<double> scanMs;
    for (int scan = 0; scan < kScans; ++scan) {
        // Even scans add to a line somewhere in the sheet, odd ones start a line at its end.
        const QString code =
            scan % 2 == 0 ? barcode(scan * 7919 % kScanLines) : barcode(kScanLines + scan);
        barcodeEdit->setText(code);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QElapsedTimer clock;
        clock.start();
        QApplication::sendEvent(barcodeEdit, &enter);
        linesView->viewport()->repaint();
        scanMs.append(clock.nsecsElapsed() / 1e6);
        if (!barcodeEdit->text().isEmpty())
            return 1;
        // What the window's event loop does between two scans: the sync's answer arrives.
        QCoreApplication::processEvents();
    }
    const double scanMedian = median(scanMs);
    const double scanMax = *std::max_element(scanMs.cbegin(), scanMs.cend());
    out() << kScans << " scans into a sheet of " << kScanLines << " lines: median "
          << fixed(scanMedian, 3) << " ms, max " << fixed(scanMax, 3) << " ms" << Qt::endl;
    tableRow(QStringLiteral("sheet scan into 10,000 lines, Enter to painted, median / max"),
             fixed(scanMedian, 3) + u" / " + fixed(scanMax, 3) + u" ms",
             QStringLiteral("one frame: 16 ms"), u"max x" + fixed(scanMax / 16, 3),
             QStringLiteral("max at most x1"));

    // load() returns with what a window paints first; the rest follows from the event loop.
    QList<double> shownMs;
    QList<double> loadedMs;
    for (const int count : {1000, 20000}) {
        const qint64 sheetId = makeSheet(store, count);
        QList<double> shown;
        QList<double> loaded;
        for (int load = 0; load < kLoads; ++load) {
            sheetsui::SheetsWindow opened(&store, service);
            opened.resize(1200, 700);
            opened.show();
            QCoreApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            if (!opened.openSheet(sheetId))
                return 1;
            opened.repaint();
            shown.append(clock.nsecsElapsed() / 1e6);
            while (opened.linesModel()->isLoading())
                QCoreApplication::processEvents();
            loaded.append(clock.nsecsElapsed() / 1e6);
            if (opened.linesModel()->rowCount() != count)
                return 1;
        }
        shownMs.append(median(shown));
        loadedMs.append(median(loaded));
        out() << "opening a sheet of " << count << " lines: first paint after "
              << fixed(shownMs.last(), 2) << " ms, every line read after "
              << fixed(loadedMs.last(), 2) << " ms (medians of " << kLoads << ")" << Qt::endl;
    }
    tableRow(QStringLiteral("sheet opened and painted, 20,000 lines vs 1,000"),
             fixed(shownMs.at(1), 2) + u" ms", fixed(shownMs.at(0), 2) + u" ms",
             u"x" + fixed(shownMs.at(1) / shownMs.at(0), 2),
             QStringLiteral("first paint at most x2"));
    tableRow(QStringLiteral("sheet of 20,000 lines read whole"), fixed(loadedMs.at(1), 1) + u" ms",
             fixed(loadedMs.at(0), 1) + u" ms for 1,000",
             u"x" + fixed(loadedMs.at(1) / loadedMs.at(0), 1),
             QStringLiteral("in step with lines"));
    return 0;
}
