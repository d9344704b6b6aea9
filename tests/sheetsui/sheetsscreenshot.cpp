// Renders the sheets window to PNG files without a display, in a folder:
//   sheets-scanned.png      a new stock-in sheet filled by scans typed into the running window,
//                           the barcode search answering (one barcode unknown to it, one with a
//                           wrong check digit);
//   sheets-send-failed.png  a stock-in sheet after a send the service refused a line of and cut
//                           another short: the bar, its words and each line's reason;
//   sheets-stock-take.png   a stock-take sheet being counted;
//   sheets-import-problems.png  the list of problems of a file imported with bad rows.
#include "sheets/sheetimport.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"
#include "sheetsui/problemsdialog.h"
#include "sheetsui/sheetsapplication.h"
#include "sheetsui/sheetswindow.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace veltaro;

namespace {

const QString kShop = QStringLiteral("100001");
// The size of a 1280-pixel screen less a panel: what an operator's window has.
const QSize kWindowSize(1280, 680);

struct Goods {
    const char16_t *barcode;
    const char16_t *name;
    const char16_t *quantity;
    const char16_t *cost;
    const char16_t *price;
    sheets::Lookup lookup;
};

qint64 newSheet(sheets::SheetStore &store, batch::BatchKind kind, const QString &title,
                std::initializer_list<Goods> goods) {
    sheets::SheetInfo sheet;
    store.createSheet(kind, kShop, title, &sheet);
    for (const Goods &item : goods) {
        sheets::SheetLine line;
        line.barcode = QString::fromUtf16(item.barcode);
        line.name = QString::fromUtf16(item.name);
        line.quantity = QString::fromUtf16(item.quantity);
        line.costPrice = QString::fromUtf16(item.cost);
        line.retailPrice = QString::fromUtf16(item.price);
        line.lookup = item.lookup;
        store.insertLine(sheet.id, &line);
    }
    return sheet.id;
}

// Runs the event loop until `done` holds or 20 s have passed.
template <typename Condition> bool waitFor(Condition done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000)
        QTest::qWait(20);
    return done();
}

bool save(QWidget &window, const QString &file) {
    QCoreApplication::processEvents();
    if (window.grab().save(file, "PNG")) {
        std::printf("%s\n", qPrintable(file));
        return true;
    }
    std::fprintf(stderr, "veltaro-sheets-screenshot: cannot write %s\n", qPrintable(file));
    return false;
}

// A scanner's keys into the barcode field, each scan ended by Enter.
void scan(QWidget *field, const QString &code) {
    QTest::keyClicks(field, code);
    QTest::keyClick(field, Qt::Key_Return);
}

// The search answers by barcode, as the service does: 404 with success false for one it does
// not know.
QByteArray searchReply(const QByteArray &request) {
    if (request.contains("6902538006100"))
        return test::httpReply(404, R"({"success":false,"msg":"商品不存在"})");
    if (request.contains("6920202888883"))
        return test::httpReply(200, R"({"success":true,"name":"可口可乐 500ml","guige":"500ml",)"
                                    R"("price":3})");
    if (request.contains("6901028075022"))
        return test::httpReply(200, R"({"success":true,"name":"矿泉水","guige":"330ml",)"
                                    R"("price":1.5})");
    return test::httpReply(200, R"({"success":true,"name":"康师傅红烧牛肉面","guige":"120g",)"
                                R"("price":12.50})");
}

bool logIn(sheetsui::SheetsWindow &window) {
    window.findChild<QPushButton *>(QStringLiteral("sendButton"))->click();
    QDialog *login = nullptr;
    if (!waitFor([&] {
            return (login = window.findChild<QDialog *>(QStringLiteral("loginDialog"))) != nullptr;
        }))
        return false;
    QTest::keyClicks(login->findChild<QWidget *>(QStringLiteral("passwordEdit")),
                     QStringLiteral("demo-pass"));
    login->findChild<QPushButton *>(QStringLiteral("logInButton"))->click();
    return true;
}

