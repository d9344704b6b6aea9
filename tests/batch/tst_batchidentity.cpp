// Which batch a file's rows belong to: the same file goes on, a copy or other content under an
// old name stops until the operator says which it is, and an old journal keeps working.
#include "batch/batchidentity.h"
#include "batch/journal.h"
#include "batch/sendplan.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::batch;

Q_DECLARE_METATYPE(veltaro::batch::BatchChoice)
Q_DECLARE_METATYPE(veltaro::batch::BatchKind)

namespace {

const QString kUrl = QStringLiteral("https://localhost:8443/app/goods/add");

// "A:1 B:2": a row per item, from line 2, barcode and quantity.
QList<PreparedRow> rowsOf(const QString &items) {
    QList<PreparedRow> rows;
    int line = 2;
    for (const QString &item : items.split(u' ', Qt::SkipEmptyParts)) {
        const QString barcode = item.section(u':', 0, 0);
        rows.append({line++, barcode,
                     QStringLiteral(R"({"barcode":"%1","amount":"%2"})")
                         .arg(barcode, item.section(u':', 1))});
    }
    return rows;
}

BatchIdentity identityOf(BatchKind kind, const QString &source, const QString &items,
                         const QString &url) {
    return {source, QCryptographicHash::hash(items.toUtf8(), QCryptographicHash::Sha256), url,
            QStringLiteral("100001"), kind};
}

// What a run of these rows would do: "stop <kind>", the edited lines, the lines left unknown, the
// lines it sends, of which the first `acknowledged` are acknowledged (-1: all of them) and the
// next `unknown` left unknown; the rest are planned only, as a run stopped before them leaves them.
QString runOnce(Journal &journal, BatchKind kind, const QString &source, const QString &items,
                BatchChoice choice, int acknowledged, const QString &url = kUrl, int unknown = 0,
                const PlanOptions &options = {}) {
    const QList<PreparedRow> rows = rowsOf(items);
    const BatchIdentity identity = identityOf(kind, source, items, url);
    const Result<IdentityCheck> check = decideBatch(journal, identity, choice, rows, options);
    if (!check)
        return check.error();
    if (!applyBatch(journal, identity, *check))
        return journal.errorString();
    QStringList said;
    if (check->stop) {
        const Problem &stop = *check->stop;
        QString why = stop.kind == Problem::Kind::ContentChanged
                          ? QStringLiteral("stop: other content")
                          : QStringLiteral("stop: booked elsewhere");
        if (stop.kind == Problem::Kind::BookedElsewhere && stop.context.value(3).toInt() > 0)
            why += QStringLiteral(" (%1 unknown)").arg(stop.context.value(3));
        if (stop.context.value(4) == u"continued")
            why += QStringLiteral(" after --continue");
        said.append(why);
    }
    for (const Problem &edited : check->editedRows)
        said.append(QStringLiteral("edited %1").arg(edited.line));
    if (check->stop)
        return said.join(QStringLiteral("; "));
    QStringList unknownLines;
    for (const RowResult &settled : check->plan.settled) {
        if (settled.outcome == Outcome::Unknown)
            unknownLines.append(QString::number(settled.line));
    }
    if (!unknownLines.isEmpty())
        said.append(QStringLiteral("unknown %1").arg(unknownLines.join(u' ')));
    QList<RowRecord> planned;
    for (const OutgoingRow &outgoing : check->plan.toSend)
        planned.append(recordOf(outgoing));
    if (!journal.markPlanned(planned))
        return journal.errorString();
    QStringList lines;
    for (const OutgoingRow &outgoing : check->plan.toSend) {
        lines.append(QString::number(outgoing.row.line));
        const bool acknowledge = acknowledged < 0 || lines.size() <= acknowledged;
        if (!acknowledge && lines.size() > acknowledged + unknown)
            continue;
        if (!journal.markSending(recordOf(outgoing)) ||
            !journal.markOutcome(outgoing.key,
                                 acknowledge ? RowState::Acknowledged : RowState::Unknown, {}))
            return journal.errorString();
    }
    said.append(QStringLiteral("send %1").arg(lines.join(u' ')).trimmed());
    return said.join(QStringLiteral("; "));
}

} // namespace

