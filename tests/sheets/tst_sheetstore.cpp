/*
 * Tests SheetStore, which keeps stock-in and stock-take sheets and their lines in an SQLite file
 * under a folder, against a fresh temporary store per test. init opens a writable store that most
 * tests use, while other tests open stores of their own to check locking, file permissions,
 * unusable files, upgrading an older file and surviving a kill. killedDuringBurst runs this same
 * executable as a child via the --scan-burst switch handled in main, which writes scans until the
 * parent kills it. The parent then checks that every scan the child reported is still in the
 * store.
 */
#include "sheets/sheetrowsource.h"
#include "sheets/sheetstore.h"
#include "testing/buildpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro::sheets;
using veltaro::batch::Outcome;

namespace {

// Permission flags for a file only its owner may read and write; the folder variant adds the
// owner's execute bit so the folder can be entered.
constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = kOwnerFile | QFile::ExeOwner;

// Builds a line with only a barcode and a quantity, as a single scan would produce; the quantity
// defaults to "1".
SheetLine line(const QString &barcode, const QString &quantity = QStringLiteral("1")) {
    SheetLine line;
    line.barcode = barcode;
    line.quantity = quantity;
    return line;
}

// The barcodes of the sheet's lines in their order, separated by blanks.
QString barcodesOf(SheetStore &store, qint64 sheetId) {
    QList<SheetLine> lines;
    // On failure the error text is returned in place of barcodes, so a QCOMPARE against the
    // expected barcodes fails and shows why.
    if (!store.lines(sheetId, &lines))
        return QStringLiteral("error: ") + store.errorString();
    QStringList barcodes;
    for (const SheetLine &line : lines)
        barcodes.append(line.barcode);
    return barcodes.join(u' ');
}

// The child of killedDuringBurst: scans into a new sheet of the store in FOLDER until it is
// killed, and prints each scan's barcode and the line's quantity once it is committed.
int scanBurst(const QString &folder) {
    // Returns 1 on any failure, including finding the store read-only, so the parent sees a normal
    // exit rather than the crash exit it expects after killing.
    SheetStore store;
    SheetInfo sheet;
    QFile out;
    if (!store.open(folder) || store.isReadOnly() ||
        !store.createSheet(BatchKind::StockIn, QStringLiteral("100001"), QStringLiteral("burst"),
                           &sheet) ||
        // The descriptor, not stdio's buffer: what is printed is in the pipe before the next scan.
        !out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    // The first output line names the sheet; the parent drops it with takeFirst before reading
    // scans.
    out.write("sheet " + QByteArray::number(sheet.id) + '\n');
    QHash<QString, SheetLine> lines;
    // The bound is never meant to be reached; the parent kills the child after a few hundred
    // scans.
    for (int scan = 0; scan < 1000000; ++scan) {
        // Only 37 barcodes recur, so most scans raise the quantity of an existing line; for
        // example scan 40 gives barcode "693", last seen at scan 3.
        const QString barcode = QStringLiteral("69%1").arg(scan % 37);
        // The hash mirrors what was committed: a first sighting inserts a line, and the stored
        // copy keeps the id that insertLine assigned so later updates reach that row.
        auto found = lines.find(barcode);
        if (found == lines.end()) {
            SheetLine scanned = line(barcode);
            if (!store.insertLine(sheet.id, &scanned))
                return 1;
            found = lines.insert(barcode, scanned);
        } else {
            // Quantities are strings, so they are parsed, incremented and written back; the third
            // scan of "690" stores "3".
            found->quantity = QString::number(found->quantity.toInt() + 1);
            if (!store.updateLine(*found))
                return 1;
        }
        // Written only after the insert or update has returned, so every printed quantity was
        // committed before it was printed.
        out.write(barcode.toLatin1() + ' ' + found->quantity.toLatin1() + '\n');
    }
    return 0;
}

} // namespace

// Each test slot runs between init and cleanup, so every test starts with an empty, writable store
// in a new temporary folder.
class TestSheetStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sheets();
    void linesRoundTrip();
    void linesInOrder();
    void oneChangeIsOneTransaction();
    void keptPrivate();
    void secondInstanceOnlyReads();
    void unusableStore_data();
    void unusableStore();
    void syncedAfterChange();
    void killedDuringBurst();
    void storeOfTheVersionBefore();
    void otherCountsOfTheShop();

private:
    // Owns the temporary folder; destroying it removes the folder and the store files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The writable store opened by init in the folder's "veltaro" subfolder.
    std::unique_ptr<SheetStore> m_store;
};

