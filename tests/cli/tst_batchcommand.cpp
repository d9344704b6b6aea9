// The run's checks before anything is sent: none of these cases may ask for a password.
#include "batch/batchfile.h"
#include "batch/batchrun.h"
#include "batch/journal.h"
#include "cli/batchcommand.h"
#include "cli/displaywidth.h"
#include "cli/history.h"
#include "cli/options.h"
#include "cli/resultsfile.h"
#include "core/endpoints.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::cli;

// Each test gets a fresh temporary folder from init(). It drives runBatch through run(), which
// captures the command's output and errors as strings and answers the password prompt through
// m_password and m_atPrompt.
class TestBatchCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void dryRunListsRowsAndProblems();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void serviceOutOfReachIsNotARefusedLogin();
    void stopAsksForNoPasswordNorWaits();
    void oneQuestionAtATime_data();
    void oneQuestionAtATime();
    void sheetNamedByItsTitle_data();
    void sheetNamedByItsTitle();
    void nothingHeldWhileThePasswordIsTyped();
    void olderJournalUpgradedBeforeThePrompt();
    void dryRunAndHistoryChangeNoFile();
    void cellsShownWithControlsEscaped();
    void resultsCellsAreNeverFormulas_data();
    void resultsCellsAreNeverFormulas();
    void tableFitsTheTerminal();
    void displayWidths_data();
    void displayWidths();
    void missingFileSaysSoInChinese();

private:
    // Writes the bytes to a file in the test's folder and returns its path; a short write aborts
    // the whole test binary.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("in.csv"));
    void putOnRecord(const QString &file, batch::RowState state, const QString &sheetUid = {},
                     const QString &title = {});
    // Runs the send command on the given options against a fixed local service and the test's
    // journal, and returns the exit code.
    int run(Options options, int outColumns = 0);
    QString journalPath() const { return m_dir->filePath(QStringLiteral("state/journal.sqlite")); }
    // Returns what showHistory prints for the file, or for every batch when the file is empty.
    QString history(const QString &file);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_output;
    QString m_errors;
    // Set by the prompt callback, so a test can tell whether the run got as far as asking for the
    // password.
    bool m_askedForPassword = false;
    std::optional<QString> m_password; // what the prompt answers; none by default
    std::function<void()> m_atPrompt;  // what happens while the operator types
};

// Qt Test calls this before every test function, and data row, so no folder, password or prompt
// action carries over from one test to the next.
void TestBatchCommand::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_askedForPassword = false;
    m_password.reset();
    m_atPrompt = {};
}

// The path is inside the temporary folder, so every test's files vanish with m_dir.
QString TestBatchCommand::write(const QByteArray &bytes, const QString &name) {
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the input file");
    return file.fileName();
}

// Whatever the options say, the command is forced to Send for shop 100001. A caller only chooses
// the kind, the file and the flags.
int TestBatchCommand::run(Options options, int outColumns) {
    options.command = Options::Command::Send;
    options.shopId = QStringLiteral("100001");
    // The service URL points at port 1 on loopback, where nothing listens, with a one-second
    // timeout. The journal sits under state/ in the test's folder.
    const Service service{
        QStringLiteral("https://127.0.0.1:1"), {}, std::chrono::seconds(1), journalPath()};
    // Cleared on every call, so a test that runs twice compares only the latest run's text.
    m_output.clear();
    m_errors.clear();
    QTextStream out(&m_output);
    QTextStream err(&m_errors);
    Console console{out,
                    err,
                    false,
                    [this](bool) {
                        m_askedForPassword = true;
                        if (m_atPrompt)
                            m_atPrompt();
                        if (m_password)
                            return Result<QString>(*m_password);
                        return Result<QString>::failure(QStringLiteral("no password in this test"));
                    },
                    {},
                    outColumns};
    return runBatch(options, service, console);
}