class TestBatchIdentity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondRun_data();
    void secondRun();
    void sourcesNeverBookTwice_data();
    void sourcesNeverBookTwice();
    void oldJournalKeepsWorking();
};

void TestBatchIdentity::secondRun_data() {
    QTest::addColumn<BatchKind>("kind");
    QTest::addColumn<QString>("source");  // of the second run; the first sent "in.csv"
    QTest::addColumn<QString>("service"); // of the second run; the first sent to kUrl
    QTest::addColumn<QString>("items");   // of the second run; the first sent "A:1 B:2"
    QTest::addColumn<BatchChoice>("choice");
    QTest::addColumn<QString>("expected");

    const BatchKind in = BatchKind::StockIn;
    const BatchKind take = BatchKind::StockTake;
    const QString same = QStringLiteral("A:1 B:2");
    const QString copy = QStringLiteral("/media/usb/in.csv");
    const QString here = QStringLiteral("in.csv");
    QTest::newRow("the same file again")
        << in << here << kUrl << same << BatchChoice::Ask << "send";
    QTest::newRow("a copy elsewhere")
        << in << copy << kUrl << same << BatchChoice::Ask << "stop: booked elsewhere";
    // The same content for another service is a delivery there, not a copy of this one.
    QTest::newRow("a copy elsewhere, for another service")
        << in << copy << QStringLiteral("https://other.example/app/goods/add") << same
        << BatchChoice::Ask << "send 2 3";
    QTest::newRow("a copy elsewhere, --continue")
        << in << copy << kUrl << same << BatchChoice::Continue << "send";
    QTest::newRow("a copy elsewhere, --new-batch")
        << in << copy << kUrl << same << BatchChoice::NewBatch << "send 2 3";
    QTest::newRow("other content here") << in << here << kUrl << QStringLiteral("C:1 D:1")
                                        << BatchChoice::Ask << "stop: other content";
    QTest::newRow("other content here, --continue")
        << in << here << kUrl << QStringLiteral("A:1 B:2 C:3") << BatchChoice::Continue << "send 4";
    QTest::newRow("other content here, --new-batch")
        << in << here << kUrl << QStringLiteral("A:1 B:2 C:3") << BatchChoice::NewBatch
        << "send 2 3 4";
    QTest::newRow("an edited stock-in row") << in << here << kUrl << QStringLiteral("A:5 B:2")
                                            << BatchChoice::Ask << "stop: other content; edited 2";
    QTest::newRow("an edited stock-in row, --continue")
        << in << here << kUrl << QStringLiteral("A:5 B:2") << BatchChoice::Continue
        << "edited 2; send 2";
    QTest::newRow("an edited count, --continue")
        << take << here << kUrl << QStringLiteral("A:5 B:2") << BatchChoice::Continue << "send 2";
}

void TestBatchIdentity::secondRun() {
    QFETCH(BatchKind, kind);
    QFETCH(QString, source);
    QFETCH(QString, service);
    QFETCH(QString, items);
    QFETCH(BatchChoice, choice);
    QTemporaryDir dir;
    Journal journal;
    QVERIFY(journal.open(dir.filePath(QStringLiteral("journal.sqlite"))));
    QCOMPARE(runOnce(journal, kind, QStringLiteral("in.csv"), QStringLiteral("A:1 B:2"),
                     BatchChoice::Ask, -1),
             QStringLiteral("send 2 3"));
    QTEST(runOnce(journal, kind, source, items, choice, 0, service), "expected");
}

