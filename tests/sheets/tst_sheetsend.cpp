// Sending a sheet through the batch engine: refused before anything leaves where it must be,
// each line's outcome from what the service did, only what is not acknowledged sent again, and
// what may be booked twice only once confirmed. Against scripted servers, where the service's
// every answer can be chosen, and against the stand-in as a child process, whose stock must end
// up as the sheet says.
#include "batch/batchidentity.h"
#include "batch/journal.h"
#include "batch/rowsource.h"
#include "batch/servicelogin.h"
#include "batch/words.h"
#include "sheets/barcodelookup.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetrowsource.h"
#include "sheets/sheetsend.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"
#include "standin/decimal.h"
#include "standin/store.h"
#include "testing/buildpaths.h"
#include "testing/scriptedserver.h"
#include "testing/standinprocess.h"
#include "testing/testcerts.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::sheets;
using batch::Outcome;
using test::answerOnce;
using test::httpReply;
using test::ScriptedServer;
using test::ServerScript;

Q_DECLARE_METATYPE(veltaro::batch::BatchKind)
Q_DECLARE_METATYPE(veltaro::sheets::SheetSend::Status)

namespace {

const QString kShop = QStringLiteral("100001");
const QString kOtherShop = QStringLiteral("100002");
const QString kPassword = QStringLiteral("sheet test pw");

// A stored line: its id is its identity in the journal.
SheetLine line(const QString &barcode, const QString &quantity,
               const QString &price = QStringLiteral("2.50")) {
    static qint64 lastId = 0;
    SheetLine made;
    made.id = ++lastId;
    made.barcode = barcode;
    made.name = QStringLiteral("测试品 ") + barcode;
    made.costPrice = QStringLiteral("1.20");
    made.retailPrice = price;
    made.memberPrice = QStringLiteral("2");
    made.quantity = quantity;
    return made;
}

SheetInfo sheetOf(BatchKind kind, const QString &uid, const QString &shop = kShop) {
    SheetInfo info;
    info.uid = uid;
    info.kind = kind;
    info.shopId = shop;
    info.created = QDateTime::currentDateTimeUtc();
    return info;
}

// Every line's last word, by place, "-" for a line nothing was said of.
class Outcomes : public QObject {
public:
    Outcomes(SheetSend &send, int lines)
        : m_words(lines, QStringLiteral("-")) {
        connect(&send, &SheetSend::lineFinished, this,
                [this](int place, qint64, Outcome outcome, const QString &detail) {
                    m_words[place] = batch::outcomeText(outcome);
                    m_details.insert(place, detail);
                });
        connect(&send, &SheetSend::progress, this, [this](int done, int total, qint64 left) {
            m_progress = {done, total, left};
        });
    }
    QString words() const { return m_words.join(u' '); }
    QString detail(int place) const { return m_details.value(place); }
    const std::tuple<int, int, qint64> &lastProgress() const { return m_progress; }

private:
    QStringList m_words;
    QHash<int, QString> m_details;
    std::tuple<int, int, qint64> m_progress{-1, -1, -1};
};

// What the stand-in has of a shop's goods whose barcodes begin with `prefix`: the stock of each.
QHash<QString, QString> stockOf(const QString &database, const QString &prefix) {
    standin::Store store(1);
    QHash<QString, QString> stock;
    if (!store.open(database))
        return stock;
    for (const standin::StockLevel &level : store.stockLevels()) {
        if (level.shopId == kShop && level.barcode.startsWith(prefix))
            stock.insert(level.barcode, standin::formatDecimal(level.quantityScaled,
                                                               standin::kQuantityFractionDigits));
    }
    return stock;
}

int stockInsOf(const QString &database, const QString &prefix) {
    standin::Store store(1);
    int count = 0;
    if (store.open(database)) {
        for (const standin::StockInRecord &record : store.latestStockIns(1000000))
            count += record.stockIn.barcode.startsWith(prefix) ? 1 : 0;
    }
    return count;
}

} // namespace

class TestSheetSend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void journalHeldByAnotherRun();
    void refusedUnknownThenTheRest();
    void secondSheetWithTheSameLines_data();
    void secondSheetWithTheSameLines();
    void unknownLineChangedStaysUnknown_data();
    void unknownLineChangedStaysUnknown();
    void lastCountStandsAcrossSheets();
    void filesOfTheVersionBefore();
    void standinStockEqualsTheSheet_data();
    void standinStockEqualsTheSheet();
    void anotherShopsSheetWhileLoggedIn();
    void standinRefusalAndUnknownBarcode();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    batch::Service service(const QString &baseUrl, const QString &journal) const;
    batch::Service standinService() const;
    // Sends and waits for finished(): each line's last word, or what stopped the send.
    QString sent(SheetSend &send, Outcomes &outcomes, unsigned confirmed = 0);
    bool logIn(const QString &shop);

    QTemporaryDir m_dir;
    std::unique_ptr<load::StandinProcess> m_standin;
};