void TestBatchCommand::dryRunListsRowsAndProblems() {
    Options options;
    options.kind = batch::BatchKind::StockIn;
    options.dryRun = true;
    // The delimiter is detected as ";", so the comma inside the quoted "1,234.5" is a thousands
    // separator. The blank line is skipped, but row numbers still count it, so the last row is row
    // 4.
    options.file = write("barcode;price;quantity;note\n"
                         "6901234567892;\"1,234.5\";3;x\n"
                         "\n"
                         "6901234567893;-1;2;\n");
    // One invalid row makes even a dry run exit with kExitBadInvocation.
    QCOMPARE(run(options), int(kExitBadInvocation));
    QCOMPARE(m_output,
             QStringLiteral("编码 UTF-8，分隔符 “;”\n"
                            "带 * 的价格文件里没有，发送的是这个值\n"
                            "行号\t条码\t名称\t货号\t规格\t进价\t零售价\t会员价\t数量\t检查\n"
                            "2\t6901234567892\t\t\t\t0.00*\t1234.50\t0.00*\t3\t将发送\n"
                            "  第 2 行：[警告] 名称为空：新商品入库后没有名称\n"
                            "4\t6901234567893\t\t\t\t0.00*\t-1\t0.00*\t2\t无效\n"
                            "  第 4 行：[警告] 条码的校验位不对：最后一位应是 2，条码可能输错了\n"
                            "  第 4 行：[警告] 名称为空：新商品入库后没有名称\n"
                            "  第 4 行：零售价小于 0\n"
                            "共 2 行：1 行将发送，1 行无效。\n"));
    QCOMPARE(m_errors, QStringLiteral("忽略的列：note\n"));
    QVERIFY(!m_askedForPassword);
    // A dry run must not create the journal's state folder.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("state"))));

    options.skipInvalid = true;
    // With invalid rows skipped, the same dry run succeeds.
    QCOMPARE(run(options), int(kExitAllAcknowledged));
}

void TestBatchCommand::refusedBeforeSending_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<bool>("journalTaken");
    QTest::addColumn<QString>("results"); // the --results path in the test's folder
    QTest::addColumn<QString>("error");   // the whole output, or, without a line end, a part
    // A valid stock-take file, used by the rows whose refusal comes from something other than the
    // content.
    const QByteArray good = "条码,数量\nA1,2\n";
    QTest::newRow("an invalid row")
        << QByteArray("条码,数量\nA1,2\nA2,x\n") << false << false << QString()
        << "第 3 行：数量只能含数字和小数点\n"
           "有 1 行无效，什么也没有发送。改正后再运行，或用 "
           "--skip-invalid 跳过无效行。\n";
    QTest::newRow("a warning under --strict")
        << QByteArray("条码,数量\n6901234567893,2\n") << true << false << QString()
        << "第 2 行：[警告] 条码的校验位不对：最后一位应是 2，条码可能输错了\n"
           "有 1 行无效，什么也没有发送。改正后再运行，或用 --skip-invalid 跳过无效行。\n";
    QTest::newRow("missing column")
        << QByteArray("条码,名称\nA1,x\n") << false << false << QString()
        << "第 1 行：缺少必需的列：“盘点数量”（数量/quantity）\n";
    QTest::newRow("header only") << QByteArray("条码,数量\n\n") << false << false << QString()
                                 << "文件里除了标题行没有别的行\n";
    // The journal is held open by another Journal, so this run must stop with a message rather
    // than wait.
    QTest::newRow("another run holds the journal")
        << good << false << true << QString()
        << QStringLiteral("另一个 veltaro-batch 正在使用日志");
    // Resolves to the very file that write() creates by default.
    QTest::newRow("results over the input") << good << false << false << QStringLiteral("./in.csv")
                                            << QStringLiteral("结果文件不能是输入文件本身\n");
    // The rows would go out with no record of their outcomes.
    QTest::newRow("results in a folder that does not exist")
        << good << false << false << QStringLiteral("no/such/folder/r.csv")
        << QStringLiteral("。用 --results 把结果写到别处，例如 --results ~/结果.csv");
    // The same check holds for the .xlsx results format.
    QTest::newRow("a workbook of results in a folder that does not exist")
        << good << false << false << QStringLiteral("no/such/folder/r.xlsx")
        << QStringLiteral("。用 --results 把结果写到别处，例如 --results ~/结果.csv");
    QTest::newRow("a stock-in file for stock-take")
        << QByteArray("条码,名称,进价,数量\nA1,x,1,2\n") << false << false << QString()
        << "第 1 行：这像是入库文件（有“进价”列）：用它盘点会把进货数量当成盘点数量。入库请用 "
           "veltaro-batch stock-in；盘点文件只要条码和盘点数量两列\n";
    // A1 appears on rows 2 and 4 with no --repeated flag, so the run refuses to pick one meaning.
    QTest::newRow("a barcode counted on two rows")
        << QByteArray("条码,数量\nA1,2\nB1,1\nA1,3\n") << false << false << QString()
        << "条码 A1 出现在第 2、4 行：盘点时后一行的数量会覆盖前一行（扫描枪逐次扫描的记录会把盘点"
           "数量都设成 1）。要把这些行的数量相加，用 --repeated=sum；要逐行发送、以最后一行为准，"
           "用 --repeated=each\n";
}