// The list an import shows for a file with a warning, an error and a row too short.
bool saveImportProblems(QWidget &window, const QString &dataFolder, const QString &file) {
    const QString path = dataFolder + QStringLiteral("/到货单.csv");
    QFile csv(path);
    if (!csv.open(QIODevice::WriteOnly))
        return false;
    csv.write(QStringLiteral("条码,商品名称,进价,零售价,入库数量\n"
                             "6901234567892,康师傅红烧牛肉面,2.50,4.50,24\n"
                             "6901234567893,可口可乐 500ml,2.10,3.00,12\n"
                             "6902538006100,农夫山泉天然水,-1.20,2.00,6\n"
                             "6901028075022,矿泉水,0.80\n"
                             "6903148042471,清风抽纸,9,90,12.90,10\n")
                  .toUtf8());
    csv.close();
    const Result<sheets::ImportedLines, batch::Problem> imported =
        sheets::importSheet(path, batch::BatchKind::StockIn);
    if (!imported)
        return false;
    sheetsui::ProblemsDialog dialog(
        QStringLiteral("导入时发现的问题"),
        sheets::importedText(int(imported->lines.size()), imported->problems), imported->problems,
        sheetsui::ProblemsDialog::Purpose::Import, &window);
    dialog.show();
    return QTest::qWaitForWindowExposed(&dialog) && save(dialog, file);
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltaro-sheets-screenshot FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QApplication app(argc, argv);
    sheetsui::setUpSheetsApplication();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "veltaro-sheets-screenshot: cannot make %s\n", argv[1]);
        return 1;
    }

    sheets::SheetStore store;
    if (!store.open(home.filePath(QStringLiteral("data")))) {
        std::fprintf(stderr, "veltaro-sheets-screenshot: %s\n", qPrintable(store.errorString()));
        return 1;
    }
    const auto found = sheets::Lookup::Found;
    const qint64 stockTake =
        newSheet(store, batch::BatchKind::StockTake, QStringLiteral("饮料货架盘点"),
                 {{u"6901234567892", u"康师傅红烧牛肉面", u"36", u"", u"", found},
                  {u"6920202888883", u"可口可乐 500ml", u"48", u"", u"", found},
                  {u"6902538006100", u"", u"12", u"", u"", sheets::Lookup::Unknown},
                  {u"6903148042471", u"", u"1", u"", u"", sheets::Lookup::NotSearchable}});
    const qint64 delivery =
        newSheet(store, batch::BatchKind::StockIn, QStringLiteral("到货 12月14日"),
                 {{u"6901234567892", u"康师傅红烧牛肉面", u"24", u"2.5", u"4.5", found},
                  {u"6920202888883", u"可口可乐 500ml", u"12", u"2.1", u"3", found},
                  {u"6902538006100", u"农夫山泉天然水", u"6", u"1.2", u"2", found},
                  {u"6901028075022", u"矿泉水", u"24", u"0.8", u"1.5", found}});
    const qint64 scanned =
        newSheet(store, batch::BatchKind::StockIn, QStringLiteral("入库单 2026-12-14 第1张"), {});

    test::ScriptedServer service;
    service.listen();
    const QByteArray accepted = test::httpReply(200, R"({"success":true})");
    // The send: the login, a line booked, one refused, one booked, one cut short.
    service.addScript(test::answerOnce(accepted));
    service.addScript(test::answerOnce(accepted));
    service.addScript(test::answerOnce(
        test::httpReply(200, R"({"success":false,"msg":"商品已停用，不能入库"})")));
    service.addScript(test::answerOnce(accepted));
    service.addScript(test::ServerScript().receiveRequest().send("HTTP/1.0 200 OK\r\n").close());
    // Every connection after them is a barcode search.
    service.setFallbackScript(test::ServerScript().receiveRequest().sendFor(searchReply).close());
    const batch::Service settings{service.url().chopped(1),
                                  {test::certificate(QStringLiteral("ca"))},
                                  std::chrono::seconds(10),
                                  home.filePath(QStringLiteral("state/journal.sqlite"))};

    sheetsui::SheetsWindow window(&store, settings);
    window.resize(kWindowSize);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    window.openSheet(delivery);
    auto *progress = window.findChild<QWidget *>(QStringLiteral("sendProgress"));
    auto *sendButton = window.findChild<QPushButton *>(QStringLiteral("sendButton"));
    if (!logIn(window) ||
        !waitFor([&] { return progress->isVisible() && sendButton->isEnabled(); })) {
        std::fprintf(stderr, "veltaro-sheets-screenshot: the send did not end\n");
        return 1;
    }
    if (!save(window, folder.filePath(QStringLiteral("sheets-send-failed.png"))))
        return 1;

    window.openSheet(scanned);
    auto *barcodeEdit = window.findChild<QLineEdit *>(QStringLiteral("barcodeEdit"));
    for (const char16_t *code : {u"6901234567892", u"6901234567892", u"12*6920202888883",
                                 u"6902538006100", u"6901028075022", u"6901028075023"})
        scan(barcodeEdit, QString::fromUtf16(code));
    sheets::SheetModel *lines = window.linesModel();
    if (!waitFor([&] {
            for (int row = 0; row < lines->rowCount(); ++row) {
                if (lines->line(row).lookup == sheets::Lookup::NotAsked)
                    return false;
            }
            return lines->rowCount() == 5;
        })) {
        std::fprintf(stderr, "veltaro-sheets-screenshot: the scans were not all searched\n");
        return 1;
    }
    if (!save(window, folder.filePath(QStringLiteral("sheets-scanned.png"))))
        return 1;

    window.openSheet(stockTake);
    // Counting goes on: the next scan half typed.
    QTest::keyClicks(barcodeEdit, QStringLiteral("69012"));
    if (!save(window, folder.filePath(QStringLiteral("sheets-stock-take.png"))))
        return 1;
    return saveImportProblems(window, home.path(),
                              folder.filePath(QStringLiteral("sheets-import-problems.png")))
               ? 0
               : 1;
}