void TestSheetSend::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_standin = std::make_unique<load::StandinProcess>(m_dir.path());
    QVERIFY2(m_standin->addShop(kOtherShop, kPassword), qPrintable(m_standin->errorString()));
    QVERIFY2(m_standin->serveShop(kShop, kPassword), qPrintable(m_standin->errorString()));
    // Once for the program's run, as the window does.
    QVERIFY(logIn(kShop));
}

batch::Service TestSheetSend::service(const QString &baseUrl, const QString &journal) const {
    return {baseUrl,
            {test::certificate(QStringLiteral("ca"))},
            std::chrono::seconds(30),
            path(journal)};
}

batch::Service TestSheetSend::standinService() const {
    batch::Service standin = service(QStringLiteral("https://localhost:%1").arg(m_standin->port()),
                                     QStringLiteral("standin-journal.sqlite"));
    // The stand-in hashes the password on purpose slowly, slower still in a sanitizer build.
    standin.idleTimeout = std::chrono::seconds(120);
    return standin;
}

QString TestSheetSend::sent(SheetSend &send, Outcomes &outcomes, unsigned confirmed) {
    QSignalSpy finished(&send, &SheetSend::finished);
    if (const SheetSend::Status status = send.send(confirmed); status != SheetSend::Status::Ready)
        return QStringLiteral("status %1: %2").arg(int(status)).arg(send.errorString());
    if (!finished.wait(60000))
        return QStringLiteral("not finished");
    return outcomes.words();
}

bool TestSheetSend::logIn(const QString &shop) {
    batch::ServiceLogin login(standinService());
    QSignalSpy finished(&login, &batch::ServiceLogin::finished);
    login.start(shop, kPassword);
    return finished.wait(120000) &&
           finished.at(0).at(0).value<batch::LoginOutcome>() == batch::LoginOutcome::Accepted;
}

void TestSheetSend::refusedBeforeSending_data() {
    QTest::addColumn<QString>("loggedIn");
    QTest::addColumn<QString>("sheetShop");
    QTest::addColumn<QList<SheetLine>>("lines");
    QTest::addColumn<SheetSend::Status>("status");
    QTest::addColumn<QStringList>("said"); // in errorString(), or the problems' texts

    const QList<SheetLine> good{line(QStringLiteral("A1"), QStringLiteral("1"))};
    QTest::newRow("not logged in") << QString() << kShop << good << SheetSend::Status::NotLoggedIn
                                   << QStringList{notLoggedInText()};
    QTest::newRow("another shop's sheet")
        << kOtherShop << kShop << good << SheetSend::Status::WrongShop
        << QStringList{QStringLiteral("这张单据是店铺 100001 的，现在登录的是店铺 100002")};
    QTest::newRow("no lines") << kShop << kShop << QList<SheetLine>() << SheetSend::Status::Invalid
                              << QStringList{emptySheetText()};
    // Every problem at once, with the line it is on; a warning alone stops nothing.
    QTest::newRow("lines the checks refuse")
        << kShop << kShop
        << QList<SheetLine>{line(QStringLiteral("A1"), QStringLiteral("1")),
                            line(QStringLiteral("A2"), QStringLiteral("1"), QStringLiteral("-1")),
                            line(QStringLiteral("6901234567893"), QStringLiteral("2")),
                            line(QString(), QStringLiteral("x"))}
        << SheetSend::Status::Invalid
        << QStringList{invalidLinesText(2), QStringLiteral("第 2 行：零售价小于 0"),
                       QStringLiteral("第 3 行：[警告] 条码的校验位不对：最后一位应是 2，条码可能"
                                      "输错了"),
                       QStringLiteral("第 4 行：条码为空"),
                       QStringLiteral("第 4 行：数量只能含数字和小数点")};
}

void TestSheetSend::refusedBeforeSending() {
    QFETCH(QString, loggedIn);
    QFETCH(QString, sheetShop);
    QFETCH(QList<SheetLine>, lines);
    QFETCH(SheetSend::Status, status);
    QFETCH(QStringList, said);
    const QString journal = QStringLiteral("refused/journal.sqlite");
    SheetSend send(service(QStringLiteral("https://localhost:1"), journal), loggedIn,
                   sheetOf(BatchKind::StockIn, QStringLiteral("refused"), sheetShop), lines);
    QCOMPARE(send.check(), status);
    QCOMPARE(send.send(), status);
    QStringList told{send.errorString()};
    for (const batch::Problem &problem : send.problems())
        told.append(batch::problemText(problem));
    QVERIFY2(told.first().startsWith(said.first()), qPrintable(told.first()));
    QCOMPARE(told.mid(1), said.mid(1));
    QVERIFY(!QFile::exists(path(journal)));
}