void TestBatchCommand::refusedBeforeSending() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, strict);
    QFETCH(bool, journalTaken);
    QFETCH(QString, results);
    QFETCH(QString, error);
    // Declared outside the if, so the lock it takes stays held while the run below tries the
    // journal.
    batch::Journal other;
    if (journalTaken)
        QVERIFY(other.open(m_dir->filePath(QStringLiteral("state/journal.sqlite"))));
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.strict = strict;
    options.file = write(bytes);
    // An empty results path leaves --results unset.
    if (!results.isEmpty())
        options.resultsPath = m_dir->filePath(results);
    QCOMPARE(run(options), int(kExitBadInvocation));
    // Messages that name a path, which differs per run, are compared by their fixed part.
    QVERIFY2(error.endsWith(u'\n') ? m_errors == error : m_errors.contains(error),
             qPrintable(m_errors));
    // The input file keeps its size, so not even the results-over-input case wrote to it.
    QCOMPARE(QFile(options.file).size(), qint64(bytes.size()));
    QVERIFY(!m_askedForPassword);
}

// Nothing listens where the test's service is: no reply is no refusal.
void TestBatchCommand::serviceOutOfReachIsNotARefusedLogin() {
    // A password is given, so the run gets past the prompt to the login, which then finds no
    // service.
    m_password = QStringLiteral("pw");
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.file = write("条码,数量\nA1,2\n");
    QCOMPARE(run(options), int(kExitServiceUnreachable));
    QVERIFY2(m_errors.contains(QStringLiteral("登录失败：连不上服务")), qPrintable(m_errors));
    QVERIFY(!QFile::exists(journalPath())); // nothing is written before the shop logged in
}

// Both streams write into one string, so an error shows up in the returned text, prefixed with
// "failed: ".
QString TestBatchCommand::history(const QString &file) {
    QString shown;
    QTextStream out(&shown);
    QTextStream err(&shown);
    if (showHistory(journalPath(), file, out, err) != kExitAllAcknowledged)
        return QStringLiteral("failed: ") + shown;
    return shown;
}

