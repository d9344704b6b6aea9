#include "batch/journal.h"
#include "batch/sendplan.h"

#include <QTemporaryDir>
#include <QTest>

using namespace veltaro::batch;

namespace {

const QString kUrl = QStringLiteral("https://localhost:8443/app/goods/add");

PreparedRow row(int line, const QString &barcode, const QString &amount) {
    return {line, barcode,
            QStringLiteral(R"({"barcode":"%1","amount":"%2"})").arg(barcode, amount)};
}

SendPlan plan(Journal &journal, const QList<PreparedRow> &rows, bool resendUnknown = false) {
    veltaro::Result<SendPlan> result = planRows(journal, rows, resendUnknown);
    if (!result) {
        qWarning("%s", qPrintable(result.error()));
        return {};
    }
    return *result;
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
        QVERIFY(journal.markSending(outgoing.key, outgoing.row.line, outgoing.row.barcode));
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
    void secondRunRefuses();
    void defaultPathFollowsXdg();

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
        QVERIFY(journal.selectBatch({input(), {}, kUrl}));
        const SendPlan first = plan(journal, rows);
        QCOMPARE(linesOf(first.toSend), (QList<int>{2, 3}));
        sendAll(journal, first);
    }
    Journal journal;
    QVERIFY(journal.open(path()));
    QVERIFY(journal.selectBatch({input(), {}, kUrl}));
    const SendPlan again = plan(journal, rows);
    QVERIFY(again.toSend.isEmpty());
    QCOMPARE(again.acknowledgedBefore, 2);
    QCOMPARE(again.settled.size(), 2);
    QCOMPARE(again.settled.at(0).outcome, Outcome::Skipped);
}

void TestJournal::editedFileSendsOnlyNewRows() {
    Journal journal;
    QVERIFY(journal.open(path()));
    QVERIFY(journal.selectBatch({input(), {}, kUrl}));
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
    QVERIFY(journal.selectBatch({input(), {}, kUrl}));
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
    QVERIFY(journal.selectBatch({input(), {}, kUrl}));
    const QList<PreparedRow> rows{row(2, QStringLiteral("A"), QStringLiteral("1")),
                                  row(3, QStringLiteral("B"), QStringLiteral("1")),
                                  row(4, QStringLiteral("C"), QStringLiteral("1"))};
    // B's outcome was never learnt; C's run ended between the mark and the reply.
    sendAll(journal, plan(journal, rows),
            {{2, RowState::Failed}, {3, RowState::Unknown}, {4, RowState::Sending}});

    const SendPlan cautious = plan(journal, rows);
    QCOMPARE(linesOf(cautious.toSend), (QList<int>{2}));
    QCOMPARE(cautious.settled.size(), 2);
    QCOMPARE(cautious.settled.at(0).outcome, Outcome::Unknown);
    QCOMPARE(cautious.settled.at(1).outcome, Outcome::Unknown);

    QCOMPARE(linesOf(plan(journal, rows, true).toSend), (QList<int>{2, 3, 4}));
}

void TestJournal::batchesAreKeptApart() {
    Journal journal;
    QVERIFY(journal.open(path()));
    const QList<PreparedRow> rows{row(2, QStringLiteral("A"), QStringLiteral("1"))};
    QVERIFY(journal.selectBatch({input(), {}, kUrl}));
    sendAll(journal, plan(journal, rows));
    // Next week's delivery in another file, another service: the same line is a new booking.
    QVERIFY(journal.selectBatch({m_dir->filePath(QStringLiteral("other.csv")), {}, kUrl}));
    QCOMPARE(plan(journal, rows).toSend.size(), 1);
    QVERIFY(
        journal.selectBatch({input(), {}, QStringLiteral("https://other.example/app/goods/add")}));
    QCOMPARE(plan(journal, rows).toSend.size(), 1);
    QVERIFY(journal.selectBatch({input(), {}, kUrl}));
    QCOMPARE(plan(journal, rows).toSend.size(), 0);
}

void TestJournal::secondRunRefuses() {
    Journal first;
    QVERIFY(first.open(path()));
    Journal second;
    QVERIFY(!second.open(path()));
    QVERIFY2(second.errorString().contains(QStringLiteral("另一个 veltaro-batch")),
             qPrintable(second.errorString()));
}

void TestJournal::defaultPathFollowsXdg() {
    qputenv("XDG_STATE_HOME", "/tmp/state");
    QCOMPARE(Journal::defaultPath(), QStringLiteral("/tmp/state/veltaro/batch-journal.sqlite"));
    qputenv("XDG_STATE_HOME", "relative");
    QCOMPARE(Journal::defaultPath(),
             QDir::homePath() + QStringLiteral("/.local/state/veltaro/batch-journal.sqlite"));
    qunsetenv("XDG_STATE_HOME");
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
