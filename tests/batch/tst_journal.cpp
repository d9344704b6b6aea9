/*
 * Tests for Journal, the SQLite store of per-row send states, and for planRows, which uses the
 * journal to split prepared rows into those to send, those already settled, and those recorded
 * under another batch. Each test gets a fresh temporary folder from init(). The usual order is:
 * open the journal, select a batch with selectBatch, plan, then record the sends with sendAll
 * through markSending followed by markOutcome, as a real run does. Further tests cover the
 * single-run lock, refusal of a newer schema, the XDG default path and owner-only file
 * permissions.
 */
#include "batch/journal.h"
#include "batch/sendplan.h"
#include "batch/words.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro::batch;

namespace {

const QString kUrl = QStringLiteral("https://localhost:8443/app/goods/add");

// The body is built only from barcode and amount, so two rows with equal values have identical
// bodies whatever their line numbers.
PreparedRow row(int line, const QString &barcode, const QString &amount) {
    return {line, barcode,
            QStringLiteral(R"({"barcode":"%1","amount":"%2"})").arg(barcode, amount)};
}

// A planning error fails the test: an empty plan would pass for "nothing left to send".
SendPlan plan(Journal &journal, const QList<PreparedRow> &rows, bool resendUnknown = false,
              BatchKind kind = BatchKind::StockIn) {
    // The brace list sets only the first planning option; the rest keep their defaults, which
    // batchesAreKeptApart contrasts with all three set false.
    veltaro::Result<SendPlan> result = planRows(journal, kind, rows, {resendUnknown});
    if (!result) {
        QTest::qFail(qPrintable(QStringLiteral("planning failed: ") + result.error()), __FILE__,
                     __LINE__);
        // After qFail, the caller gets an empty plan, and the test has already been marked failed.
        return {};
    }
    return *result;
}

// The source's open batch, or a new one where there is none.
bool selectBatch(Journal &journal, const BatchIdentity &identity) {
    std::optional<BatchRecord> open;
    if (!journal.openBatch(identity, &open))
        return false;
    // An existing open batch for this identity is loaded with readBatch; otherwise a new batch is
    // started with startBatch.
    return open ? journal.readBatch(identity, open->id) : journal.startBatch(identity, false);
}

QList<int> linesOf(const QList<OutgoingRow> &rows) {
    QList<int> lines;
    for (const OutgoingRow &outgoing : rows)
        lines.append(outgoing.row.line);
    return lines;
}

// Records every planned row as sent with the outcome of its line in `states` (acknowledged when
// the line is not there).
void sendAll(Journal &journal, const SendPlan &planned, const QHash<int, RowState> &states = {}) {
    for (const OutgoingRow &outgoing : planned.toSend) {
        // Marking before recording the outcome follows a real run's order. A Sending entry in
        // states stops after the mark, leaving the row as a run that ended before any reply would
        // leave it.
        QVERIFY(journal.markSending(recordOf(outgoing)));
        const RowState state = states.value(outgoing.row.line, RowState::Acknowledged);
        if (state != RowState::Sending)
            QVERIFY(journal.markOutcome(outgoing.key, state, QStringLiteral("reply")));
    }
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void rerunSendsNothingNew();
    void editedFileSendsOnlyNewRows();
    void identicalLinesAreTwoBookings();
    void unknownRowsAreNotResent();
    void batchesAreKeptApart();
    void lastCountStands_data();
    void lastCountStands();
    void secondRunRefuses();
    void newerSchemaIsRefused();
    void defaultPathFollowsXdg();
    void filesAreTheOwnersOnly_data();
    void filesAreTheOwnersOnly();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("journal.sqlite")); }
    QString input() const { return m_dir->filePath(QStringLiteral("in.csv")); }
};