// The file changed since a row of it was acknowledged, while another run sends: the run says so
// at once, asks for nothing and takes no lock.
void TestBatchCommand::stopAsksForNoPasswordNorWaits() {
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.file = write("条码,数量\nA1,2\n");
    {
        // Scoped, so this journal is closed before the run. The batch is recorded under the file's
        // canonical path with content that differs from the file's, and one row is acknowledged.
        batch::Journal earlier;
        QVERIFY(earlier.open(journalPath()));
        QVERIFY(earlier.startBatch(
            {QFileInfo(options.file).canonicalFilePath(), QByteArrayLiteral("earlier content"),
             endpointUrl(QStringLiteral("https://127.0.0.1:1"), Endpoint::StockTake),
             QStringLiteral("100001"), batch::BatchKind::StockTake},
            false));
        const batch::RowKey key = batch::rowKey(QStringLiteral("an earlier count"), 0);
        QVERIFY(earlier.markSending({key, key, 0, 2, QStringLiteral("A1")}));
        QVERIFY(earlier.markOutcome(key, batch::RowState::Acknowledged, {}));
    }
    // Stays open during the run, standing for another run that is sending.
    batch::Journal sending;
    QVERIFY(sending.open(journalPath()));
    QCOMPARE(run(options), int(kExitBadInvocation));
    QVERIFY2(m_errors.contains(QStringLiteral("文件内容和日志里这个文件的批次不一样")),
             qPrintable(m_errors));
    QVERIFY(!m_askedForPassword);
}

// Every stock-in row of the file on record in the file's batch, or in a sheet's batch with the
// same lines, in this state, as a run of it would have left them.
void TestBatchCommand::putOnRecord(const QString &file, batch::RowState state,
                                   const QString &sheetUid, const QString &title) {
    // The same service URL as run() uses, so the recorded endpoint matches what a real run would
    // record.
    const QString service = QStringLiteral("https://127.0.0.1:1");
    batch::BatchFile rows(batch::BatchKind::StockIn);
    QVERIFY(rows.open(file));
    // Planned against no journal, every row is keyed as a first run keys it.
    batch::BatchRun planned({service, {}, std::chrono::seconds(1), journalPath() + u".none"},
                            {batch::BatchKind::StockIn, QStringLiteral("100001")});
    QVERIFY(planned.check(rows, true) && planned.preview());
    batch::Journal journal;
    QVERIFY(journal.open(journalPath()));
    // With a sheet uid, the batch's source is the sheet rather than the file's name, and the batch
    // is flagged as a sheet with the given title.
    QVERIFY(journal.startBatch({sheetUid.isEmpty() ? rows.name() : batch::sheetSource(sheetUid),
                                rows.contentHash(), endpointUrl(service, Endpoint::GoodsAdd),
                                QStringLiteral("100001"), batch::BatchKind::StockIn,
                                !sheetUid.isEmpty(), title},
                               false));
    // Each planned row is first marked as sending and then given the outcome, the same two steps a
    // run takes.
    for (const batch::OutgoingRow &outgoing : planned.plannedRows()) {
        QVERIFY(journal.markSending(batch::recordOf(outgoing)));
        QVERIFY(journal.markOutcome(outgoing.key, state, {}));
    }
}

void TestBatchCommand::oneQuestionAtATime_data() {
    QTest::addColumn<QByteArray>("before");     // in.csv as sent before, all acknowledged
    QTest::addColumn<bool>("unknownElsewhere"); // copy.csv's rows left unknown, or acknowledged
    QTest::addColumn<QByteArray>("now");        // in.csv now
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("stop"); // a part of what the stop says; empty: it gets past

    const QByteArray copy = "条码,名称,零售价,数量\nC1,茶,3,1\n";
    const QByteArray before = "条码,名称,零售价,数量\nA1,米,2,1\n";
    const QByteArray edited = "条码,名称,零售价,数量\nA1,米,2,5\nC1,茶,3,1\n";
    // in.csv is not on record and its one row equals copy.csv's row, whose outcome is unknown. The
    // stop names copy.csv, whose canonical path fills %1.
    QTest::newRow("a row unknown under another source")
        << QByteArray() << true << copy << QStringList()
        << QStringLiteral("有 1 行（第 2 行）和 %1 里发送后结果未知的行一模一样");
    // in.csv was sent with A1 at quantity 1. It now has quantity 5 and also C1, which copy.csv has
    // acknowledged, so two questions arise.
    QTest::newRow("edited rows first")
        << before << false << edited << QStringList() << QStringLiteral("用 --continue");
    // With --continue answering the edited rows, the stop moves on to the row already booked under
    // copy.csv.
    QTest::newRow("then rows booked elsewhere")
        << before << false << edited << QStringList{QStringLiteral("--continue")}
        << QStringLiteral("再加上 --link-sources 不发送这些行");
    // With both flags, no stop remains and the run reaches the password prompt.
    QTest::newRow("both answered")
        << before << false << edited
        << QStringList{QStringLiteral("--continue"), QStringLiteral("--link-sources")} << QString();
}