// While veltaro-batch sends with the journal, a sheet waits: the window is told so, apart from
// a journal that cannot be used, and can still look at what the journal holds.
void TestSheetSend::journalHeldByAnotherRun() {
    const QString journal = QStringLiteral("held/journal.sqlite");
    const QList<SheetLine> lines{line(QStringLiteral("A1"), QStringLiteral("1"))};
    SheetSend send(service(QStringLiteral("https://localhost:1"), journal), kShop,
                   sheetOf(BatchKind::StockIn, QStringLiteral("held")), lines);
    {
        batch::Journal other;
        QVERIFY(other.open(path(journal)));
        QCOMPARE(send.check(), SheetSend::Status::Ready);
        QCOMPARE(send.send(), SheetSend::Status::JournalBusy);
        QCOMPARE(send.errorString(), journalBusyText());
        QVERIFY(!send.isSending());
    }
    // Once it is done, the sheet goes: here to no service at all.
    Outcomes outcomes(send, int(lines.size()));
    QCOMPARE(sent(send, outcomes), batch::outcomeText(Outcome::Failed));

    const QString brokenJournal = QStringLiteral("held/broken.sqlite");
    QFile notADatabase(path(brokenJournal));
    QVERIFY(notADatabase.open(QIODevice::WriteOnly));
    notADatabase.write(QByteArray(4096, 'x'));
    notADatabase.close();
    SheetSend broken(service(QStringLiteral("https://localhost:1"), brokenJournal), kShop,
                     sheetOf(BatchKind::StockIn, QStringLiteral("held")), lines);
    QCOMPARE(broken.send(), SheetSend::Status::Failed);
    QVERIFY(!broken.errorString().isEmpty());
}

