/*
 * Checks the shop store end to end through a fixture whose store, as the tests expect, already
 * holds shop 100001 with the password "s3cret pw" and goods with barcode 6901234567892. The tests
 * cover password hashing and login, the refusals of addShop, how stock-ins add and stock takes set
 * quantities, and the all-or-nothing rule for refused pushes and goods imports. They also cover
 * how open treats reopened, foreign and unusable files. The two helpers build the pushes the tests
 * send, set for shop 100001 and fendian "0", and tests change the shop where they need to. Each
 * test makes its own fixture, so no state passes between tests.
 */
#include "testsupport.h"

#include "standin/decimal.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace veltaro::standin;
using namespace veltaro::standin::test;

namespace {

// Builds a stock-in with a fixed price of 3.5, given as text and as 350 cents; the amount keeps
// both the text as sent and its scaled value. The amount must parse, because the optional from
// parseDecimal is dereferenced without a check.
StockIn stockIn(const QString &barcode, const QString &amount, const QString &name = {}) {
    StockIn in;
    in.shopId = QStringLiteral("100001");
    in.fendian = QStringLiteral("0");
    in.barcode = barcode;
    in.name = name;
    in.price = ExactNumber{QStringLiteral("3.5"), 350};
    in.amount = {amount, *parseDecimal(amount, kQuantityFractionDigits)};
    return in;
}

// Builds a stock take for shop 100001 with one counted row per barcode and amount pair, in the
// given order; as in stockIn, each amount must parse.
StockTake stockTake(const QList<std::pair<QString, QString>> &rows) {
    StockTake take{QStringLiteral("100001"), QStringLiteral("0"), {}};
    for (const auto &[barcode, amount] : rows)
        take.rows.append({barcode, {amount, *parseDecimal(amount, kQuantityFractionDigits)}});
    return take;
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void passwordsAreSaltedHashes();
    void addShopRefuses_data();
    void addShopRefuses();
    void replacingAPasswordRetiresTheOldOne();
    void stockInAddsAndStockTakeSets();
    void stockInNamesUnknownGoodsOnly();
    void refusedChangesStoreNothing();
    void importReplacesGoodsOrChangesNothing();
    void keepsDataAcrossReopening();
    void refusesFilesItCannotUse_data();
    void refusesFilesItCannotUse();
};

// The second shop uses the same password as the fixture's shop, so differing salts and keys show
// that each shop gets its own salt; the hash must use kFastIterations rounds, a 16-byte salt and a
// 32-byte key.
void TestStore::passwordsAreSaltedHashes() {
    StoreFixture f;
    QVERIFY(f.setUp());
    QCOMPARE(
        f.store.addShop(QStringLiteral("100002"), QStringLiteral("s3cret pw"), ShopMode::AddOnly),
        StoreStatus::Ok);
    const std::optional<PasswordHash> first = f.store.shopPasswordHash(QStringLiteral("100001"));
    const std::optional<PasswordHash> second = f.store.shopPasswordHash(QStringLiteral("100002"));
    QVERIFY(first && second);
    QCOMPARE(first->iterations, kFastIterations);
    QCOMPARE(first->salt.size(), 16);
    QCOMPARE(first->key.size(), 32);
    QVERIFY(first->salt != second->salt);
    QVERIFY(first->key != second->key);
    QVERIFY(!first->key.contains("s3cret"));

    // Nothing in the file holds the password in the clear.
    QFile file(f.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("s3cret"));
    // SQLite may hold recent writes in the -wal file beside the database, so that file is searched
    // too when it exists.
    QFile wal(f.path() + QStringLiteral("-wal"));
    if (wal.open(QIODevice::ReadOnly))
        QVERIFY(!wal.readAll().contains("s3cret"));

    QCOMPARE(f.store.checkLogin(QStringLiteral("100001"), QStringLiteral("s3cret pw")),
             LoginCheck::Accepted);
    // Login compares exactly: a trailing blank in the password, a leading blank in the shop ID and
    // an unknown shop all give the same Refused result as a wrong password.
    QCOMPARE(f.store.checkLogin(QStringLiteral("100001"), QStringLiteral("s3cret pw ")),
             LoginCheck::Refused);
    QCOMPARE(f.store.checkLogin(QStringLiteral(" 100001"), QStringLiteral("s3cret pw")),
             LoginCheck::Refused);
    QCOMPARE(f.store.checkLogin(QStringLiteral("999999"), QStringLiteral("s3cret pw")),
             LoginCheck::Refused);
}

// Each row is a call that must fail with the given status. A seven-character shop ID and a
// 21-character password are refused, and so are a blank or control character in the ID and a tab
// in the password.
void TestStore::addShopRefuses_data() {
    QTest::addColumn<QString>("shopId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<StoreStatus>("status");

    QTest::newRow("existing shop") << "100001"
                                   << "other" << StoreStatus::Exists;
    QTest::newRow("empty ID") << ""
                              << "pw" << StoreStatus::Invalid;
    QTest::newRow("seven characters") << "1000011"
                                      << "pw" << StoreStatus::Invalid;
    QTest::newRow("blank in ID") << "10 01"
                                 << "pw" << StoreStatus::Invalid;
    // The literal is split so that the hex escape \x01 ends before the digits 01; written
    // together, the escape would swallow them.
    QTest::newRow("control character in ID") << "10\x01"
                                                "01"
                                             << "pw" << StoreStatus::Invalid;
    QTest::newRow("empty password") << "100002"
                                    << "" << StoreStatus::Invalid;
    QTest::newRow("21 characters")
        << "100002" << QString(21, QLatin1Char('x')) << StoreStatus::Invalid;
    QTest::newRow("tab in password") << "100002"
                                     << "p\tw" << StoreStatus::Invalid;
}

// Besides the status, each refusal must leave an error message and change nothing. The fixture's
// shop keeps its password, even in the existing-shop row, and shop 100002 is not created.
void TestStore::addShopRefuses() {
    QFETCH(QString, shopId);
    QFETCH(QString, password);
    QFETCH(StoreStatus, status);
    StoreFixture f;
    QVERIFY(f.setUp());
    QCOMPARE(f.store.addShop(shopId, password, ShopMode::AddOnly), status);
    QVERIFY(!f.store.errorString().isEmpty());
    QCOMPARE(f.store.checkLogin(QStringLiteral("100001"), QStringLiteral("s3cret pw")),
             LoginCheck::Accepted);
    QVERIFY(!f.store.shopPasswordHash(QStringLiteral("100002")));
}

// ReplacePassword on an existing shop swaps the password, so afterwards only the new one logs in.
void TestStore::replacingAPasswordRetiresTheOldOne() {
    StoreFixture f;
    QVERIFY(f.setUp());
    QCOMPARE(f.store.addShop(QStringLiteral("100001"), QStringLiteral("new one"),
                             ShopMode::ReplacePassword),
             StoreStatus::Ok);
    QCOMPARE(f.store.checkLogin(QStringLiteral("100001"), QStringLiteral("new one")),
             LoginCheck::Accepted);
    QCOMPARE(f.store.checkLogin(QStringLiteral("100001"), QStringLiteral("s3cret pw")),
             LoginCheck::Refused);
}

// Two stock-ins of 12.5 and .25 add up; the expectations imply one million scaled units per unit,
// so 12.75 becomes 12750000. The stock take then sets rather than adds: the water drops to 3
// (3000000) and the unknown barcode 42 appears with 0.5 (500000) and no name. Each level's
// updatedAt is the time of its last change.
void TestStore::stockInAddsAndStockTakeSets() {
    StoreFixture f;
    QVERIFY(f.setUp());
    const QString water = QStringLiteral("6901234567892");
    ManualClock clock;
    QCOMPARE(f.store.recordStockIn(stockIn(water, QStringLiteral("12.5")), clock.now),
             StoreStatus::Ok);
    clock.now = clock.now.addSecs(60);
    QCOMPARE(f.store.recordStockIn(stockIn(water, QStringLiteral(".25")), clock.now),
             StoreStatus::Ok);
    QList<StockLevel> levels = f.store.stockLevels();
    QCOMPARE(levels.size(), 1);
    QCOMPARE(levels.first().quantityScaled, qint64(12750000));
    QCOMPARE(levels.first().goodsName, QString::fromUtf8("矿泉水"));
    QCOMPARE(levels.first().updatedAt, clock.now);

    clock.now = clock.now.addSecs(60);
    QCOMPARE(f.store.recordStockTake(stockTake({{water, QStringLiteral("3")},
                                                {QStringLiteral("42"), QStringLiteral("0.5")}}),
                                     clock.now),
             StoreStatus::Ok);
    levels = f.store.stockLevels();
    QCOMPARE(levels.size(), 2);
    // The level for 42 is expected before the water barcode, the order that sorting barcodes as
    // text would give.
    QCOMPARE(levels.at(0).barcode, QStringLiteral("42"));
    QCOMPARE(levels.at(0).goodsName, QString());
    QCOMPARE(levels.at(0).quantityScaled, qint64(500000));
    QCOMPARE(levels.at(1).quantityScaled, qint64(3000000));

    // Records come newest first, so the .25 stock-in leads. The oldest was received two 60-second
    // clock steps before now, hence -120. A stock-in without a cost price keeps it empty, and the
    // limit argument caps how many records come back.
    const QList<StockInRecord> ins = f.store.latestStockIns(10);
    QCOMPARE(ins.size(), 2);
    QCOMPARE(ins.first().stockIn.amount.text, QStringLiteral(".25"));
    QCOMPARE(ins.first().stockIn.price->text, QStringLiteral("3.5"));
    QVERIFY(!ins.first().stockIn.costPrice);
    QCOMPARE(ins.last().receivedAt, clock.now.addSecs(-120));
    QCOMPARE(f.store.latestStockIns(1).size(), 1);
    // Each counted row is its own record, so one stock take of two rows gives two records; the row
    // for 42 comes first.
    const QList<StockTakeRecord> takes = f.store.latestStockTakes(10);
    QCOMPARE(takes.size(), 2);
    QCOMPARE(takes.first().count.barcode, QStringLiteral("42"));
    QCOMPARE(takes.first().shopId, QStringLiteral("100001"));
}

// A name sent with a stock-in creates goods only for an unknown barcode. The known water keeps its
// name, and the new tea takes the sent name and the stock-in's price of 350 cents. An unknown
// barcode sent without a name creates no goods.
void TestStore::stockInNamesUnknownGoodsOnly() {
    StoreFixture f;
    QVERIFY(f.setUp());
    const QDateTime now = ManualClock().now;
    QCOMPARE(f.store.recordStockIn(stockIn(QStringLiteral("6901234567892"), QStringLiteral("1"),
                                           QStringLiteral("renamed")),
                                   now),
             StoreStatus::Ok);
    QCOMPARE(f.store.recordStockIn(stockIn(QStringLiteral("6900000000001"), QStringLiteral("1"),
                                           QStringLiteral("茶")),
                                   now),
             StoreStatus::Ok);
    QCOMPARE(
        f.store.recordStockIn(stockIn(QStringLiteral("6900000000002"), QStringLiteral("1")), now),
        StoreStatus::Ok);
    Goods goods;
    QCOMPARE(f.store.findGoods(QStringLiteral("6901234567892"), &goods), StoreStatus::Ok);
    QCOMPARE(goods.name, QString::fromUtf8("矿泉水"));
    QCOMPARE(f.store.findGoods(QStringLiteral("6900000000001"), &goods), StoreStatus::Ok);
    QCOMPARE(goods.name, QString::fromUtf8("茶"));
    QCOMPARE(goods.priceCents, qint64(350));
    QCOMPARE(f.store.findGoods(QStringLiteral("6900000000002"), &goods), StoreStatus::NotFound);
}

// A refused push must leave the store as it was. An unknown shop is refused for both kinds of
// push. An overflowing stock-in leaves the earlier one in place, and a stock take with one bad row
// stores none of its rows.
void TestStore::refusedChangesStoreNothing() {
    StoreFixture f;
    QVERIFY(f.setUp());
    const QDateTime now = ManualClock().now;
    StockIn unknownShop = stockIn(QStringLiteral("1"), QStringLiteral("1"));
    unknownShop.shopId = QStringLiteral("999999");
    QCOMPARE(f.store.recordStockIn(unknownShop, now), StoreStatus::UnknownShop);
    StockTake takeUnknown = stockTake({{QStringLiteral("1"), QStringLiteral("1")}});
    takeUnknown.shopId = QStringLiteral("999999");
    QCOMPARE(f.store.recordStockTake(takeUnknown, now), StoreStatus::UnknownShop);

    // The second stock-in would pass the largest quantity a stock may hold.
    const StockIn most = stockIn(QStringLiteral("1"), QStringLiteral("999999999999.99"));
    QCOMPARE(f.store.recordStockIn(most, now), StoreStatus::Ok);
    QCOMPARE(f.store.recordStockIn(most, now), StoreStatus::OutOfRange);
    // A row out of range undoes the rows before it in the same push.
    StockTake partly = stockTake({{QStringLiteral("2"), QStringLiteral("1")}});
    // This row is built by hand so that its scaled value can be exactly one past
    // maxScaledQuantity().
    partly.rows.append({QStringLiteral("3"), {QStringLiteral("x"), maxScaledQuantity() + 1}});
    QCOMPARE(f.store.recordStockTake(partly, now), StoreStatus::OutOfRange);

    // Only the first stock-in of the largest quantity survives, and the single level holds exactly
    // that amount.
    QCOMPARE(f.store.latestStockIns(10).size(), 1);
    QCOMPARE(f.store.latestStockTakes(10).size(), 0);
    QCOMPARE(f.store.stockLevels().size(), 1);
    QCOMPARE(f.store.stockLevels().first().quantityScaled, most.amount.scaled);
}

// An import updates goods whose barcode already exists and adds the rest, counting each kind. Here
// the fixture's water is updated to 水 at 150 cents and the tea is added. The second import has a
// row with an empty name, so the call fails with a message and its valid first row is not stored
// either.
void TestStore::importReplacesGoodsOrChangesNothing() {
    StoreFixture f;
    QVERIFY(f.setUp());
    ImportCounts counts;
    QVERIFY(f.store.importGoods(
        {{QStringLiteral("6901234567892"), QStringLiteral("水"), QStringLiteral("1L"), 150},
         {QStringLiteral("6900000000001"), QStringLiteral("茶"), {}, 0}},
        &counts));
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.updated, 1);
    Goods goods;
    QCOMPARE(f.store.findGoods(QStringLiteral("6901234567892"), &goods), StoreStatus::Ok);
    QCOMPARE(goods.name, QString::fromUtf8("水"));
    QCOMPARE(goods.priceCents, qint64(150));

    QVERIFY(!f.store.importGoods({{QStringLiteral("6900000000009"), QStringLiteral("x"), {}, 1},
                                  {QStringLiteral("6900000000008"), QString(), {}, 1}}));
    QVERIFY(!f.store.errorString().isEmpty());
    QCOMPARE(f.store.findGoods(QStringLiteral("6900000000009"), &goods), StoreStatus::NotFound);
}

// The first store lives in its own block, so it is destroyed and the file closed before a second
// store opens the same path and finds the shop and the stock level.
void TestStore::keepsDataAcrossReopening() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    {
        Store store(kFastIterations);
        QVERIFY(store.open(path));
        QCOMPARE(store.addShop(QStringLiteral("7"), QStringLiteral("pw"), ShopMode::AddOnly),
                 StoreStatus::Ok);
        StockIn in = stockIn(QStringLiteral("1"), QStringLiteral("2"));
        in.shopId = QStringLiteral("7");
        QCOMPARE(store.recordStockIn(in, ManualClock().now), StoreStatus::Ok);
    }
    Store store(kFastIterations);
    QVERIFY(store.open(path));
    QCOMPARE(store.checkLogin(QStringLiteral("7"), QStringLiteral("pw")), LoginCheck::Accepted);
    QCOMPARE(store.stockLevels().size(), 1);
    QVERIFY(!store.open(path)); // one file per store
}

// Open must refuse three kinds of file: plain text that is not a database, a valid database whose
// user_version is 2, and a path whose folder does not exist.
void TestStore::refusesFilesItCannotUse_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("userVersion");

    QTest::newRow("not a database")
        << "db.sqlite" << QByteArray("barcode,name\n").repeated(100) << 0;
    QTest::newRow("made by a newer version") << "db.sqlite" << QByteArray() << 2;
    QTest::newRow("folder missing") << "missing/db.sqlite" << QByteArray() << 0;
}

void TestStore::refusesFilesItCannotUse() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, userVersion);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // The newer-version file is made through a separate Qt connection named after the row's file
    // name. The handle lives only inside this block, so removeDatabase below runs after it is
    // gone.
    if (userVersion) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = %1").arg(userVersion)));
        db.close();
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QSqlDatabase::removeDatabase(name);
    // A default-constructed Store must refuse each such file and name its path in the error
    // message.
    Store store;
    QVERIFY(!store.open(path));
    QVERIFY(store.errorString().contains(path));
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