// A run that meets two questions asks the first, then the second, each naming the flag that
// answers it; neither asks for a password.
void TestBatchCommand::oneQuestionAtATime() {
    QFETCH(QByteArray, before);
    QFETCH(bool, unknownElsewhere);
    QFETCH(QByteArray, now);
    QFETCH(QStringList, flags);
    QFETCH(QString, stop);
    // copy.csv is on record in every row of the data, as unknown or as acknowledged.
    const QString copy = write("条码,名称,零售价,数量\nC1,茶,3,1\n", QStringLiteral("copy.csv"));
    putOnRecord(copy, unknownElsewhere ? batch::RowState::Unknown : batch::RowState::Acknowledged);
    Options options;
    options.kind = batch::BatchKind::StockIn;
    options.file = write(before);
    if (!before.isEmpty())
        putOnRecord(options.file, batch::RowState::Acknowledged);
    write(now);
    // The flags go through the real argument parser, so each stop's advice is tested as the
    // operator would type it.
    Result<Options> parsed =
        parseArguments(QStringList{QStringLiteral("stock-in"), options.file,
                                   QStringLiteral("--shop"), QStringLiteral("100001")} +
                       flags);
    QVERIFY2(parsed, qPrintable(parsed ? QString() : parsed.error()));
    // Every case ends in kExitBadInvocation: either at a stop or at the prompt, which has no
    // password to give.
    QCOMPARE(run(*parsed), int(kExitBadInvocation));
    if (stop.isEmpty()) {
        // The prompt's own failure message at the end shows the run passed every stop and reached
        // the prompt.
        QVERIFY2(m_errors.endsWith(QStringLiteral("no password in this test\n")),
                 qPrintable(m_errors));
        return;
    }
    // Only the first data row has a placeholder, which is filled with the canonical path of
    // copy.csv.
    if (stop.contains(u"%1"))
        stop = stop.arg(QFileInfo(copy).canonicalFilePath());
    QVERIFY2(m_errors.contains(stop), qPrintable(m_errors));
    QVERIFY(!m_askedForPassword);
}

void TestBatchCommand::sheetNamedByItsTitle_data() {
    QTest::addColumn<QString>("title");     // the sheet's, as sent
    QTest::addColumn<bool>("beforeTitles"); // the journal is of the schema that kept none
    QTest::addColumn<QString>("named");
    QTest::newRow("by its title") << QStringLiteral("周一到货") << false
                                  << QStringLiteral("veltaro-sheets 的单“周一到货”");
    QTest::newRow("a journal before titles")
        << QStringLiteral("周一到货") << true
        << QStringLiteral("veltaro-sheets 的一张单（编号 u-1）");
    QTest::newRow("no title") << QString() << false
                              << QStringLiteral("veltaro-sheets 的一张单（编号 u-1）");
}

