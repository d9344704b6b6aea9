// 合并盘点单: the counts of a shop's stock-take sheets added into one new sheet, the sheets
// merged kept as history and sent no more; refused, with every reason and nothing written, where
// a count may have been taken by the service already or the sheets do not belong together.
#include "sheets/sheetmerge.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetsend.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::sheets;
using batch::Outcome;

namespace {

// The shop id make gives a sheet unless told otherwise; a merge needs all of its parts under one
// shop.
const QString kShop = QStringLiteral("100001");

// One line as make writes it: an outcome of nullopt leaves the line never sent, an empty name
// makes its look-up Unknown and a filled one Found, and countedAt is stored as given, empty or
// not.
struct Counted {
    QString barcode;
    QString quantity;
    std::optional<Outcome> outcome = std::nullopt;
    QString name = {};
    QString countedAt = {};
};

} // namespace

// Each test function gets its own store in a new temporary directory, so sheets made by one never
// show in another's store.sheets().
class TestSheetMerge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void countsAddedIntoANewSheet();
    void refused_data();
    void refused();
    void deletingTheMergedSheet_data();
    void deletingTheMergedSheet();

private:
    SheetInfo make(const QString &title, const QList<Counted> &lines,
                   BatchKind kind = BatchKind::StockTake, const QString &shop = kShop);
    QString linesOf(qint64 sheetId);
    SheetInfo reread(qint64 sheetId);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SheetStore> m_store;
};

void TestSheetMerge::init() {
    // The old store is released first so that its database is closed before the old directory,
    // replaced on the next line, is deleted.
    m_store.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<SheetStore>();
    QVERIFY2(m_store->open(m_dir->path()), qPrintable(m_store->errorString()));
}

// Returns a default SheetInfo with id 0 if the sheet or any of its lines cannot be written, and
// the callers catch that by checking the id.
SheetInfo TestSheetMerge::make(const QString &title, const QList<Counted> &lines, BatchKind kind,
                               const QString &shop) {
    SheetInfo sheet;
    if (!m_store->createSheet(kind, shop, title, &sheet))
        return {};
    for (const Counted &counted : lines) {
        SheetLine line;
        line.barcode = counted.barcode;
        line.quantity = counted.quantity;
        line.name = counted.name;
        line.lookup = counted.name.isEmpty() ? Lookup::Unknown : Lookup::Found;
        line.countedAt = counted.countedAt;
        if (!m_store->insertLine(sheet.id, &line) ||
            (counted.outcome && !m_store->setOutcome(line.id, counted.outcome, {})))
            return {};
    }
    // Read back so the returned copy holds the store's view after the lines went in;
    // countsAddedIntoANewSheet compares it with the part after the merge.
    return reread(sheet.id);
}

// "barcode=quantity name" of each line, separated by "; ".
QString TestSheetMerge::linesOf(qint64 sheetId) {
    // On a failed read the store's error text is returned in place of the lines, so a failing
    // QCOMPARE shows why.
    QList<SheetLine> lines;
    if (!m_store->lines(sheetId, &lines))
        return m_store->errorString();
    QStringList texts;
    for (const SheetLine &line : lines)
        texts.append(line.barcode + u'=' + line.quantity + u' ' + line.name);
    return texts.join(QStringLiteral("; "));
}

SheetInfo TestSheetMerge::reread(qint64 sheetId) {
    SheetInfo sheet;
    // The result of sheet() is not checked; a failed read leaves the default SheetInfo.
    m_store->sheet(sheetId, &sheet);
    return sheet;
}