void TestSheetSend::refusedUnknownThenTheRest() {
    ScriptedServer server;
    QVERIFY(server.listen());
    const QByteArray acknowledged = httpReply(200, R"({"success":true})");
    server.addScript(answerOnce(acknowledged));
    server.addScript(answerOnce(httpReply(200, R"({"success":false,"msg":"商品已停售"})")));
    server.addScript(ServerScript().receiveRequest().close());
    server.addScript(ServerScript().receiveRequest()); // no answer: the window is closed
    server.setFallbackScript(answerOnce(acknowledged));
    const batch::Service scripted =
        service(QStringLiteral("https://localhost:%1").arg(server.port()),
                QStringLiteral("scripted/journal.sqlite"));
    const SheetInfo sheet = sheetOf(BatchKind::StockIn, QStringLiteral("scripted"));
    QList<SheetLine> lines{line(QStringLiteral("A1"), QStringLiteral("1")),
                           line(QStringLiteral("A2"), QStringLiteral("2")),
                           line(QStringLiteral("A3"), QStringLiteral("3")),
                           line(QStringLiteral("A4"), QStringLiteral("4"))};
    const auto requestsFor = [&server](const QString &barcode) {
        int count = 0;
        for (const test::ReceivedRequest &request : server.requests())
            count += request.bytes.contains(barcode.toUtf8()) ? 1 : 0;
        return count;
    };

    {
        auto first = std::make_unique<SheetSend>(scripted, kShop, sheet, lines);
        Outcomes outcomes(*first, int(lines.size()));
        QCOMPARE(first->send(), SheetSend::Status::Ready);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 4, 30000);
        QCOMPARE(outcomes.words(), QStringLiteral("成功 被拒 未知 -"));
        QCOMPARE(outcomes.detail(1), QStringLiteral("商品已停售"));
        QCOMPARE(std::get<0>(outcomes.lastProgress()), 3);
        QCOMPARE(std::get<1>(outcomes.lastProgress()), 4);
    }
    // Closed mid-request: the journal is free, and the line in flight may have been booked.
    {
        batch::Journal journal;
        QVERIFY2(journal.open(scripted.journalPath), qPrintable(journal.errorString()));
    }

    // Sent again: only the refused line goes; the unknown ones wait for a confirmation.
    SheetSend again(scripted, kShop, sheet, lines);
    QCOMPARE(again.check(), SheetSend::Status::NeedsConfirmation);
    QCOMPARE(again.unknownLines(), QList<int>({2, 3}));
    QVERIFY(again.editedLines().isEmpty());
    Outcomes secondOutcomes(again, int(lines.size()));
    QCOMPARE(sent(again, secondOutcomes), QStringLiteral("已确认 成功 未知 未知"));
    QCOMPARE(secondOutcomes.lastProgress(), std::make_tuple(1, 1, qint64(0)));
    QCOMPARE(server.requests().size(), 5);
    QCOMPARE(requestsFor(QStringLiteral("A2")), 2);
    {
        batch::Journal journal; // free again once finished() is told
        QVERIFY(journal.open(scripted.journalPath));
    }

    // An acknowledged line edited since is not booked again unconfirmed.
    lines[0].quantity = QStringLiteral("10");
    SheetSend edited(scripted, kShop, sheet, lines);
    QCOMPARE(edited.check(), SheetSend::Status::NeedsConfirmation);
    QCOMPARE(edited.editedLines(), QList<int>{0});
    Outcomes editedOutcomes(edited, int(lines.size()));
    QCOMPARE(sent(edited, editedOutcomes), QStringLiteral("未发送 已确认 未知 未知"));
    QCOMPARE(editedOutcomes.detail(0), heldBackText());
    QCOMPARE(server.requests().size(), 5);

    // Confirmed, knowing they may be booked twice, and with a line added.
    lines.append(line(QStringLiteral("A5"), QStringLiteral("5")));
    SheetSend confirmed(scripted, kShop, sheet, lines);
    Outcomes confirmedOutcomes(confirmed, int(lines.size()));
    QCOMPARE(sent(confirmed, confirmedOutcomes, SheetSend::ResendUnknown | SheetSend::ResendEdited),
             QStringLiteral("成功 已确认 成功 成功 成功"));
    QCOMPARE(server.requests().size(), 9);
    for (const QString &barcode : QStringLiteral("A1 A2 A3 A4").split(u' '))
        QCOMPARE(requestsFor(barcode), 2);
    QCOMPARE(requestsFor(QStringLiteral("A5")), 1);

    // Nothing is left: a further send sends nothing and says each line is acknowledged.
    SheetSend done(scripted, kShop, sheet, lines);
    QCOMPARE(done.check(), SheetSend::Status::Ready);
    Outcomes doneOutcomes(done, int(lines.size()));
    QCOMPARE(sent(done, doneOutcomes), QStringLiteral("已确认 已确认 已确认 已确认 已确认"));
    QCOMPARE(server.requests().size(), 9);
}

Q_DECLARE_METATYPE(veltaro::batch::BatchChoice)

void TestSheetSend::secondSheetWithTheSameLines_data() {
    QTest::addColumn<std::optional<batch::BatchChoice>>("answer"); // none: 不发送
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("requests");
    QTest::newRow("only the rest")
        << std::optional(batch::BatchChoice::Continue) << QStringLiteral("已确认 已确认 成功") << 3;
    QTest::newRow("new goods, all of them")
        << std::optional(batch::BatchChoice::NewBatch) << QStringLiteral("成功 成功 成功") << 5;
    QTest::newRow("do not send") << std::optional<batch::BatchChoice>() << QStringLiteral("- - -")
                                 << 2;
}