// The journal knows a sheet by its uid, which no operator has seen: history and the stops name
// it by the title it was sent with, where the journal kept one.
void TestBatchCommand::sheetNamedByItsTitle() {
    QFETCH(QString, title);
    QFETCH(bool, beforeTitles);
    QFETCH(QString, named);
    Options options;
    options.kind = batch::BatchKind::StockIn;
    options.file = write("条码,名称,零售价,数量\nC1,茶,3,1\n");
    putOnRecord(options.file, batch::RowState::Acknowledged, QStringLiteral("u-1"), title);
    if (beforeTitles) {
        // A named connection keeps this database apart from the default connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v3"));
        db.setDatabaseName(journalPath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        // Dropping the title column and setting user_version to 3 leaves a journal in the older
        // schema, one that kept no titles.
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE batches DROP COLUMN title")));
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 3")));
        db.close();
    }
    // Called after the block ends, so the database and query objects that used the connection are
    // already gone.
    QSqlDatabase::removeDatabase(QStringLiteral("v3"));
    // An empty file asks for the history of every batch; the first one shown must be named as
    // expected.
    QVERIFY2(history({}).startsWith(QStringLiteral("入库 ") + named), qPrintable(history({})));
    // A dry run of the same file still stops, because its row equals one already acknowledged in
    // the sheet's batch.
    options.dryRun = true;
    QCOMPARE(run(options), int(kExitBadInvocation));
    QVERIFY2(m_errors.contains(QStringLiteral("有 1 行和 %1 里已确认入库的行一模一样").arg(named)),
             qPrintable(m_errors));
}

// While the password is typed another run can take the journal, and a password never given
// leaves no run and no row on record.
void TestBatchCommand::nothingHeldWhileThePasswordIsTyped() {
    {
        // Creates the journal, so the run below finds one and could lock it.
        batch::Journal made;
        QVERIFY(made.open(journalPath()));
    }
    bool journalFree = false;
    // Runs inside the prompt; if another Journal can open the file there, the run is holding no
    // lock on it.
    m_atPrompt = [&] {
        batch::Journal other;
        journalFree = other.open(journalPath());
    };
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.file = write("条码,数量\nA1,2\n");
    // The prompt gets no password, so the run stops there.
    QCOMPARE(run(options), int(kExitBadInvocation));
    QVERIFY(m_askedForPassword);
    QVERIFY(journalFree);
    // An abandoned prompt leaves the journal with no batch.
    QCOMPARE(history({}), QStringLiteral("日志里还没有任何批次\n"));
}

// A journal that a run must upgrade before it can be read (here one left empty by a run that
// died at once) is upgraded before the prompt, not taken for a reason to stop.
void TestBatchCommand::olderJournalUpgradedBeforeThePrompt() {
    // Creates the state folder and an empty file at the journal's path.
    QVERIFY(QDir().mkpath(QFileInfo(journalPath()).path()));
    QFile empty(journalPath());
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.file = write("条码,数量\nA1,2\n");
    QCOMPARE(run(options), int(kExitBadInvocation));
    // Only the prompt's failure is reported: the empty journal caused no stop of its own.
    QCOMPARE(m_errors, QStringLiteral("no password in this test\n"));
}

// Reading the journal (a dry run, history) creates no file and changes none: neither SQLite's
// -wal and -shm, nor a journal where there was none.
void TestBatchCommand::dryRunAndHistoryChangeNoFile() {
    // Lists name, size and modification time of every entry under the test's folder, hidden and
    // nested entries included. The list is sorted, so two calls compare equal unless a file
    // changed.
    const auto files = [this] {
        QStringList found;
        QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            found.append(QStringLiteral("%1 %2 %3")
                             .arg(info.fileName())
                             .arg(info.size())
                             .arg(info.lastModified().toMSecsSinceEpoch()));
        }
        found.sort();
        return found;
    };
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.dryRun = true;
    options.file = write("条码,数量\nA1,2\n");
    // Taken before any journal exists, so history must not create one.
    const QStringList without = files();
    QCOMPARE(history(options.file), QStringLiteral("日志里还没有任何批次\n"));
    QCOMPARE(files(), without);
    {
        // A batch for the file with an empty content hash, closed before the dry run reads it.
        batch::Journal made;
        QVERIFY(made.open(journalPath()));
        QVERIFY(made.startBatch(
            {QFileInfo(options.file).canonicalFilePath(),
             {},
             endpointUrl(QStringLiteral("https://127.0.0.1:1"), Endpoint::StockTake),
             QStringLiteral("100001"),
             batch::BatchKind::StockTake},
            false));
    }
    const QStringList before = files();
    // The dry run succeeds and reads the journal, and history still shows zero runs, so the dry
    // run was not counted.
    QCOMPARE(run(options), int(kExitAllAcknowledged));
    QVERIFY2(history(options.file).contains(QStringLiteral("运行 0 次")),
             qPrintable(history(options.file)));
    QVERIFY(history({}).contains(QStringLiteral("运行 0 次")));
    QCOMPARE(files(), before);
}