void TestBatchIdentity::sourcesNeverBookTwice_data() {
    // Steps apart by "/", each "source|items|choice|rows acknowledged of those sent (* all)"; a
    // stock-take source begins with "take:". What each step does, apart by "/".
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("expected");

    QTest::newRow("copy, --continue, edited copy, original")
        << "in.csv|A:1 B:2|ask|*/copy.csv|A:1 B:2|ask|*/copy.csv|A:1 B:2|continue|*/"
           "copy.csv|A:1 B:2 C:3|ask|*/copy.csv|A:1 B:2 C:4|continue|*/in.csv|A:1 B:2|ask|*"
        << "send 2 3/stop: booked elsewhere/send/send 4/edited 4; send 4/send";
    QTest::newRow("original stopped, the copy sent the rest, the original again")
        << "in.csv|A:1 B:1 C:1 D:1 E:1|ask|2/copy.csv|A:1 B:1 C:1 D:1 E:1|ask|*/"
           "copy.csv|A:1 B:1 C:1 D:1 E:1|continue|*/in.csv|A:1 B:1 C:1 D:1 E:1|ask|*"
        << "send 2 3 4 5 6/stop: booked elsewhere/send 4 5 6/send";
    QTest::newRow("a new delivery of the same goods asks no more")
        << "in.csv|A:1|ask|*/next.csv|A:1 B:1|new|0/next.csv|A:1 B:1|ask|*"
        << "send 2/send 2 3/send 2 3";
    QTest::newRow("identical lines are matched one by one")
        << "in.csv|A:1|ask|*/two.csv|A:1 A:1|continue|*/in.csv|A:1|ask|*"
        << "send 2/send 3/send";
    // A row unknown (未知) in one source may have been booked: in another it is asked about,
    // then the group's unknown row, sent again only with --resend-unknown once linked.
    QTest::newRow("a row unknown in a moved file")
        << "b.csv|A:1|continue|0?1/a.csv|A:1|ask|*/a.csv|A:1|continue|*/"
           "a.csv|A:1|continue resend|*/b.csv|A:1|ask|*"
        << "send 2/stop: booked elsewhere (1 unknown)/unknown 2; send/send 2/send";
    QTest::newRow("a row unknown elsewhere, --continue --resend-unknown at once")
        << "b.csv|A:1 B:1|ask|1?1/a.csv|A:1 B:1|continue resend|*"
        << "send 2 3/unknown 3; send";
    QTest::newRow("a row unknown elsewhere, --new-batch") << "b.csv|A:1|ask|0?1/a.csv|A:1|new|*"
                                                          << "send 2/send 2";
    QTest::newRow("other content where a row is unknown") << "b.csv|A:1|ask|0?1/b.csv|A:1 A:1|ask|*"
                                                          << "send 2/stop: other content";
    // A new delivery is what the file held then: rows that come into it later are asked about.
    QTest::newRow("a row moved into a new delivery's file")
        << "a.csv|A:1|ask|*/b.csv|B:1|new|*/b.csv|A:1|continue|*/b.csv|A:1|continue link|*"
        << "send 2/send 2/stop: booked elsewhere after --continue/send";
    // One question at a time: --continue answers the edited file, then the copied rows stop.
    QTest::newRow("edited rows first, then rows booked elsewhere")
        << "in.csv|A:1 B:2|ask|*/copy.csv|C:3|ask|*/in.csv|A:1 B:5 C:3|ask|*/"
           "in.csv|A:1 B:5 C:3|continue|*/in.csv|A:1 B:5 C:3|continue link|*"
        << "send 2 3/send 2/stop: other content; edited 3/"
           "stop: booked elsewhere after --continue; edited 3/edited 3; send 3";
    // Identical lines are told apart by order alone: the one left after the first is edited is
    // the one booked, not the first one's unknown request.
    QTest::newRow("the first of identical lines edited")
        << "in.csv|A:1 A:1|ask|0?1/in.csv|A:1 A:1|ask|*/in.csv|B:1 A:1|continue resend|*"
        << "send 2 3/unknown 2; send 3/send 2";
    QTest::newRow("a copy with the first of identical lines edited")
        << "a.csv|A:1 A:1|ask|0?1/a.csv|A:1 A:1|ask|*/b.csv|B:1 A:1|continue|*/"
           "b.csv|B:1 A:1|continue resend|*"
        << "send 2 3/unknown 2; send 3/send 2/send";
    // Identical lines of linked sources are counted across the group, whichever source holds
    // the booking and at whichever place among its identical lines.
    QTest::newRow("identical lines of a group, a copy of the extended file")
        << "b.csv|A:1 A:1|continue|*/a.csv|A:1 A:1 A:1|continue|*/b.csv|A:1 A:1 A:1|continue|*"
        << "send 2 3/send 4/send";
    QTest::newRow("identical lines of a group, each unknown in another source")
        << "b.csv|A:1 A:1|ask|0?1/a.csv|A:1 A:1|continue|0?1/b.csv|A:1 A:1|ask|*"
        << "send 2 3/unknown 2; send 3/unknown 2 3; send";
    QTest::newRow("stock-take rows never stop as copies")
        << "take:a.csv|A:5|ask|*/take:b.csv|A:5|ask|*"
        << "send 2/send 2";
}