// A second stock-in sheet with lines acknowledged from the first is neither skipped nor booked
// again before the operator says which it is; once linked, neither sheet books the other's.
void TestSheetSend::secondSheetWithTheSameLines() {
    QFETCH(std::optional<batch::BatchChoice>, answer);
    ScriptedServer server;
    QVERIFY(server.listen());
    server.setFallbackScript(answerOnce(httpReply(200, R"({"success":true})")));
    const batch::Service scripted =
        service(QStringLiteral("https://localhost:%1").arg(server.port()),
                QStringLiteral("second-%1/journal.sqlite")
                    .arg(QString::fromLatin1(QTest::currentDataTag())));
    const QList<SheetLine> firstLines{line(QStringLiteral("S1"), QStringLiteral("1")),
                                      line(QStringLiteral("S2"), QStringLiteral("2"))};
    const SheetInfo firstSheet = sheetOf(BatchKind::StockIn, QStringLiteral("first"));
    {
        SheetSend first(scripted, kShop, firstSheet, firstLines);
        Outcomes outcomes(first, 2);
        QCOMPARE(sent(first, outcomes), QStringLiteral("成功 成功"));
    }
    QList<SheetLine> secondLines;
    for (const SheetLine &same : firstLines)
        secondLines.append(line(same.barcode, same.quantity));
    secondLines.append(line(QStringLiteral("S3"), QStringLiteral("3")));
    const SheetInfo secondSheet = sheetOf(BatchKind::StockIn, QStringLiteral("second"));
    SheetSend second(scripted, kShop, secondSheet, secondLines);
    Outcomes outcomes(second, 3);
    QCOMPARE(second.send(), SheetSend::Status::BookedElsewhere);
    QVERIFY(second.elsewhere());
    QCOMPARE(second.elsewhere()->value, batch::sheetSource(QStringLiteral("first")));
    QCOMPARE(second.elsewhere()->context.value(1), QStringLiteral("2"));
    QCOMPARE(second.otherLines(), 1);
    QCOMPARE(outcomes.words(), QStringLiteral("- - -"));
    QCOMPARE(server.requests().size(), 2);
    if (answer) {
        QSignalSpy finished(&second, &SheetSend::finished);
        QCOMPARE(second.send(0, *answer), SheetSend::Status::Ready);
        QVERIFY(finished.wait(30000));
    }
    QTEST(outcomes.words(), "words");
    QTEST(int(server.requests().size()), "requests");

    // The first sheet again sends nothing; the second again asks only if it was not answered.
    SheetSend firstAgain(scripted, kShop, firstSheet, firstLines);
    Outcomes firstOutcomes(firstAgain, 2);
    QCOMPARE(sent(firstAgain, firstOutcomes), QStringLiteral("已确认 已确认"));
    SheetSend secondAgain(scripted, kShop, secondSheet, secondLines);
    QCOMPARE(secondAgain.send() == SheetSend::Status::BookedElsewhere, !answer.has_value());
    QTEST(int(server.requests().size()), "requests");
}

void TestSheetSend::unknownLineChangedStaysUnknown_data() {
    QTest::addColumn<bool>("underAnotherSheet");
    QTest::newRow("its own send's") << false;
    QTest::newRow("left unknown for another sheet's") << true;
}

// A line shown 未知 that a scan or an edit changed since may still have been booked as it was:
// it goes again only with the confirmation, whichever send left it unknown.
void TestSheetSend::unknownLineChangedStaysUnknown() {
    QFETCH(bool, underAnotherSheet);
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(ServerScript().receiveRequest().close());
    server.setFallbackScript(answerOnce(httpReply(200, R"({"success":true})")));
    const batch::Service scripted =
        service(QStringLiteral("https://localhost:%1").arg(server.port()),
                QStringLiteral("changed-%1/journal.sqlite").arg(int(underAnotherSheet)));
    const SheetInfo first = sheetOf(BatchKind::StockIn, QStringLiteral("cut"));
    QList<SheetLine> lines{line(QStringLiteral("U1"), QStringLiteral("12"))};
    {
        SheetSend cut(scripted, kShop, first, lines);
        Outcomes outcomes(cut, 1);
        QCOMPARE(sent(cut, outcomes), QStringLiteral("未知"));
    }
    SheetInfo sheet = first;
    if (underAnotherSheet) {
        sheet = sheetOf(BatchKind::StockIn, QStringLiteral("same goods"));
        lines = {line(QStringLiteral("U1"), QStringLiteral("12"))};
        SheetSend linked(scripted, kShop, sheet, lines);
        Outcomes outcomes(linked, 1);
        QCOMPARE(linked.send(), SheetSend::Status::BookedElsewhere);
        QSignalSpy finished(&linked, &SheetSend::finished);
        QCOMPARE(linked.send(0, batch::BatchChoice::Continue), SheetSend::Status::Ready);
        QVERIFY(finished.wait(30000));
        QCOMPARE(outcomes.words(), QStringLiteral("未知"));
    }
    // One more piece scanned into the line, which the store keeps 未知.
    lines[0].quantity = QStringLiteral("13");
    lines[0].outcome = Outcome::Unknown;

    SheetSend unconfirmed(scripted, kShop, sheet, lines);
    QCOMPARE(unconfirmed.check(), SheetSend::Status::NeedsConfirmation);
    QCOMPARE(unconfirmed.unknownLines(), QList<int>{0});
    Outcomes unconfirmedOutcomes(unconfirmed, 1);
    QCOMPARE(sent(unconfirmed, unconfirmedOutcomes), QStringLiteral("未知"));
    QCOMPARE(server.requests().size(), 1);

    SheetSend confirmed(scripted, kShop, sheet, lines);
    Outcomes confirmedOutcomes(confirmed, 1);
    QCOMPARE(sent(confirmed, confirmedOutcomes, SheetSend::ResendUnknown), QStringLiteral("成功"));
    QCOMPARE(server.requests().size(), 2);
}