// A file's cells reach the terminal with their control characters written out: ESC, BEL and a
// C1 CSI (U+009B), which the checks let through in a name, would drive the terminal.
void TestBatchCommand::cellsShownWithControlsEscaped() {
    Options options;
    options.kind = batch::BatchKind::StockIn;
    options.dryRun = true;
    options.skipInvalid = true;
    // The first barcode has ESC [2J inside it and its name starts with BEL. The second name
    // carries U+009B as UTF-8 bytes C2 9B. The literal is split after them because a hex escape
    // would otherwise also take in the digits 3 and 1.
    options.file = write("条码,名称,数量\n"
                         "690123\x1b[2J4567892,\x07水,1\n"
                         "6901234567892,水\xc2\x9b"
                         "31m,1\n");
    // The skip-invalid flag lets the dry run succeed even though the first row's barcode is not
    // valid.
    QCOMPARE(run(options), int(kExitAllAcknowledged));
    const QString shown = m_output + m_errors;
    QVERIFY2(shown.contains(QStringLiteral("690123\\x1B[2J4567892\t\\x07水\t")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("水\\x9B31m")), qPrintable(shown));
    // Every character shown must be a newline, a tab or a printable character outside the C0, DEL
    // and C1 control ranges.
    for (const QChar c : shown)
        QVERIFY2(c == u'\n' || c == u'\t' || (c >= u' ' && (c < u'\x7f' || c > u'\x9f')),
                 qPrintable(QString::number(c.unicode(), 16)));
}

// Cells from the file or the service that a spreadsheet would run as formulas are text.
void TestBatchCommand::resultsCellsAreNeverFormulas_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("written");
    QTest::newRow("equals") << QStringLiteral("=1+1") << QStringLiteral("'=1+1");
    QTest::newRow("plus") << QStringLiteral("+86 123") << QStringLiteral("'+86 123");
    QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
    QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
    // A cell holding a carriage return is also quoted by the CSV writer, with the apostrophe
    // inside the quotes.
    QTest::newRow("carriage return") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
    // Only a leading character makes a cell a formula, so one inside is left as it is.
    QTest::newRow("inside") << QStringLiteral("水=1") << QStringLiteral("水=1");
    QTest::newRow("empty") << QString() << QString();
}