// Fails the test at once if the store opens read-only, which would mean another writer holds the
// lock.
void TestSheetStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<SheetStore>();
    QVERIFY2(m_store->open(m_dir->filePath(QStringLiteral("veltaro"))),
             qPrintable(m_store->errorString()));
    QVERIFY(!m_store->isReadOnly());
}

void TestSheetStore::cleanup() {
    // The store is closed before the folder is deleted, so its files are no longer in use when
    // they are removed.
    m_store.reset();
    m_dir.reset();
}

void TestSheetStore::sheets() {
    SheetInfo stockIn;
    SheetInfo stockTake;
    QVERIFY(m_store->createSheet(BatchKind::StockIn, QStringLiteral("100001"),
                                 QStringLiteral("入库 12月"), &stockIn));
    QVERIFY(m_store->createSheet(BatchKind::StockTake, QStringLiteral("100002"),
                                 QStringLiteral("盘点"), &stockTake));
    QCOMPARE(stockIn.kind, BatchKind::StockIn);
    QCOMPARE(stockIn.shopId, QStringLiteral("100001"));
    QCOMPARE(stockIn.title, QStringLiteral("入库 12月"));
    QVERIFY(stockIn.created.isValid());
    // A new sheet's change time equals its creation time, and it starts with no lines in the Draft
    // state.
    QCOMPARE(stockIn.changed, stockIn.created);
    QCOMPARE(stockIn.lines, 0);
    QCOMPARE(stockIn.state(), SheetState::Draft);
    QCOMPARE(stockTake.kind, BatchKind::StockTake);
    QVERIFY(!stockIn.uid.isEmpty());
    QVERIFY(stockIn.uid != stockTake.uid);

    // The one changed last comes first.
    QVERIFY(m_store->renameSheet(stockIn.id, QStringLiteral("入库 1月")));
    QList<SheetInfo> sheets;
    QVERIFY(m_store->sheets(&sheets));
    QCOMPARE(sheets.size(), 2);
    QVERIFY(sheets.at(0).changed >= sheets.at(1).changed);
    // The renamed sheet is picked by id rather than by position, because two sheets may share a
    // change time and the order check above allows ties.
    const SheetInfo renamed = sheets.at(sheets.at(0).id == stockIn.id ? 0 : 1);
    QCOMPARE(renamed.id, stockIn.id);
    QCOMPARE(renamed.title, QStringLiteral("入库 1月"));
    QVERIFY(renamed.changed >= stockIn.changed);
    QCOMPARE(renamed.created, stockIn.created);
    QCOMPARE(renamed.uid, stockIn.uid);
    QCOMPARE(renamed.kind, BatchKind::StockIn);

    // A deleted sheet takes its lines along, and neither its id nor its uid comes back.
    SheetLine scanned = line(QStringLiteral("6901234567892"));
    QVERIFY(m_store->insertLine(stockIn.id, &scanned));
    QVERIFY(m_store->deleteSheet(stockIn.id));
    // Every operation on a deleted sheet fails and leaves an error message behind.
    QVERIFY(!m_store->deleteSheet(stockIn.id));
    QVERIFY(!m_store->renameSheet(stockIn.id, QStringLiteral("x")));
    QVERIFY(!m_store->errorString().isEmpty());
    QList<SheetLine> lines;
    // Reading lines of a sheet that no longer exists succeeds with an empty list, which shows its
    // lines went with it.
    QVERIFY(m_store->lines(stockIn.id, &lines));
    QVERIFY(lines.isEmpty());
    SheetInfo again;
    // An empty title is accepted.
    QVERIFY(m_store->createSheet(BatchKind::StockIn, QStringLiteral("100001"), {}, &again));
    QVERIFY(again.id != stockIn.id);
    QVERIFY(again.uid != stockIn.uid);
    QVERIFY(m_store->sheets(&sheets));
    // Two sheets: the stock-take sheet and the one just made.
    QCOMPARE(sheets.size(), 2);
}

