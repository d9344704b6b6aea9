// A sheet's lines and the barcode search together, wired as the window wires them, against a
// scripted service: every new barcode searched whatever the pace of the scans, and a search that
// gets no answer tried again, in the line's words, until the operator types a name.
#include "sheets/barcodelookup.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"
#include "testing/manualclock.h"
#include "testing/scriptedserver.h"
#include "testing/testcerts.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace veltaro;
using namespace veltaro::sheets;
using namespace std::chrono_literals;
using test::httpReply;
using test::ServerScript;

namespace {

const QString kUnknown = QStringLiteral("6970000000000");

// The service's goods are named after their barcodes; it knows every barcode but kUnknown.
QByteArray searchReply(const QByteArray &request) {
    const QRegularExpressionMatch barcode =
        QRegularExpression(QStringLiteral(R"re("barcode":"(\d+)")re"))
            .match(QString::fromUtf8(request));
    if (barcode.captured(1) == kUnknown)
        return httpReply(404, R"({"success":false,"message":"no goods with this barcode"})");
    return httpReply(200,
                     QStringLiteral(R"({"success":true,"name":"商品%1","guige":"","price":"2"})")
                         .arg(barcode.captured(1))
                         .toUtf8());
}

struct Fixture {
    explicit Fixture(std::chrono::milliseconds idleTimeout = 30s) {
        ok = dir.isValid() && server.listen() && store.open(dir.path()) &&
             store.createSheet(BatchKind::StockIn, QStringLiteral("100001"), QStringLiteral("t"),
                               &sheet) &&
             model.load(sheet.id);
        lookups = std::make_unique<BarcodeLookup>(
            batch::Service{
                server.url(QString()), {test::certificate(QStringLiteral("ca"))}, idleTimeout, {}},
            &clock);
        // As the window does.
        QObject::connect(&model, &SheetModel::lookupWanted, lookups.get(), &BarcodeLookup::request);
        lookups->setWanted([this](const QString &barcode) { return model.wantsLookup(barcode); });
        QObject::connect(lookups.get(), &BarcodeLookup::answered, &model, &SheetModel::applyLookup);
    }

    int asked(const QString &barcode) const {
        int count = 0;
        for (const test::ReceivedRequest &request : server.requests())
            count += request.bytes.contains(barcode.toUtf8()) ? 1 : 0;
        return count;
    }
    QString state(int row) const { return model.index(row, model.stateColumn()).data().toString(); }

    QTemporaryDir dir;
    test::ManualClock clock;
    test::ScriptedServer server;
    SheetStore store;
    SheetInfo sheet;
    SheetModel model{&store, QLocale(QLocale::Chinese, QLocale::China)};
    std::unique_ptr<BarcodeLookup> lookups;
    bool ok = false;
};

} // namespace

class TestSheetLookups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void burstOfScans();
    void searchWithoutAnswer();
};

// 30 scans of 10 catalogue goods, faster than the service answers, and among them a barcode the
// service does not know: each searched once, never more than two at a time, every name filled.
void TestSheetLookups::burstOfScans() {
    Fixture f;
    QVERIFY(f.ok);
    f.server.setFallbackScript(
        ServerScript().receiveRequest().pause(20ms).sendFor(searchReply).close());
    int inFlight = 0;
    int mostInFlight = 0;
    connect(&f.server, &test::ScriptedServer::requestReceived, this,
            [&] { mostInFlight = std::max(mostInFlight, ++inFlight); });
    connect(f.lookups.get(), &BarcodeLookup::answered, this, [&] { --inFlight; });

    QStringList goods;
    for (int i = 0; i < 10; ++i)
        goods.append(QStringLiteral("69200000001%1").arg(i, 2, 10, QLatin1Char('0')));
    for (int scan = 0; scan < 30; ++scan) {
        QVERIFY(f.model.scan(goods.at(scan * 7 % 10)));
        if (scan == 3)
            QVERIFY(f.model.scan(kUnknown));
    }
    QCOMPARE(f.model.rowCount(), 11);
    const auto settled = [&f] {
        for (int row = 0; row < f.model.rowCount(); ++row) {
            const Lookup lookup = f.model.line(row).lookup;
            if (lookup != Lookup::Found && lookup != Lookup::Unknown)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);

    for (int row = 0; row < f.model.rowCount(); ++row) {
        const SheetLine &line = f.model.line(row);
        QCOMPARE(f.asked(line.barcode), 1);
        if (line.barcode == kUnknown) {
            QCOMPARE(line.lookup, Lookup::Unknown);
            QCOMPARE(
                SheetModel::LineMark(f.model.index(row, 0).data(SheetModel::LineMarkRole).toInt()),
                SheetModel::LineMark::UnknownBarcode);
            QVERIFY(f.state(row).startsWith(QStringLiteral("商品库里没有这个条码")));
        } else {
            QCOMPARE(line.name, QStringLiteral("商品") + line.barcode);
            QCOMPARE(line.quantity, QStringLiteral("3"));
        }
    }
    QVERIFY2(mostInFlight <= BarcodeLookup::kParallel, qPrintable(QString::number(mostInFlight)));
}

// The service never answers: each try ends at the idle time-out, the line counts the tries, a
// name typed ends them, and undoing it asks anew.
void TestSheetLookups::searchWithoutAnswer() {
    Fixture f(200ms);
    QVERIFY(f.ok);
    f.server.setFallbackScript(ServerScript().receiveRequest());
    const QString cola = QStringLiteral("6901234567892");
    QVERIFY(f.model.scan(cola) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.state(0), lookupFailedText(1), 30000);
    QCOMPARE(f.state(0), QStringLiteral("查询失败，会再查（第 1 次）"));
    for (int tries = 2; tries <= 3; ++tries) {
        QVERIFY(f.clock.advanceToWake());
        QTRY_COMPARE_WITH_TIMEOUT(f.state(0), lookupFailedText(tries), 30000);
    }
    QCOMPARE(f.state(0), QStringLiteral("查询失败，会再查（第 3 次）"));
    QCOMPARE(f.asked(cola), 3);

    QVERIFY(f.model.setData(f.model.index(0, f.model.columnOf(batch::Column::Name)),
                            QStringLiteral("可乐")));
    QCOMPARE(f.state(0), QString());
    QVERIFY(f.clock.advanceToWake());
    // Not tried again: had it been, its answer would count a fourth failure, not a first.
    f.model.undoStack()->undo();
    QTRY_COMPARE_WITH_TIMEOUT(f.state(0), lookupFailedText(1), 30000);
    QCOMPARE(f.asked(cola), 4);
}

QTEST_GUILESS_MAIN(TestSheetLookups)
#include "tst_sheetlookups.moc"
