// The list of sheets on its own, where the window cannot show it: a sheet the list asks to open
// may stay unopened, and an import as a new sheet must then put its lines nowhere.
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheetsui/sendbar.h"
#include "sheetsui/sheetlist.h"
#include "sheetsui/sheetsapplication.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace veltaro;
using namespace std::chrono_literals;

namespace {

// The shop both for the sheet made before the import and for the one the shop dialog is given, so
// the new sheet belongs to the same shop.
const QString kShop = QStringLiteral("100001");

// The file dialog gets `path`, the shop dialog kShop, as an operator types them.
void answerDialogs(const QString &path) {
    // Parented to qApp so it outlives this function, and polled every 10 ms because the dialogs it
    // answers are modal and block the action's trigger() until they close.
    auto *watch = new QTimer(qApp);
    watch->setInterval(10);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, path] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
            // QFileDialog's own accept() is protected; called as any dialog's, it takes the typed
            // file.
            static_cast<QDialog *>(files)->accept();
        } else if (modal != nullptr && modal->objectName() == u"shopDialog") {
            // The file dialog comes first, so the same timer keeps polling and is stopped only at
            // the shop dialog; deleteLater() defers the deletion until after this slot returns.
            watch->deleteLater();
            watch->stop();
            modal->findChild<QLineEdit *>(QStringLiteral("newSheetShopEdit"))->setText(kShop);
            static_cast<QDialog *>(modal)->accept();
        }
    });
    watch->start();
}

// A failed read gives an empty list, so it counts as zero lines in the comparisons.
QList<sheets::SheetLine> storedLines(sheets::SheetStore &store, qint64 sheetId) {
    QList<sheets::SheetLine> lines;
    if (!store.lines(sheetId, &lines))
        return {};
    return lines;
}

} // namespace

class TestSheetList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void importAsNewSheetOnlyIntoIt_data();
    void importAsNewSheetOnlyIntoIt();

private:
    QTemporaryDir m_config;
};

void TestSheetList::initTestCase() {
    QVERIFY(m_config.isValid());
    // Set before setUpSheetsApplication(), so the application's settings go into the temporary
    // folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    sheetsui::setUpSheetsApplication();
}

void TestSheetList::importAsNewSheetOnlyIntoIt_data() {
    QTest::addColumn<bool>("opened");
    QTest::newRow("new sheet opened") << true;
    // As under a send that holds the open sheet: the window keeps it open.
    QTest::newRow("new sheet left unopened") << false;
}

void TestSheetList::importAsNewSheetOnlyIntoIt() {
    QFETCH(bool, opened);
    QTemporaryDir dir;
    sheets::SheetStore store;
    QVERIFY(dir.isValid() && store.open(dir.path()));
    // The sheet the model holds before the import, used to check that nothing lands in it.
    sheets::SheetInfo open;
    QVERIFY(store.createSheet(batch::BatchKind::StockIn, kShop, QStringLiteral("旧单"), &open));
    sheets::SheetModel lines(&store, QLocale());
    QVERIFY(lines.load(open.id));
    const QString path = dir.filePath(QStringLiteral("到货.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A header and one data line, so a sheet that takes the import holds exactly 1 line.
    file.write(
        QStringLiteral("条码,商品名称,进价,零售价,入库数量\n6901234567892,可乐,1.20,2.50,3\n")
            .toUtf8());
    file.close();

    QWidget window;
    auto *list = new sheetsui::SheetList(&store, &lines, &window);
    const batch::Service service{QStringLiteral("https://localhost:1"),
                                 {},
                                 30s,
                                 dir.filePath(QStringLiteral("journal.sqlite"))};
    list->setSendBar(new sheetsui::SendBar(&store, &lines, service, new QLabel(&window), &window));
    (new QVBoxLayout(&window))->addWidget(list);
    list->reload(0);
    // Set up before any connection, so it records every openWanted, whatever the model does with
    // it.
    QSignalSpy wanted(list, &sheetsui::SheetList::openWanted);
    // Only then does the model follow the list to the new sheet; otherwise it stays on the old
    // one.
    if (opened)
        connect(list, &sheetsui::SheetList::openWanted, &lines, &sheets::SheetModel::load);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QAction *importAsNew = nullptr;
    for (QAction *action : list->findChildren<QAction *>()) {
        if (action->text() == u"导入为新入库单…")
            importAsNew = action;
    }
    QVERIFY(importAsNew);
    // Armed before trigger(), which returns only once the dialogs have been answered.
    answerDialogs(path);
    importAsNew->trigger();

    QCOMPARE(wanted.size(), 1);
    // The first argument of the only emission is the created sheet's id.
    const qint64 created = wanted.first().first().toLongLong();
    QVERIFY(created != open.id);
    // With the sheet opened, the one CSV line is stored; left unopened, none is stored.
    QCOMPARE(storedLines(store, created).size(), opened ? 1 : 0);
    QVERIFY(storedLines(store, open.id).isEmpty());
    // The model shows the new sheet's 1 line when opened, or the old sheet's 0 lines otherwise.
    QCOMPARE(lines.rowCount(), opened ? 1 : 0);
}

QTEST_MAIN(TestSheetList)
#include "tst_sheetlist.moc"