void TestSheetStore::linesRoundTrip() {
    SheetInfo sheet;
    QVERIFY(m_store->createSheet(BatchKind::StockIn, QStringLiteral("100001"), {}, &sheet));
    SheetLine full;
    full.barcode = QStringLiteral("6901234567892");
    full.name = QStringLiteral("矿泉水 \"550ml\"");
    full.goodsNo = QStringLiteral("A-1");
    full.size = QStringLiteral("550ml");
    full.quantity = QStringLiteral("1.25");
    full.costPrice = QStringLiteral("1,234.50");
    full.retailPrice = QStringLiteral("２");
    full.memberPrice = QString(); // null: read back as empty
    full.typed = TypedName | TypedRetailPrice;
    full.lookup = Lookup::Found;
    full.countedAt = QStringLiteral("2026-12-14T08:00:00.125Z");
    SheetLine bare = line(QStringLiteral("X1"));
    bare.lookup = Lookup::Failed;
    QVERIFY(m_store->insertLine(sheet.id, &full));
    QVERIFY(m_store->insertLine(sheet.id, &bare));
    // insertLine writes the new id back into the line it was given, and ids increase in insertion
    // order.
    QVERIFY(full.id > 0);
    QVERIFY(bare.id > full.id);

    QList<SheetLine> lines;
    QVERIFY(m_store->lines(sheet.id, &lines));
    // Comparing whole lists requires every field to survive the round trip, including text in
    // quotes, a comma, a full-width digit and the typed flags.
    QCOMPARE(lines, (QList<SheetLine>{full, bare}));

    full.quantity = QStringLiteral("3");
    full.typed |= TypedSize;
    QVERIFY(m_store->updateLine(full));
    QVERIFY(m_store->setOutcome(full.id, Outcome::Acknowledged, QStringLiteral("成功")));
    QVERIFY(m_store->setOutcome(bare.id, Outcome::Unknown, QStringLiteral("超时")));
    full.outcome = Outcome::Acknowledged;
    full.detail = QStringLiteral("成功");
    bare.outcome = Outcome::Unknown;
    bare.detail = QStringLiteral("超时");
    QVERIFY(m_store->lines(sheet.id, &lines));
    QCOMPARE(lines, (QList<SheetLine>{full, bare}));
    // sheet() reloads the counts: one of two lines acknowledged puts the sheet in PartlySent.
    QVERIFY(m_store->sheet(sheet.id, &sheet));
    QCOMPARE(sheet.lines, 2);
    QCOMPARE(sheet.acknowledged, 1);
    QCOMPARE(sheet.state(), SheetState::PartlySent);

    // Sending again clears an outcome; a line put back keeps its id.
    QVERIFY(m_store->setOutcome(bare.id, std::nullopt, {}));
    QVERIFY(m_store->removeLines(sheet.id, {bare.id}));
    QVERIFY(m_store->sheet(sheet.id, &sheet));
    QCOMPARE(sheet.state(), SheetState::Sent);
    bare.outcome.reset();
    bare.detail.clear();
    const qint64 id = bare.id;
    // bare still carries its old id, and inserting it again reuses that id instead of assigning a
    // new one.
    QVERIFY(m_store->insertLine(sheet.id, &bare));
    QCOMPARE(bare.id, id);
    QVERIFY(m_store->lines(sheet.id, &lines));
    QCOMPARE(lines, (QList<SheetLine>{full, bare}));

    // Operations on an id that matches no row fail rather than doing nothing and succeeding.
    QVERIFY(!m_store->updateLine(line(QStringLiteral("nowhere"))));
    QVERIFY(!m_store->setOutcome(999999, Outcome::Refused, {}));
    QVERIFY(!m_store->removeLines(sheet.id, {999999}));
}