// A count goes over a later acknowledged count of its barcode only as the operator decides;
// a newer count goes as it is, whatever an older sheet with the same lines sent.
void TestSheetSend::lastCountStandsAcrossSheets() {
    ScriptedServer server;
    QVERIFY(server.listen());
    server.addScript(answerOnce(httpReply(200, R"({"success":false,"msg":"盘点中"})")));
    server.setFallbackScript(answerOnce(httpReply(200, R"({"success":true})")));
    const batch::Service scripted =
        service(QStringLiteral("https://localhost:%1").arg(server.port()),
                QStringLiteral("counts/journal.sqlite"));
    const auto sheetCounting = [&](const QString &uid, const QString &quantity) {
        return std::make_pair(sheetOf(BatchKind::StockTake, uid),
                              QList<SheetLine>{line(QStringLiteral("C1"), quantity)});
    };
    const auto sendSheet = [&](const std::pair<SheetInfo, QList<SheetLine>> &sheet,
                               unsigned confirmed = 0) {
        SheetSend send(scripted, kShop, sheet.first, sheet.second);
        Outcomes outcomes(send, 1);
        return sent(send, outcomes, confirmed);
    };
    const auto lastAmount = [&server] {
        return server.requests().last().bytes.contains(R"("amount":"5")") ? 5 : 7;
    };

    // A counts 5, refused; B counts 7 later, acknowledged; A again would set the older 5.
    const auto a = sheetCounting(QStringLiteral("count-a"), QStringLiteral("5"));
    const auto b = sheetCounting(QStringLiteral("count-b"), QStringLiteral("7"));
    QCOMPARE(sendSheet(a), QStringLiteral("被拒"));
    QCOMPARE(sendSheet(b), QStringLiteral("成功"));
    SheetSend again(scripted, kShop, a.first, a.second);
    QCOMPARE(again.send(), SheetSend::Status::OlderCounts);
    QCOMPARE(again.olderCounts().size(), 1);
    QCOMPARE(again.olderCounts().first().value, QStringLiteral("5"));
    QCOMPARE(again.olderCounts().first().context.value(2), QStringLiteral("7"));
    QCOMPARE(again.olderCounts().first().context.value(1),
             batch::sheetSource(QStringLiteral("count-b")));
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(lastAmount(), 7);
    // Decided so, it goes.
    QCOMPARE(sendSheet(a, SheetSend::SendOlderCounts), QStringLiteral("成功"));
    QCOMPARE(lastAmount(), 5);

    // Counted 7, then 5 in a third sheet made after: the newest count stands, with no question.
    QCOMPARE(sendSheet(sheetCounting(QStringLiteral("count-c"), QStringLiteral("7"))),
             QStringLiteral("成功"));
    QCOMPARE(sendSheet(sheetCounting(QStringLiteral("count-d"), QStringLiteral("5"))),
             QStringLiteral("成功"));
    QCOMPARE(server.requests().size(), 5);
    QCOMPARE(lastAmount(), 5);

    // A sheet made before those counts whose line was counted again after them: the count is as
    // old as its line's last scan or edit, not as its sheet.
    auto recounted = sheetCounting(QStringLiteral("count-e"), QStringLiteral("6"));
    recounted.first.created = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    recounted.second.first().countedAt =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QCOMPARE(sendSheet(recounted), QStringLiteral("成功"));
    QCOMPARE(server.requests().size(), 6);
    QVERIFY(server.requests().last().bytes.contains(R"("amount":"6")"));
}