void TestBatchCommand::resultsCellsAreNeverFormulas() {
    QFETCH(QString, cell);
    QFETCH(QString, written);
    const QString path = m_dir->filePath(QStringLiteral("results.csv"));
    // The same cell fills all four text fields of a refused row. The expected line shows the
    // outcome written between the third and the fourth of them.
    const batch::RowResult row{2, cell, batch::Outcome::Refused, cell, cell, cell};
    QVERIFY(writeResults(path, batch::BatchKind::StockIn, {row}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.value(1), QStringList({QStringLiteral("2"), written, written, written,
                                          QStringLiteral("被拒"), written})
                                 .join(u','));
}

void TestBatchCommand::missingFileSaysSoInChinese() {
    Options options;
    options.kind = batch::BatchKind::StockTake;
    options.file = m_dir->filePath(QStringLiteral("nowhere/count.csv"));
    QCOMPARE(run(options), int(kExitBadInvocation));
    // The message names both the file and the folder that does not exist.
    QCOMPARE(m_errors, QStringLiteral("无法打开文件 %1：文件夹 %2 不存在\n")
                           .arg(options.file, m_dir->filePath(QStringLiteral("nowhere"))));
}

// On an 80-column terminal: every line fits, the columns stand one under another, and a long
// Chinese name is cut with "…".
void TestBatchCommand::tableFitsTheTerminal() {
    Options options;
    options.kind = batch::BatchKind::StockIn;
    options.dryRun = true;
    options.file = write("条码,名称,规格,进价,零售价,会员价,数量\n"
                         "6901234567892,特浓纯牛奶家庭装大瓶,1L,13.9,19.9,18,24\n"
                         "6901234567892,水,550ml,1,2,1.8,6\n");
    // The table is fitted to 80 columns.
    QCOMPARE(run(options, 80), int(kExitAllAcknowledged));
    const QStringList lines = m_output.split(u'\n', Qt::SkipEmptyParts);
    // Skips the first line of output and takes the header and the two rows.
    const QStringList table = lines.mid(1, 3);
    for (const QString &line : table)
        QVERIFY2(displayWidth(line) <= 80, qPrintable(line));
    // The name is cut to fit, with "…" marking the cut.
    QVERIFY2(table.at(1).contains(QStringLiteral("特浓纯牛…")), qPrintable(table.at(1)));
    // Prices are shown with two decimals, so 13.9 appears as 13.90.
    QVERIFY2(table.at(1).contains(QStringLiteral("13.90")), qPrintable(table.at(1)));
    // The price columns start at the same place in every line, counted in columns.
    const auto startOf = [](const QString &line, const QString &cell) {
        // The start of a cell is the display width of the text before it, so double-width
        // characters count as two columns.
        return displayWidth(QStringView(line).first(line.indexOf(cell)));
    };
    QCOMPARE(startOf(table.at(1), QStringLiteral("13.90")),
             startOf(table.at(2), QStringLiteral("1.00")));
    QCOMPARE(startOf(table.at(0), QStringLiteral("进价")),
             startOf(table.at(2), QStringLiteral("1.00")));
}

void TestBatchCommand::displayWidths_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    // fitToWidth cuts or pads with spaces to exactly 6 columns.
    QTest::addColumn<QString>("fitted"); // to 6 columns
    QTest::newRow("ASCII") << QStringLiteral("550ml") << 5 << QStringLiteral("550ml ");
    QTest::newRow("Chinese") << QStringLiteral("矿泉水") << 6 << QStringLiteral("矿泉水");
    // Five double-width characters take 10 columns. Cut to 6, two of them plus "…" take 5 columns,
    // and one space pads the result to 6.
    QTest::newRow("Chinese cut") << QStringLiteral("纯牛奶大瓶") << 10 << QStringLiteral("纯牛… ");
    // Each full-width digit takes 2 columns, so two spaces pad 4 columns up to 6.
    QTest::newRow("full-width digits") << QStringLiteral("１２") << 4 << QStringLiteral("１２  ");
    // The character outside the BMP is one surrogate pair but takes 2 columns, and with the 'a'
    // makes 3, padded by three spaces.
    QTest::newRow("outside the BMP") << QStringLiteral("𠀀a") << 3 << QStringLiteral("𠀀a   ");
}

void TestBatchCommand::displayWidths() {
    QFETCH(QString, text);
    // QTEST compares the value with the current data row's column of that name.
    QTEST(displayWidth(text), "width");
    QTEST(fitToWidth(text, 6), "fitted");
}

// Runs the tests with a QCoreApplication, since none of them needs a GUI.
QTEST_GUILESS_MAIN(TestBatchCommand)
#include "tst_batchcommand.moc"