void TestSheetStore::linesInOrder() {
    SheetInfo sheet;
    QVERIFY(m_store->createSheet(BatchKind::StockTake, QStringLiteral("100001"), {}, &sheet));
    // A placement of 0 appends at the end, so A and C go in in the given order.
    QList<LinePlacement> placements{{line(QStringLiteral("A")), 0}, {line(QStringLiteral("C")), 0}};
    QVERIFY(m_store->insertLines(sheet.id, &placements));
    const qint64 a = placements.at(0).line.id;
    const qint64 c = placements.at(1).line.id;
    SheetLine b = line(QStringLiteral("B"));
    // The third argument is the id of the line to go before: B goes before C and "0" before A.
    QVERIFY(m_store->insertLine(sheet.id, &b, c));
    SheetLine first = line(QStringLiteral("0"));
    QVERIFY(m_store->insertLine(sheet.id, &first, a));
    QCOMPARE(barcodesOf(*m_store, sheet.id), QStringLiteral("0 A B C"));

    // More lines put at one place than there is room between two positions.
    QStringList expected{QStringLiteral("0"), QStringLiteral("A")};
    qint64 before = b.id;
    // Each new line goes before the one put in just before it, so the 80 lines land in reverse
    // order between A and B. The test passes only if the store keeps finding room between those
    // two positions.
    for (int i = 0; i < 80; ++i) {
        SheetLine put = line(QStringLiteral("p%1").arg(i));
        QVERIFY(m_store->insertLine(sheet.id, &put, before));
        before = put.id;
        // Inserting at index 2 each time puts the newest line directly after "0 A", matching the
        // reversed order.
        expected.insert(2, put.barcode);
    }
    expected << QStringLiteral("B") << QStringLiteral("C");
    QCOMPARE(barcodesOf(*m_store, sheet.id), expected.join(u' '));
}

void TestSheetStore::oneChangeIsOneTransaction() {
    SheetInfo sheet;
    SheetInfo other;
    QVERIFY(m_store->createSheet(BatchKind::StockIn, QStringLiteral("100001"), {}, &sheet));
    QVERIFY(m_store->createSheet(BatchKind::StockIn, QStringLiteral("100001"), {}, &other));
    SheetLine elsewhere = line(QStringLiteral("E"));
    QVERIFY(m_store->insertLine(other.id, &elsewhere));
    SheetLine kept = line(QStringLiteral("K"));
    QVERIFY(m_store->insertLine(sheet.id, &kept));

    // The second line cannot go before a line of another sheet: neither goes in.
    QList<LinePlacement> placements{{line(QStringLiteral("A")), 0},
                                    {line(QStringLiteral("B")), elsewhere.id}};
    QVERIFY(!m_store->insertLines(sheet.id, &placements));
    QVERIFY(!m_store->errorString().isEmpty());
    QCOMPARE(barcodesOf(*m_store, sheet.id), QStringLiteral("K"));
    // Nor can a line of another sheet be removed with it.
    QVERIFY(!m_store->removeLines(sheet.id, {kept.id, elsewhere.id}));
    QCOMPARE(barcodesOf(*m_store, sheet.id), QStringLiteral("K"));
    QCOMPARE(barcodesOf(*m_store, other.id), QStringLiteral("E"));
}

void TestSheetStore::keptPrivate() {
    // A folder made open by someone else is made the owner's alone.
    const QString folder = m_dir->filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, kOwnerFolder | QFile::ReadOther | QFile::ExeOther));
    SheetStore store;
    QVERIFY(store.open(folder));
    SheetInfo sheet;
    QVERIFY(store.createSheet(BatchKind::StockIn, QStringLiteral("100001"), {}, &sheet));
    // The mask keeps every QFile permission bit, so any group or other bit left set makes the
    // compare fail; on a file the test user owns, the User bits mirror the Owner bits.
    QCOMPARE(QFile::permissions(folder) & 0x7777,
             kOwnerFolder | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    // Checked after a write while the store is still open, so the SQLite write-ahead log and
    // shared-memory files exist alongside the database and the lock file.
    for (const char *suffix : {"", "-wal", "-shm", ".lock"}) {
        const QString file = store.path() + QLatin1String(suffix);
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(QFile::permissions(file) & 0x7777,
                 kOwnerFile | QFile::ReadUser | QFile::WriteUser);
    }
}

