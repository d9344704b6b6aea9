// Renders the sheets window to a PNG file without a display: "stock-in" shows a stock-in sheet in
// the middle of a real send (a scripted service answers three lines, refusing one, and holds the
// fourth), "stock-take" a stock-take sheet being counted, with a barcode the service does not
// know and one with a wrong check digit.
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheetsui/sheetsapplication.h"
#include "sheetsui/sheetswindow.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace veltaro;

namespace {

struct Goods {
    const char16_t *barcode;
    const char16_t *name;
    const char16_t *size;
    const char16_t *quantity;
    const char16_t *cost;
    const char16_t *price;
    sheets::Lookup lookup;
};

void addLines(sheets::SheetStore &store, qint64 sheetId, std::initializer_list<Goods> goods) {
    for (const Goods &item : goods) {
        sheets::SheetLine line;
        line.barcode = QString::fromUtf16(item.barcode);
        line.name = QString::fromUtf16(item.name);
        line.size = QString::fromUtf16(item.size);
        line.quantity = QString::fromUtf16(item.quantity);
        line.costPrice = QString::fromUtf16(item.cost);
        line.retailPrice = QString::fromUtf16(item.price);
        line.lookup = item.lookup;
        store.insertLine(sheetId, &line);
    }
}

// Runs the event loop until `done` holds or 20 s have passed.
template <typename Condition> bool waitFor(Condition done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000)
        QTest::qWait(20);
    return done();
}

} // namespace

int main(int argc, char *argv[]) {
    const QByteArray kind = argc == 3 ? QByteArray(argv[2]) : QByteArray();
    if (kind != "stock-in" && kind != "stock-take") {
        std::fprintf(stderr, "usage: veltaro-sheets-screenshot FILE.png stock-in|stock-take\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QApplication app(argc, argv);
    sheetsui::setUpSheetsApplication();

    sheets::SheetStore store;
    if (!store.open(home.filePath(QStringLiteral("data")))) {
        std::fprintf(stderr, "veltaro-sheets-screenshot: %s\n", qPrintable(store.errorString()));
        return 1;
    }
    const auto found = sheets::Lookup::Found;
    sheets::SheetInfo stockIn;
    sheets::SheetInfo stockTake;
    store.createSheet(batch::BatchKind::StockTake, QStringLiteral("100001"),
                      QStringLiteral("饮料货架盘点"), &stockTake);
    addLines(store, stockTake.id,
             {{u"6901234567892", u"康师傅红烧牛肉面", u"", u"36", u"", u"", found},
              {u"6920202888883", u"可口可乐 500ml", u"", u"48", u"", u"", found},
              {u"6902538006100", u"", u"", u"12", u"", u"", sheets::Lookup::Unknown},
              {u"6903148042471", u"", u"", u"1", u"", u"", sheets::Lookup::NotSearchable}});
    store.createSheet(batch::BatchKind::StockIn, QStringLiteral("100001"),
                      QStringLiteral("到货 12月14日"), &stockIn);
    addLines(store, stockIn.id,
             {{u"6901234567892", u"康师傅红烧牛肉面", u"120g", u"24", u"2.50", u"4.50", found},
              {u"6920202888883", u"可口可乐 500ml", u"500ml", u"12", u"2.10", u"3.00", found},
              {u"6902538006100", u"农夫山泉天然水", u"550ml", u"6", u"1.20", u"2.00", found},
              {u"6901028075022", u"矿泉水", u"330ml", u"24", u"0.80", u"1.50", found},
              {u"6903148042473", u"清风抽纸", u"3包", u"10", u"9.90", u"12.90", found},
              {u"6921168509256", u"绿茶", u"500ml", u"12", u"2.00", u"3.50", found}});

    test::ScriptedServer service;
    service.listen();
    const QByteArray accepted = test::httpReply(200, R"({"success":true})");
    service.addScript(test::answerOnce(accepted)); // the login
    service.addScript(test::answerOnce(accepted));
    service.addScript(test::answerOnce(accepted));
    service.addScript(test::answerOnce(
        test::httpReply(200, R"({"success":false,"msg":"商品已停用，不能入库"})")));
    // The fourth line waits for its answer while the picture is taken.
    service.setFallbackScript(test::ServerScript().receiveRequest().pause(std::chrono::minutes(1)));
    const batch::Service settings{service.url().chopped(1),
                                  {test::certificate(QStringLiteral("ca"))},
                                  std::chrono::seconds(90),
                                  home.filePath(QStringLiteral("state/journal.sqlite"))};

    sheetsui::SheetsWindow window(&store, settings);
    window.resize(1180, 560);
    window.show();
    window.openSheet(kind == "stock-in" ? stockIn.id : stockTake.id);
    if (kind == "stock-take") {
        // Counting goes on: the focus is in the barcode field with the next scan half typed.
        QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("barcodeEdit")),
                         QStringLiteral("69012"));
    } else {
        window.findChild<QPushButton *>(QStringLiteral("sendButton"))->click();
        QDialog *login = nullptr;
        waitFor([&] {
            return (login = window.findChild<QDialog *>(QStringLiteral("loginDialog"))) != nullptr;
        });
        login->findChild<QLineEdit *>(QStringLiteral("shopIdEdit"))
            ->setText(QStringLiteral("100001"));
        QTest::keyClicks(login->findChild<QWidget *>(QStringLiteral("passwordEdit")),
                         QStringLiteral("demo-pass"));
        login->findChild<QPushButton *>(QStringLiteral("logInButton"))->click();
        auto *progress = window.findChild<QProgressBar *>(QStringLiteral("sendProgress"));
        if (!waitFor([&] { return progress->value() >= 3; })) {
            std::fprintf(stderr, "veltaro-sheets-screenshot: the send did not get going\n");
            return 1;
        }
    }
    QCoreApplication::processEvents();
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (!window.grab().save(file, "PNG")) {
        std::fprintf(stderr, "veltaro-sheets-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