// A journal and a sheets store written by the version before (fixtures/README.md): a file
// stopped after its first row whose copy sent the rest with --continue, a sheet that took its
// export's batch over unasked, a line the store shows acknowledged that the journal never knew.
void TestSheetSend::filesOfTheVersionBefore() {
    const QDir fixtures(test::buildPath("VELTARO_FIXTURES") + QStringLiteral("/a5bde55"));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sheets")));
    for (const QString &file :
         {QStringLiteral("batch-journal.sqlite"), QStringLiteral("sheets/sheets.sqlite")})
        QVERIFY2(QFile::copy(fixtures.filePath(file), dir.filePath(file)), qPrintable(file));
    const batch::Service before{QStringLiteral("https://localhost:8443"),
                                {},
                                std::chrono::seconds(30),
                                dir.filePath(QStringLiteral("batch-journal.sqlite"))};

    sheets::SheetStore store;
    QVERIFY2(store.open(dir.filePath(QStringLiteral("sheets"))), qPrintable(store.errorString()));
    QList<SheetInfo> sheets;
    QVERIFY(store.sheets(&sheets));
    QHash<QString, SheetInfo> byTitle;
    for (const SheetInfo &sheet : std::as_const(sheets))
        byTitle.insert(sheet.title, sheet);
    const auto linesOf = [&store](const SheetInfo &sheet) {
        QList<SheetLine> lines;
        store.lines(sheet.id, &lines);
        return lines;
    };
    // Shown 已确认 only because the sheet took the export's batch over: asked about again, by a
    // send that finds the journal as the version before left it.
    const SheetInfo exported = byTitle.value(QStringLiteral("导出的单"));
    QVERIFY(linesOf(exported).first().isAcknowledged());
    SheetSend exportedAgain(before, kShop, exported, linesOf(exported));
    QCOMPARE(exportedAgain.send(), SheetSend::Status::BookedElsewhere);
    QCOMPARE(exportedAgain.elsewhere()->value, QStringLiteral("/shop/export.csv"));
    QCOMPARE(exportedAgain.elsewhere()->context.value(1), QStringLiteral("2"));
    // Acknowledged where this journal never knew it: it stays so, and nothing is sent.
    const SheetInfo lost = byTitle.value(QStringLiteral("另一台电脑发送的单"));
    SheetSend lostAgain(before, kShop, lost, linesOf(lost));
    Outcomes outcomes(lostAgain, 1);
    QCOMPARE(sent(lostAgain, outcomes), QStringLiteral("已确认"));

    // The original and its copy, joined by the operator's --continue: neither books again what
    // the other did.
    const QList<SheetLine> fileLines{line(QStringLiteral("F1"), QStringLiteral("1")),
                                     line(QStringLiteral("F2"), QStringLiteral("2")),
                                     line(QStringLiteral("F3"), QStringLiteral("3"))};
    SheetRowSource file(sheetOf(BatchKind::StockIn, QStringLiteral("file")), fileLines);
    QList<batch::PreparedRow> rows;
    for (batch::CheckedRow row; file.next(&row) == batch::RowSource::Status::Row;)
        rows.append({row.line, row.goods.barcode,
                     batch::requestBody(BatchKind::StockIn, kShop, row.goods)});
    {
        batch::Journal journal;
        QVERIFY2(journal.open(before.journalPath), qPrintable(journal.errorString()));
        for (const QString &source :
             {QStringLiteral("/shop/in.csv"), QStringLiteral("/shop/copy.csv")}) {
            const batch::BatchIdentity identity{
                source, file.contentHash(), QStringLiteral("https://localhost:8443/app/goods/add"),
                kShop, BatchKind::StockIn};
            const auto decided =
                batch::decideBatch(journal, identity, batch::BatchChoice::Ask, rows);
            if (!decided)
                QFAIL(qPrintable(decided.error()));
            QVERIFY(!decided->stop);
            QVERIFY(decided->plan.toSend.isEmpty());
            QCOMPARE(decided->plan.acknowledgedBefore, 3);
        }
    }
}

void TestSheetSend::standinStockEqualsTheSheet_data() {
    QTest::addColumn<BatchKind>("kind");
    QTest::newRow("stock-in") << BatchKind::StockIn;
    QTest::newRow("stock-take") << BatchKind::StockTake;
}

// Stopped halfway, then sent again with a line added: every line booked once, and the stock
// what the sheet says.
void TestSheetSend::standinStockEqualsTheSheet() {
    QFETCH(BatchKind, kind);
    const bool stockIn = kind == BatchKind::StockIn;
    const QString prefix = stockIn ? QStringLiteral("IN") : QStringLiteral("TAKE");
    constexpr int kLines = 24;
    QList<SheetLine> lines;
    for (int i = 0; i < kLines; ++i)
        lines.append(line(prefix + QString::number(i), QString::number(i % 5 + 1)));
    const SheetInfo sheet = sheetOf(kind, prefix);

    auto first = std::make_unique<SheetSend>(standinService(), kShop, sheet, lines);
    first->setJobs(2);
    int done = 0;
    connect(first.get(), &SheetSend::lineFinished, this, [&](int, qint64, Outcome outcome) {
        if (outcome == Outcome::Acknowledged && ++done == 8)
            first->stop();
    });
    Outcomes outcomes(*first, kLines);
    const QString stopped = sent(*first, outcomes);
    // What was in flight when it stopped ended and was recorded; nothing more went.
    const int acknowledged = int(stopped.count(QStringLiteral("成功")));
    QVERIFY2(acknowledged >= 8 && acknowledged < 10, qPrintable(stopped));
    QCOMPARE(int(stopped.count(QStringLiteral("未发送"))), kLines - acknowledged);

    // The count of a barcode taken again after its first count was acknowledged, or more goods
    // of it delivered: a line of its own, after the first.
    lines.append(line(prefix + u'0', QStringLiteral("7")));
    SheetSend again(standinService(), kShop, sheet, lines);
    again.setJobs(2);
    QCOMPARE(again.check(), SheetSend::Status::Ready);
    Outcomes secondOutcomes(again, int(lines.size()));
    const QString words = sent(again, secondOutcomes);
    QCOMPARE(int(words.count(QStringLiteral("已确认"))), acknowledged);
    QCOMPARE(int(words.count(QStringLiteral("成功"))), kLines + 1 - acknowledged);

    QHash<QString, QString> expected;
    for (const SheetLine &sheetLine : std::as_const(lines)) {
        const int before = expected.value(sheetLine.barcode).toInt();
        expected.insert(sheetLine.barcode,
                        QString::number(stockIn ? before + sheetLine.quantity.toInt()
                                                : sheetLine.quantity.toInt()));
    }
    QCOMPARE(stockOf(m_standin->databasePath(), prefix), expected);
    if (stockIn)
        QCOMPARE(stockInsOf(m_standin->databasePath(), prefix), kLines + 1);
}