void TestSheetStore::secondInstanceOnlyReads() {
    SheetInfo sheet;
    QVERIFY(m_store->createSheet(BatchKind::StockIn, QStringLiteral("100001"), {}, &sheet));
    SheetLine scanned = line(QStringLiteral("6901234567892"));
    QVERIFY(m_store->insertLine(sheet.id, &scanned));

    auto second = std::make_unique<SheetStore>();
    // A second store on the same folder still opens, but only for reading, and its error string
    // explains why.
    QVERIFY(second->open(m_dir->filePath(QStringLiteral("veltaro"))));
    QVERIFY(second->isReadOnly());
    const QString why = second->errorString();
    QVERIFY2(why.contains(QStringLiteral("另一个入库单与盘点单窗口")), qPrintable(why));
    QCOMPARE(barcodesOf(*second, sheet.id), QStringLiteral("6901234567892"));

    SheetInfo made;
    SheetLine more = line(QStringLiteral("X"));
    QList<LinePlacement> placements{{more, 0}};
    QVERIFY(!second->createSheet(BatchKind::StockIn, QStringLiteral("100001"), {}, &made));
    QVERIFY(!second->renameSheet(sheet.id, QStringLiteral("x")));
    QVERIFY(!second->insertLine(sheet.id, &more));
    QVERIFY(!second->insertLines(sheet.id, &placements));
    QVERIFY(!second->updateLine(scanned));
    QVERIFY(!second->setOutcome(scanned.id, Outcome::Acknowledged, {}));
    QVERIFY(!second->removeLines(sheet.id, {scanned.id}));
    QVERIFY(!second->deleteSheet(sheet.id));
    // None of the refused writes replaces the read-only explanation with another message.
    QCOMPARE(second->errorString(), why);

    // What the writer commits, the reader sees; once the writer is gone, the next one writes.
    SheetLine later = line(QStringLiteral("Y"));
    QVERIFY(m_store->insertLine(sheet.id, &later));
    // The reader sees the writer's commit without reopening.
    QCOMPARE(barcodesOf(*second, sheet.id), QStringLiteral("6901234567892 Y"));
    QList<SheetInfo> sheets;
    QVERIFY(m_store->sheets(&sheets));
    QCOMPARE(sheets.size(), 1);
    // Once both instances are closed the lock is free, and a third instance gets write access.
    m_store.reset();
    second.reset();
    SheetStore third;
    QVERIFY(third.open(m_dir->filePath(QStringLiteral("veltaro"))));
    QVERIFY(!third.isReadOnly());
    QVERIFY(third.renameSheet(sheet.id, QStringLiteral("x")));
}

void TestSheetStore::unusableStore_data() {
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("says");
    // Each row names how the store is spoiled and a fragment the error message must contain.
    QTest::newRow("folder is a file") << QStringLiteral("file") << QStringLiteral("无法创建文件夹");
    QTest::newRow("not a database") << QStringLiteral("garbage") << QStringLiteral("单据文件");
    QTest::newRow("newer version") << QStringLiteral("newer") << QStringLiteral("更新版本");
}