// Shelf and store room counted apart: one sheet with their sums, in the order the barcodes first
// came, counted when the latest part was; the two kept as history, neither sent nor changed again.
void TestSheetMerge::countsAddedIntoANewSheet() {
    // Shelf: X counted five with no name, then Y with a name and a refused outcome.
    const SheetInfo shelf = make(
        QStringLiteral("前台"),
        {{QStringLiteral("X"),
          QStringLiteral("5"),
          std::nullopt,
          {},
          QStringLiteral("2026-12-14T09:00:00.000Z")},
         {QStringLiteral("Y"), QStringLiteral("2.5"), Outcome::Refused, QStringLiteral("茶")}});
    // Store room: Z with neither a name nor a count time, then X counted twelve with a name, at a
    // later time than the shelf's X, and marked not sent.
    const SheetInfo storeRoom =
        make(QStringLiteral("后仓"),
             {{QStringLiteral("Z"), QStringLiteral("3")},
              {QStringLiteral("X"), QStringLiteral("12"), Outcome::NotSent, QStringLiteral("可乐"),
               QStringLiteral("2026-12-14T10:00:00.000Z")}});
    QVERIFY(shelf.id && storeRoom.id);

    const Result<SheetInfo, QStringList> merged =
        mergeStockTakes(*m_store, {shelf.id, storeRoom.id}, QStringLiteral("合并"));
    QVERIFY2(merged, merged ? "" : qPrintable(merged.error().join(u'\n')));
    QCOMPARE(merged->kind, BatchKind::StockTake);
    QCOMPARE(merged->shopId, kShop);
    QCOMPARE(merged->state(), SheetState::Draft);
    // X is 5 + 12 = 17 and takes the only name it had; X and Y keep the shelf sheet's order, Z
    // follows as first seen in the store room, and its empty name leaves the trailing blank.
    QCOMPARE(linesOf(merged->id), QStringLiteral("X=17 可乐; Y=2.5 茶; Z=3 "));
    QList<SheetLine> lines;
    QVERIFY(m_store->lines(merged->id, &lines));
    // The later of X's two count times.
    QCOMPARE(lines.first().countedAt, QStringLiteral("2026-12-14T10:00:00.000Z"));
    // Neither the refused nor the not-sent outcome of the parts is carried into the merged line.
    QCOMPARE(lines.first().outcome, std::nullopt);
    // Z had no count time, so it takes the creation time of the sheet it came from, in ISO form
    // with milliseconds.
    QCOMPARE(lines.last().countedAt, storeRoom.created.toString(Qt::ISODateWithMs));

    for (const SheetInfo &part : {shelf, storeRoom}) {
        const SheetInfo now = reread(part.id);
        QCOMPARE(now.mergedInto, merged->id);
        QCOMPARE(now.state(), SheetState::Merged);
        QCOMPARE(sheetStateText(now.state()), QStringLiteral("已合并"));
        // Kept as it was.
        QCOMPARE(now.lines, part.lines);
        // A model on a merged part opens read-only, and a scan there fails with the merged-sheet
        // text rather than a store error.
        SheetModel model(m_store.get());
        QVERIFY(model.load(part.id));
        QVERIFY(model.isReadOnly());
        QSignalSpy refused(&model, &SheetModel::storeFailed);
        QVERIFY(!model.scan(QStringLiteral("X")));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), mergedSheetText());
        QList<SheetLine> partLines;
        QVERIFY(m_store->lines(part.id, &partLines));
        // The send fails with the merged-sheet text, not with a network error from the URL on port
        // 1.
        SheetSend send({QStringLiteral("https://localhost:1"),
                        {},
                        std::chrono::seconds(1),
                        m_dir->filePath(QStringLiteral("journal.sqlite"))},
                       kShop, now, partLines);
        QCOMPARE(send.send(), SheetSend::Status::Failed);
        QCOMPARE(send.errorString(), mergedSheetText());
    }
    // Their counts are in the merged sheet alone: nobody is told of them elsewhere.
    const SheetInfo next =
        make(QStringLiteral("再盘"), {{QStringLiteral("X"), QStringLiteral("1")}});
    QHash<QString, OtherCount> others;
    // Only the merged sheet's three barcodes show up, with X under the merged title and the sum
    // 17, not the parts' own 5 and 12.
    QVERIFY(m_store->otherCounts(next, {}, &others));
    QCOMPARE(others.keys().size(), 3);
    QCOMPARE(others.value(QStringLiteral("X")),
             (OtherCount{QStringLiteral("合并"), QStringLiteral("17")}));
}

void TestSheetMerge::refused_data() {
    QTest::addColumn<QList<int>>("chosen"); // of the sheets made below, by place
    QTest::addColumn<QStringList>("reasons");

    // A single sheet is too few to merge.
    QTest::newRow("one sheet") << QList<int>{0} << QStringList{mergeTooFewText()};
    // Place 1 is the stock-in sheet.
    QTest::newRow("a stock-in sheet")
        << QList<int>{0, 1} << QStringList{QStringLiteral("“入库”不是盘点单：只有盘点单能合并")};
    // Place 2 belongs to shop 100002.
    QTest::newRow("another shop's")
        << QList<int>{0, 2}
        << QStringList{
               QStringLiteral("盘点单“别的店”是店铺 100002 的，不能和店铺 100001 的盘点单合并")};
    // The service set the stock to this count already; added to, it would count twice.
    QTest::newRow("a count acknowledged, one unknown")
        << QList<int>{0, 3}
        << QStringList{
               QStringLiteral("盘点单“发过的”第 2 行（条码 Y）服务已经记下了：已经发给服务的"
                              "数量不能再相加。只合并还没有发送过的盘点单"),
               QStringLiteral("盘点单“发过的”第 3 行（条码 Z）上次发送结果未知，服务可能"
                              "已经记下：已经发给服务的数量不能再相加。只合并还没有发送过的"
                              "盘点单")};
    // Place 0 gives X a count of 4, so 100000000 + 4 = 100000004, nine digits, and the merge
    // refuses it.
    QTest::newRow("a sum too long for the field")
        << QList<int>{0, 4}
        << QStringList{QStringLiteral("条码 X 的数量相加是 100000004，放不进盘点数量一栏：请先改正"
                                      "各单里这个条码的数量")};
}