void TestJournal::init() {
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestJournal::rerunSendsNothingNew() {
    const QList<PreparedRow> rows{row(2, QStringLiteral("A"), QStringLiteral("1")),
                                  row(3, QStringLiteral("B"), QStringLiteral("2"))};
    {
        Journal journal;
        QVERIFY(journal.open(path()));
        QVERIFY(selectBatch(journal, {input(), {}, kUrl}));
        const SendPlan first = plan(journal, rows);
        QCOMPARE(linesOf(first.toSend), (QList<int>{2, 3}));
        sendAll(journal, first);
    }
    Journal journal;
    QVERIFY(journal.open(path()));
    QVERIFY(selectBatch(journal, {input(), {}, kUrl}));
    const SendPlan again = plan(journal, rows);
    QVERIFY(again.toSend.isEmpty());
    // Both rows count as acknowledged before, and each appears in settled instead of toSend.
    QCOMPARE(again.acknowledgedBefore, 2);
    QCOMPARE(again.settled.size(), 2);
    QCOMPARE(again.settled.at(0).outcome, Outcome::AcknowledgedBefore);
}

void TestJournal::editedFileSendsOnlyNewRows() {
    Journal journal;
    QVERIFY(journal.open(path()));
    QVERIFY(selectBatch(journal, {input(), {}, kUrl}));
    const SendPlan first = plan(journal, {row(2, QStringLiteral("A"), QStringLiteral("1")),
                                          row(3, QStringLiteral("B"), QStringLiteral("x")),
                                          row(4, QStringLiteral("C"), QStringLiteral("3"))});
    sendAll(journal, first, {{3, RowState::Refused}});

    // B fixed, a row added before everything: the acknowledged rows moved but stay settled.
    const SendPlan second = plan(journal, {row(2, QStringLiteral("N"), QStringLiteral("9")),
                                           row(3, QStringLiteral("A"), QStringLiteral("1")),
                                           row(4, QStringLiteral("B"), QStringLiteral("2")),
                                           row(5, QStringLiteral("C"), QStringLiteral("3"))});
    QCOMPARE(linesOf(second.toSend), (QList<int>{2, 4}));
    // A refused row that was not changed is tried again.
    const SendPlan third = plan(journal, {row(3, QStringLiteral("B"), QStringLiteral("x"))});
    QCOMPARE(linesOf(third.toSend), (QList<int>{3}));
}

void TestJournal::identicalLinesAreTwoBookings() {
    Journal journal;
    QVERIFY(journal.open(path()));
    QVERIFY(selectBatch(journal, {input(), {}, kUrl}));
    const PreparedRow a = row(2, QStringLiteral("A"), QStringLiteral("1"));
    const SendPlan first = plan(journal, {a});
    sendAll(journal, first);
    PreparedRow again = a;
    again.line = 3;
    const SendPlan second = plan(journal, {a, again});
    QCOMPARE(linesOf(second.toSend), (QList<int>{3}));
    QCOMPARE(second.toSend.at(0).key.occurrence, 1);
}

void TestJournal::unknownRowsAreNotResent() {
    Journal journal;
    QVERIFY(journal.open(path()));
    QVERIFY(selectBatch(journal, {input(), {}, kUrl}));
    const QList<PreparedRow> rows{row(2, QStringLiteral("A"), QStringLiteral("1")),
                                  row(3, QStringLiteral("B"), QStringLiteral("1")),
                                  row(4, QStringLiteral("C"), QStringLiteral("1"))};
    // B's outcome was never learnt; C's run ended between the mark and the reply.
    sendAll(journal, plan(journal, rows),
            {{2, RowState::Failed}, {3, RowState::Unknown}, {4, RowState::Sending}});

    const SendPlan cautious = plan(journal, rows);
    // Only the Failed row is sent again. Both the Unknown row and the row left in Sending with no
    // outcome settle as Unknown.
    QCOMPARE(linesOf(cautious.toSend), (QList<int>{2}));
    QCOMPARE(cautious.settled.size(), 2);
    QCOMPARE(cautious.settled.at(0).outcome, Outcome::Unknown);
    QCOMPARE(cautious.settled.at(1).outcome, Outcome::Unknown);

    // With resendUnknown set, all three rows are planned again.
    QCOMPARE(linesOf(plan(journal, rows, true).toSend), (QList<int>{2, 3, 4}));
}

// Two counts of one barcode, 10 then 12, as an earlier run left them: what goes now ("2 3"),
// and what the others are.
void TestJournal::lastCountStands_data() {
    // Row states travel through the data table as ints, so -1 can mark a row that was never sent.
    QTest::addColumn<int>("first");  // RowState, or -1 for never sent
    QTest::addColumn<int>("second"); // likewise
    QTest::addColumn<bool>("resendUnknown");
    QTest::addColumn<QString>("toSend");
    QTest::addColumn<QString>("settled");
    const int never = -1;
    const int refused = int(RowState::Refused);
    const int acknowledged = int(RowState::Acknowledged);
    const int unknown = int(RowState::Unknown);
    QTest::newRow("first refused, second acknowledged: the older count is not sent again")
        << refused << acknowledged << false << QString() << QStringLiteral("2 已确认, 3 已确认");
    QTest::newRow("first refused, second never sent: both, in order")
        << refused << never << false << QStringLiteral("2 3") << QString();
    QTest::newRow("first unknown: the second waits")
        << unknown << never << false << QString() << QStringLiteral("2 未知, 3 等待");
    QTest::newRow("first unknown, resent when asked")
        << unknown << never << true << QStringLiteral("2 3") << QString();
    QTest::newRow("first acknowledged, second refused")
        << acknowledged << refused << false << QStringLiteral("3") << QStringLiteral("2 已确认");
}

void TestJournal::lastCountStands() {
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, resendUnknown);
    Journal journal;
    QVERIFY(journal.open(path()));
    QVERIFY(selectBatch(journal, {input(), {}, kUrl}));
    const QList<PreparedRow> rows{row(2, QStringLiteral("A"), QStringLiteral("10")),
                                  row(3, QStringLiteral("A"), QStringLiteral("12"))};
    // The first plan resends unknown rows so both lines are planned whatever the journal holds;
    // the kind is StockTake, whose rows are counts of one barcode.
    const SendPlan before = plan(journal, rows, true, BatchKind::StockTake);
    for (const OutgoingRow &outgoing : before.toSend) {
        const int state = outgoing.row.line == 2 ? first : second;
        if (state < 0)
            continue;
        QVERIFY(journal.markSending(recordOf(outgoing)));
        QVERIFY(journal.markOutcome(outgoing.key, RowState(state), {}));
    }
    const SendPlan now = plan(journal, rows, resendUnknown, BatchKind::StockTake);
    QStringList toSend;
    for (const OutgoingRow &outgoing : now.toSend)
        toSend.append(QString::number(outgoing.row.line));
    QStringList settled;
    for (const RowResult &result : now.settled)
        settled.append(QStringLiteral("%1 %2").arg(result.line).arg(outcomeText(result.outcome)));
    // QTEST compares against the "toSend" and "settled" columns of the current data row.
    QTEST(toSend.join(u' '), "toSend");
    QTEST(settled.join(QStringLiteral(", ")), "settled");
}