void TestSheetStore::unusableStore() {
    QFETCH(QString, make);
    QFETCH(QString, says);
    const QString folder = m_dir->filePath(QStringLiteral("other"));
    QString opened = folder;
    QVERIFY(QDir().mkpath(folder));
    // The database file name the store uses inside its folder, as the file copied from the fixture
    // shows.
    QFile file(folder + QStringLiteral("/sheets.sqlite"));
    if (make == u"file") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Here the path handed to open is the file itself, so the store cannot make a folder
        // there.
        opened = file.fileName();
    } else if (make == u"garbage") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' do not form an SQLite header, so the store must reject the file
        // instead of treating it as empty.
        file.write(QByteArray(8192, 'x'));
    } else {
        // A valid store is made first, then a separate connection sets a schema version above what
        // the store knows.
        SheetStore store;
        QVERIFY(store.open(folder));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), make);
            db.setDatabaseName(store.path());
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 99")));
        }
        QSqlDatabase::removeDatabase(make);
    }
    file.close();
    SheetStore store;
    // After a failed open, every later call fails as well, instead of acting on a half-opened
    // store.
    QVERIFY(!store.open(opened));
    QVERIFY2(store.errorString().contains(says), qPrintable(store.errorString()));
    QList<SheetInfo> sheets;
    QVERIFY(!store.sheets(&sheets));
    SheetInfo sheet;
    QVERIFY(!store.createSheet(BatchKind::StockIn, QStringLiteral("100001"), {}, &sheet));
}

void TestSheetStore::syncedAfterChange() {
    // Records each emission of synced along with its first argument, which is read as a bool
    // below.
    QSignalSpy synced(m_store.get(), &SheetStore::synced);
    SheetInfo sheet;
    QVERIFY(m_store->createSheet(BatchKind::StockIn, QStringLiteral("100001"), {}, &sheet));
    for (int i = 0; i < 20; ++i) {
        SheetLine scanned = line(QString::number(i));
        QVERIFY(m_store->insertLine(sheet.id, &scanned));
    }
    // A burst is synced together, not line by line: the sync under way when it began, then
    // one for all of it.
    QTRY_COMPARE(synced.size(), 2);
    QVERIFY(synced.at(0).at(0).toBool());
    QVERIFY(synced.at(1).at(0).toBool());
}

void TestSheetStore::killedDuringBurst() {
    const QString folder = m_dir->filePath(QStringLiteral("burst"));
    QProcess child;
    // The child's error output goes straight to the test's, so a failure in it stays visible.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray output;
    connect(&child, &QProcess::readyReadStandardOutput, this,
            [&] { output += child.readAllStandardOutput(); });
    // Starts this same test binary with the switch that main passes to scanBurst.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--scan-burst"), folder});
    // Waits up to 60 seconds for more than 400 reported scans, or stops early if the child has
    // exited on its own.
    QTRY_VERIFY_WITH_TIMEOUT(output.count('\n') > 400 || child.state() == QProcess::NotRunning,
                             60000);
    // The kill must arrive while the child is still scanning; a child that had exited with an
    // error would not give CrashExit.
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Collects output that arrived after the last readyRead signal.
    output += child.readAllStandardOutput();

    // Every scan the child reported is there; the last one it made may be there unreported.
    QList<QByteArray> reported = output.split('\n');
    reported.removeLast(); // a line cut by the kill, or nothing
    QVERIFY(reported.size() > 400);
    // What remains after the sheet line are complete "barcode quantity" lines.
    QVERIFY(reported.takeFirst().startsWith("sheet "));
    QHash<QString, int> last;
    for (const QByteArray &scan : std::as_const(reported)) {
        const QList<QByteArray> fields = scan.split(' ');
        // Later lines overwrite earlier ones, so each barcode keeps its last reported quantity.
        last[QString::fromLatin1(fields.at(0))] = fields.at(1).toInt();
    }
    // The first store is closed here, and a new one opens the child's folder.
    m_store.reset();
    SheetStore store;
    QVERIFY(store.open(folder));
    QVERIFY(!store.isReadOnly()); // the lock of a killed program is taken over
    QList<SheetInfo> sheets;
    QVERIFY(store.sheets(&sheets));
    QCOMPARE(sheets.size(), 1);
    QList<SheetLine> lines;
    QVERIFY(store.lines(sheets.first().id, &lines));
    int stored = 0;
    for (const SheetLine &line : std::as_const(lines)) {
        // value() returns 0 for a barcode never reported, so an unreported line counts its whole
        // quantity as unreported.
        const int reportedQuantity = last.value(line.barcode);
        QVERIFY2(line.quantity.toInt() >= reportedQuantity, qPrintable(line.barcode));
        // Sums what was committed but not printed; for example, a line reported at 5 and stored as
        // 6 adds 1.
        stored += line.quantity.toInt() - reportedQuantity;
        last.remove(line.barcode);
    }
    // Every reported barcode must have been found among the stored lines.
    QVERIFY2(last.isEmpty(), qPrintable(last.keys().join(u' ')));
    // The child commits a single change per scan and prints after each commit, so at most one
    // change can be stored unreported.
    QVERIFY2(stored <= 1, qPrintable(QString::number(stored)));
}