void TestSheetMerge::refused() {
    QFETCH(QList<int>, chosen);
    QFETCH(QStringList, reasons);
    // Made in the same order for every row, so chosen indexes into it: 0 the shelf, 1 stock-in, 2
    // another shop, 3 a refused, an acknowledged and an unknown line, 4 the large count.
    const QList<SheetInfo> made{
        make(QStringLiteral("前台"), {{QStringLiteral("X"), QStringLiteral("4")}}),
        make(QStringLiteral("入库"), {{QStringLiteral("X"), QStringLiteral("1")}},
             BatchKind::StockIn),
        make(QStringLiteral("别的店"), {{QStringLiteral("X"), QStringLiteral("1")}},
             BatchKind::StockTake, QStringLiteral("100002")),
        make(QStringLiteral("发过的"),
             {{QStringLiteral("X"), QStringLiteral("1"), Outcome::Refused},
              {QStringLiteral("Y"), QStringLiteral("1"), Outcome::Acknowledged},
              {QStringLiteral("Z"), QStringLiteral("1"), Outcome::Unknown}}),
        make(QStringLiteral("很多"), {{QStringLiteral("X"), QStringLiteral("100000000")}}),
    };
    QList<qint64> ids;
    for (const int place : chosen)
        ids.append(made.at(place).id);
    const Result<SheetInfo, QStringList> merged =
        mergeStockTakes(*m_store, ids, QStringLiteral("合并"));
    QVERIFY(!merged);
    QCOMPARE(merged.error(), reasons);
    QList<SheetInfo> sheets;
    QVERIFY(m_store->sheets(&sheets));
    // A refused merge writes nothing: no new sheet appears and no sheet is marked as merged.
    QCOMPARE(sheets.size(), made.size());
    for (const SheetInfo &sheet : std::as_const(sheets))
        QCOMPARE(sheet.mergedInto, 0);

    // Merged once, a sheet is not merged again.
    if (QTest::currentDataTag() == QByteArrayLiteral("one sheet")) {
        const SheetInfo other =
            make(QStringLiteral("后仓"), {{QStringLiteral("X"), QStringLiteral("1")}});
        // The shelf and other are merged first; merging other again, together with a new sheet, is
        // then refused, and the reason names only other.
        QVERIFY(mergeStockTakes(*m_store, {made.first().id, other.id}, QStringLiteral("合并")));
        const SheetInfo third =
            make(QStringLiteral("仓库"), {{QStringLiteral("X"), QStringLiteral("1")}});
        const Result<SheetInfo, QStringList> again =
            mergeStockTakes(*m_store, {third.id, other.id}, QStringLiteral("又一次"));
        QVERIFY(!again);
        QCOMPARE(again.error(),
                 QStringList{QStringLiteral("盘点单“后仓”已经合并过了，不能再合并")});
    }
}

// The outcome given to the merged sheet's first line before the sheet is deleted, and whether the
// parts then leave the merged state.
void TestSheetMerge::deletingTheMergedSheet_data() {
    QTest::addColumn<std::optional<Outcome>>("sent"); // the merged sheet's line
    QTest::addColumn<bool>("partsCountAgain");
    QTest::newRow("never sent") << std::optional<Outcome>() << true;
    QTest::newRow("refused") << std::optional<Outcome>(Outcome::Refused) << true;
    // The parts' older counts sent after it would undo it.
    QTest::newRow("acknowledged") << std::optional<Outcome>(Outcome::Acknowledged) << false;
    QTest::newRow("unknown") << std::optional<Outcome>(Outcome::Unknown) << false;
}

// Deleting the merged sheet undoes the merge while the service has taken none of its counts.
void TestSheetMerge::deletingTheMergedSheet() {
    QFETCH(std::optional<Outcome>, sent);
    QFETCH(bool, partsCountAgain);
    const SheetInfo shelf =
        make(QStringLiteral("前台"), {{QStringLiteral("X"), QStringLiteral("1")}});
    const SheetInfo room =
        make(QStringLiteral("后仓"), {{QStringLiteral("X"), QStringLiteral("2")}});
    const Result<SheetInfo, QStringList> merged =
        mergeStockTakes(*m_store, {shelf.id, room.id}, QStringLiteral("合并"));
    QVERIFY(merged);
    QList<SheetLine> lines;
    QVERIFY(m_store->lines(merged->id, &lines));
    // Only the first line gets an outcome; with nullopt nothing is set.
    if (sent)
        QVERIFY(m_store->setOutcome(lines.first().id, sent, {}));
    // Deleting succeeds in every row; the parts leave the merged state only when the merged count
    // was never sent or was refused.
    QVERIFY(m_store->deleteSheet(merged->id));
    for (const SheetInfo &part : {shelf, room})
        QCOMPARE(reread(part.id).state() == SheetState::Merged, !partsCountAgain);
}

QTEST_GUILESS_MAIN(TestSheetMerge)
#include "tst_sheetmerge.moc"