void TestJournal::batchesAreKeptApart() {
    Journal journal;
    QVERIFY(journal.open(path()));
    const QList<PreparedRow> rows{row(2, QStringLiteral("A"), QStringLiteral("1"))};
    QVERIFY(selectBatch(journal, {input(), {}, kUrl}));
    sendAll(journal, plan(journal, rows));
    // The same line in another file: acknowledged there, which the operator is asked about; as
    // next week's delivery, a new booking. For another service, a new booking.
    QVERIFY(selectBatch(journal, {m_dir->filePath(QStringLiteral("other.csv")), {}, kUrl}));
    // Same rows and service but another file: nothing is sent under the default options, and the
    // row is reported in elsewhere.
    QCOMPARE(plan(journal, rows).toSend.size(), 0);
    QCOMPARE(plan(journal, rows).elsewhere.size(), 1);
    // With all three option flags false, the same row is planned to send as a new booking.
    QCOMPARE(planRows(journal, BatchKind::StockIn, rows, {false, false, false})->toSend.size(), 1);
    QVERIFY(
        selectBatch(journal, {input(), {}, QStringLiteral("https://other.example/app/goods/add")}));
    // Another service URL is a separate batch, so the row goes out.
    QCOMPARE(plan(journal, rows).toSend.size(), 1);
    QVERIFY(selectBatch(journal, {input(), {}, kUrl}));
    // Returning to the first file and URL finds the row acknowledged again.
    QCOMPARE(plan(journal, rows).toSend.size(), 0);
}