void TestBatchIdentity::sourcesNeverBookTwice() {
    QFETCH(QString, steps);
    const QHash<QString, std::pair<BatchChoice, PlanOptions>> choices{
        {QStringLiteral("ask"), {BatchChoice::Ask, {}}},
        {QStringLiteral("continue"), {BatchChoice::Continue, {}}},
        {QStringLiteral("continue resend"), {BatchChoice::Continue, {true}}},
        {QStringLiteral("continue link"),
         {BatchChoice::Continue, {false, false, true, false, true}}},
        {QStringLiteral("new"), {BatchChoice::NewBatch, {}}}};
    QTemporaryDir dir;
    Journal journal;
    QVERIFY(journal.open(dir.filePath(QStringLiteral("journal.sqlite"))));
    QStringList said;
    for (const QString &step : steps.split(u'/')) {
        const QStringList parts = step.split(u'|');
        QString source = parts.at(0);
        const bool take = source.startsWith(QStringLiteral("take:"));
        if (take)
            source.remove(0, 5);
        QVERIFY2(choices.contains(parts.at(2)), qPrintable(parts.at(2)));
        const auto [choice, options] = choices.value(parts.at(2));
        // "2", "*", or "0?1": acknowledged, then left unknown.
        const QStringList outcomes = parts.at(3).split(u'?');
        said.append(runOnce(journal, take ? BatchKind::StockTake : BatchKind::StockIn, source,
                            parts.at(1), choice,
                            outcomes.first() == u"*" ? -1 : outcomes.first().toInt(), kUrl,
                            outcomes.value(1).toInt(), options));
    }
    QTEST(said.join(u'/'), "expected");
}

void TestBatchIdentity::oldJournalKeepsWorking() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    const QList<PreparedRow> rows = rowsOf(QStringLiteral("A:1 B:2"));
    {
        // The first journal's tables, with line 2 acknowledged for in.csv.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE batches (id INTEGER PRIMARY KEY AUTOINCREMENT, file_path TEXT NOT NULL,"
            " url TEXT NOT NULL, created_at TEXT NOT NULL, UNIQUE (file_path, url))")));
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE rows (batch_id INTEGER NOT NULL REFERENCES batches(id), digest BLOB NOT"
            " NULL, occurrence INTEGER NOT NULL, line INTEGER NOT NULL, barcode TEXT NOT NULL,"
            " state INTEGER NOT NULL, reply TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL,"
            " PRIMARY KEY (batch_id, digest, occurrence))")));
        query.prepare(QStringLiteral("INSERT INTO batches VALUES (1, 'in.csv', ?, '2026-01-01')"));
        query.addBindValue(kUrl);
        QVERIFY(query.exec());
        query.prepare(QStringLiteral("INSERT INTO rows VALUES (1, ?, 0, 2, 'A', ?, '', '2026')"));
        query.addBindValue(rowKey(rows.first().body, 0).digest);
        query.addBindValue(int(RowState::Acknowledged));
        QVERIFY(query.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    Journal journal;
    QVERIFY2(journal.open(path), qPrintable(journal.errorString()));
    // Its batch knew no content: the file goes on where it stopped, whatever it holds now.
    QCOMPARE(runOnce(journal, BatchKind::StockIn, QStringLiteral("in.csv"),
                     QStringLiteral("A:1 B:2"), BatchChoice::Ask, -1),
             QStringLiteral("send 3"));
    QCOMPARE(runOnce(journal, BatchKind::StockIn, QStringLiteral("in.csv"),
                     QStringLiteral("A:1 B:2"), BatchChoice::Ask, 0),
             QStringLiteral("send"));
}

QTEST_GUILESS_MAIN(TestBatchIdentity)
#include "tst_batchidentity.moc"