// A store written by the version before (fixtures/README.md) is brought up to this version in
// place: everything it held stays, its lines count from their sheet's creation, and new counts
// keep their own times.
void TestSheetStore::storeOfTheVersionBefore() {
    // The fixture folder comes from the build paths under the VELTARO_FIXTURES key.
    const QString fixture =
        veltaro::test::buildPath("VELTARO_FIXTURES") + QStringLiteral("/a5bde55/sheets");
    const QString folder = m_dir->filePath(QStringLiteral("before"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(fixture + QStringLiteral("/sheets.sqlite"),
                        folder + QStringLiteral("/sheets.sqlite")));
    // Makes the copy readable and writable by its owner alone, whatever permissions it came with.
    QFile::setPermissions(folder + QStringLiteral("/sheets.sqlite"), kOwnerFile);
    // Reads the file's user_version through a separate named connection, returning -1 if opening
    // or querying fails.
    const auto version = [&folder] {
        int found = -1;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version"));
            db.setDatabaseName(folder + QStringLiteral("/sheets.sqlite"));
            QSqlQuery query(db);
            if (db.open() && query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
                found = query.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("version"));
        return found;
    };
    // Before the store opens the copy, the file still has schema version 1.
    QCOMPARE(version(), 1);

    SheetStore store;
    QVERIFY2(store.open(folder), qPrintable(store.errorString()));
    QList<SheetInfo> sheets;
    QVERIFY(store.sheets(&sheets));
    QCOMPARE(sheets.size(), 2);
    const SheetInfo exported = sheets.last();
    QCOMPARE(exported.title, QStringLiteral("导出的单"));
    QCOMPARE(exported.created.toString(Qt::ISODateWithMs),
             QStringLiteral("2026-12-14T10:37:02.111Z"));
    QList<SheetLine> lines;
    QVERIFY(store.lines(exported.id, &lines));
    QCOMPARE(barcodesOf(store, exported.id), QStringLiteral("S1 S2"));
    QCOMPARE(lines.last().quantity, QStringLiteral("2"));
    QCOMPARE(lines.last().outcome, Outcome::AcknowledgedBefore);
    // Lines from the older file carry no count time of their own.
    QVERIFY(lines.last().countedAt.isEmpty());

    lines.last().countedAt = QStringLiteral("2026-12-14T12:00:00.000Z");
    QVERIFY(store.updateLine(lines.last()));
    SheetLine added = line(QStringLiteral("S3"));
    added.countedAt = QStringLiteral("2026-12-14T12:00:01.000Z");
    QVERIFY(store.insertLine(exported.id, &added));
    QList<SheetLine> again;
    QVERIFY(store.lines(exported.id, &again));
    // Both the updated old line and the new one keep the count times given to them.
    QCOMPARE(again, lines + QList<SheetLine>{added});
    // A line from before counts, as far as anyone knows, from when its sheet was made.
    SheetRowSource counted(exported, again);
    veltaro::batch::CheckedRow row;
    for (const QString &expected :
         {QStringLiteral("2026-12-14T10:37:02.111Z"), QStringLiteral("2026-12-14T12:00:00.000Z"),
          QStringLiteral("2026-12-14T12:00:01.000Z")}) {
        QCOMPARE(counted.next(&row), veltaro::batch::RowSource::Status::Row);
        QCOMPARE(row.countedAt, expected);
    }
    // Opening the store raised the file to version 2 in place.
    QCOMPARE(version(), 2);
}

// What a stock-take sheet is told of its barcodes' counts elsewhere: the shop's other stock-take
// sheets' lines still to be sent, or taken since it was begun; not its own, another shop's, a
// stock-in's, nor an earlier count the service took before it was begun.
void TestSheetStore::otherCountsOfTheShop() {
    // Returns a default SheetInfo, whose id is 0, on any failure, so the QVERIFY on .id below
    // catches it.
    const auto make = [this](BatchKind kind, const QString &shop, const QString &title,
                             const QList<SheetLine> &lines) {
        SheetInfo sheet;
        if (!m_store->createSheet(kind, shop, title, &sheet))
            return SheetInfo();
        // Each line is taken by value so insertLine can set the id on the copy that setOutcome
        // then uses.
        for (SheetLine made : lines) {
            if (!m_store->insertLine(sheet.id, &made) ||
                (made.outcome && !m_store->setOutcome(made.id, made.outcome, {})))
                return SheetInfo();
        }
        return sheet;
    };
    // Builds a scanned line with an optional count time, marked Acknowledged if asked to.
    const auto counted = [](const QString &barcode, const QString &quantity,
                            const QString &countedAt = {}, bool acknowledged = false) {
        SheetLine made = line(barcode, quantity);
        made.countedAt = countedAt;
        if (acknowledged)
            made.outcome = Outcome::Acknowledged;
        return made;
    };
    const QString shop = QStringLiteral("100001");
    // The sheet asking; its own count of X must not be reported back to it.
    const SheetInfo asking = make(BatchKind::StockTake, shop, QStringLiteral("前台"),
                                  {counted(QStringLiteral("X"), QStringLiteral("5"))});
    QVERIFY(asking.id);
    // In another stock-take sheet of the same shop, X is still unsent and so is reported. Y was
    // acknowledged with a count time long before asking began and is left out. Z was acknowledged
    // with a count time after that and is reported.
    QVERIFY(make(BatchKind::StockTake, shop, QStringLiteral("后仓"),
                 {counted(QStringLiteral("X"), QStringLiteral("12")),
                  counted(QStringLiteral("Y"), QStringLiteral("3"),
                          QStringLiteral("2020-01-01T00:00:00.000Z"), true),
                  counted(QStringLiteral("Z"), QStringLiteral("4"),
                          QStringLiteral("2999-01-01T00:00:00.000Z"), true)})
                .id);
    // The same barcode on another shop's sheet and on a stock-in sheet must not be reported.
    QVERIFY(make(BatchKind::StockTake, QStringLiteral("100002"), QStringLiteral("别的店"),
                 {counted(QStringLiteral("X"), QStringLiteral("7"))})
                .id);
    QVERIFY(make(BatchKind::StockIn, shop, QStringLiteral("入库"),
                 {counted(QStringLiteral("X"), QStringLiteral("1"))})
                .id);

    QHash<QString, OtherCount> counts;
    // An empty barcode asks for all barcodes; each entry holds the other sheet's title and its
    // quantity.
    QVERIFY(m_store->otherCounts(asking, {}, &counts));
    QCOMPARE(counts, (QHash<QString, OtherCount>{
                         {QStringLiteral("X"), {QStringLiteral("后仓"), QStringLiteral("12")}},
                         {QStringLiteral("Z"), {QStringLiteral("后仓"), QStringLiteral("4")}}}));
    // Asking for one barcode returns only that barcode, and asking for Y returns nothing, since
    // its only count is excluded.
    QVERIFY(m_store->otherCounts(asking, QStringLiteral("X"), &counts));
    QCOMPARE(counts.keys(), QStringList{QStringLiteral("X")});
    QVERIFY(m_store->otherCounts(asking, QStringLiteral("Y"), &counts));
    QVERIFY(counts.isEmpty());
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // With exactly the switch and a folder, the binary runs as the child of killedDuringBurst
    // instead of running the tests.
    if (argc == 3 && QByteArray(argv[1]) == "--scan-burst")
        return scanBurst(QString::fromLocal8Bit(argv[2]));
    TestSheetStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sheetstore.moc"