void TestJournal::secondRunRefuses() {
    Journal first;
    QVERIFY(first.open(path()));
    Journal second;
    // The first journal still holds the file, so a second open of the same path fails, and its
    // message says why.
    QVERIFY(!second.open(path()));
    QVERIFY2(second.errorString().contains(QStringLiteral("另一个 veltaro-batch")),
             qPrintable(second.errorString()));
}

// A journal a newer program wrote is neither sent with nor changed.
void TestJournal::newerSchemaIsRefused() {
    {
        Journal made;
        QVERIFY(made.open(path()));
    }
    {
        // A separate named connection writes a higher user_version. Its QSqlDatabase goes out of
        // scope before removeDatabase, as Qt requires.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 99")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    // The file's bytes are kept before Journal touches it, to prove at the end that neither open
    // path changed it.
    const QByteArray before = [this] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    Journal journal;
    QVERIFY(!journal.open(path()));
    QVERIFY2(journal.errorString().contains(QStringLiteral("更新版本的程序写的")),
             qPrintable(journal.errorString()));
    Journal reader;
    // A read-only open is refused the same way, with the same message.
    QVERIFY(!reader.openReadOnly(path()));
    QCOMPARE(reader.errorString(), journal.errorString());
    QFile after(path());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void TestJournal::defaultPathFollowsXdg() {
    // An absolute XDG_STATE_HOME is used as the base directory.
    qputenv("XDG_STATE_HOME", "/tmp/state");
    QCOMPARE(Journal::defaultPath(), QStringLiteral("/tmp/state/veltaro/batch-journal.sqlite"));
    // A relative value is ignored, and the path falls back to ~/.local/state.
    qputenv("XDG_STATE_HOME", "relative");
    QCOMPARE(Journal::defaultPath(),
             QDir::homePath() + QStringLiteral("/.local/state/veltaro/batch-journal.sqlite"));
    // Unsetting the variable keeps later tests from seeing these values.
    qunsetenv("XDG_STATE_HOME");
}

void TestJournal::filesAreTheOwnersOnly_data() {
    QTest::addColumn<bool>("madeBefore");
    QTest::newRow("a new journal") << false;
    QTest::newRow("a journal made before, open to all") << true;
}

// Whether the folder and files are new or were left readable by all, after opening and selecting a
// batch they must be owner-only: 0700 for the folder and 0600 for each of the four files.
void TestJournal::filesAreTheOwnersOnly() {
    QFETCH(bool, madeBefore);
    const QString folder = m_dir->filePath(QStringLiteral("veltaro"));
    const QString journalPath = folder + QStringLiteral("/journal.sqlite");
    const QStringList files{journalPath, journalPath + QStringLiteral("-wal"),
                            journalPath + QStringLiteral("-shm"),
                            journalPath + QStringLiteral(".lock")};
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (madeBefore) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder,
                                      open | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        for (const QString &file : files) {
            QFile made(file);
            QVERIFY(made.open(QIODevice::WriteOnly) && made.setPermissions(open));
            // The lock of a run that is gone, as a crash leaves it.
            if (file.endsWith(QStringLiteral(".lock")))
                made.write("999999999\nveltaro-batch\n" + QSysInfo::machineHostName().toUtf8() +
                           '\n');
        }
        QFile::remove(journalPath + QStringLiteral("-wal")); // SQLite makes its own
        QFile::remove(journalPath + QStringLiteral("-shm"));
        // The journal is recreated as an empty file with open permissions, which SQLite treats as
        // a new database.
        QFile::remove(journalPath);
        QFile made(journalPath);
        QVERIFY(made.open(QIODevice::WriteOnly) && made.setPermissions(open));
    }
    Journal journal;
    QVERIFY2(journal.open(journalPath), qPrintable(journal.errorString()));
    // Selecting a batch writes to the journal before the files are checked; the -wal and -shm
    // files are expected to exist by then.
    QVERIFY(selectBatch(journal, {input(), {}, kUrl}));
    // The 0x7777 mask keeps the owner, user, group and other nibbles, so any group or other bit
    // fails the comparison; ReadUser and its siblings mirror the owner bits for the current user.
    QCOMPARE(int(QFile::permissions(folder) & 0x7777),
             int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser));
    for (const QString &file : files) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(int(QFile::permissions(file) & 0x7777),
                 int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
    }
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