void TestSheetSend::anotherShopsSheetWhileLoggedIn() {
    QVERIFY(logIn(kOtherShop));
    const QString prefix = QStringLiteral("OTHER");
    SheetSend send(standinService(), kOtherShop, sheetOf(BatchKind::StockIn, prefix),
                   {line(prefix + u'1', QStringLiteral("1"))});
    QCOMPARE(send.send(), SheetSend::Status::WrongShop);
    QCOMPARE(send.errorString(), wrongShopText(kShop, kOtherShop));
    QCOMPARE(stockInsOf(m_standin->databasePath(), prefix), 0);
}

// The stand-in turns a booking away with a 4xx and answers a barcode it does not know with 404:
// the line is 被拒 with its words, and the barcode shows as unknown in the sheet.
void TestSheetSend::standinRefusalAndUnknownBarcode() {
    // A shop it has no record of: the booking is refused and nothing is stored.
    const QString nowhere = QStringLiteral("999999");
    const QString prefix = QStringLiteral("NOSHOP");
    SheetSend refused(standinService(), nowhere, sheetOf(BatchKind::StockIn, prefix, nowhere),
                      {line(prefix + u'1', QStringLiteral("1"))});
    Outcomes refusedOutcomes(refused, 1);
    QCOMPARE(sent(refused, refusedOutcomes), QStringLiteral("被拒"));
    QCOMPARE(refusedOutcomes.detail(0), QStringLiteral("unknown shop"));
    QCOMPARE(stockInsOf(m_standin->databasePath(), prefix), 0);

    // Goods booked in under a new barcode are known to the search from then on.
    const QString known = QStringLiteral("6905000000019");
    const QString unknown = QStringLiteral("6905000000026");
    SheetSend stockIn(standinService(), kShop, sheetOf(BatchKind::StockIn, known),
                      {line(known, QStringLiteral("1"))});
    Outcomes stockInOutcomes(stockIn, 1);
    QCOMPARE(sent(stockIn, stockInOutcomes), QStringLiteral("成功"));

    SheetStore store;
    QVERIFY2(store.open(path(QStringLiteral("sheets"))), qPrintable(store.errorString()));
    SheetInfo sheet;
    QVERIFY(store.createSheet(BatchKind::StockIn, kShop, QStringLiteral("t"), &sheet));
    SheetModel model(&store);
    QVERIFY(model.load(sheet.id));
    BarcodeLookup lookups(standinService());
    connect(&model, &SheetModel::lookupWanted, &lookups, &BarcodeLookup::request);
    connect(&lookups, &BarcodeLookup::answered, &model, &SheetModel::applyLookup);
    QCOMPARE(model.scan(known), std::optional(0));
    QCOMPARE(model.scan(unknown), std::optional(1));
    QTRY_COMPARE_WITH_TIMEOUT(model.line(0).name, QStringLiteral("测试品 ") + known, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(model.line(1).lookup, Lookup::Unknown, 60000);
    QCOMPARE(SheetModel::LineMark(model.index(1, 0).data(SheetModel::LineMarkRole).toInt()),
             SheetModel::LineMark::UnknownBarcode);
    QVERIFY(model.index(1, model.stateColumn())
                .data()
                .toString()
                .startsWith(QStringLiteral("商品库里没有这个条码")));
}

QTEST_GUILESS_MAIN(TestSheetSend)
#include "tst_sheetsend.moc"
