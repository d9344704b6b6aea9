// Several clients load the stand-in while one of them hangs up in the middle of a request and
// the service is killed and started again; afterwards the database must hold every acknowledged
// record exactly once and nothing half-written.
#include "core/messages.h"
#include "net/httprequest.h"
#include "testing/loadclient.h"
#include "testing/standinprocess.h"
#include "testing/testcerts.h"

#include "core/endpoints.h"
#include "standin/store.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

using namespace veltaro;
using namespace veltaro::load;

namespace {

// Four clients of 250 requests each make 1000 load requests; the answer counts below are totals
// over all clients, so the cut request starts at the 150th answer and the kill comes at the 450th,
// each from whichever client answered then.
constexpr int kClients = 4;
constexpr int kRequestsPerClient = 250;
constexpr int kCutAfterAnswers = 150;
constexpr int kKillAfterAnswers = 450;
// Used as the count for the latest-records queries, far above the 1000 load requests plus the one
// cut request, so those queries are expected to return every stored record.
constexpr int kAllRecords = 1000000;
const QString kShop = QStringLiteral("100001");

// Even requests are stock-ins, odd ones stock-takes. Every stock-in names its request in
// "goods_no" and books into its client's one barcode, so that the stock of that barcode is the
// sum of its recorded stock-ins; every stock-take counts a barcode of its own.
bool isStockIn(int index) {
    return index % 2 == 0;
}

QString stockInBarcode(int client) {
    // The client number is padded to two digits, so client 3 gives "69100000000" followed by "03";
    // each client gets one barcode of its own, and no other request uses it.
    return QStringLiteral("69100000000%1").arg(client, 2, 10, QLatin1Char('0'));
}

GoodsAddInput stockInInput(int client, int index) {
    GoodsAddInput input;
    input.shopId = kShop;
    input.barcode = stockInBarcode(client);
    input.name = QStringLiteral("负载测试品");
    // Client 2, request 36 gives "L2-36"; checkDatabase parses this back to find the request that
    // a stored stock-in came from.
    input.goodsNo = QStringLiteral("L%1-%2").arg(client).arg(index);
    input.costPrice = 3.5;
    input.price = 6.8;
    input.memberPrice = 6.45;
    // The quantity always has a ".25" fraction: request 36 gives 36 % 40 + 1 = 37, so "37.25", and
    // the range runs from "1.25" to "40.25".
    input.quantity = QStringLiteral("%1.25").arg(index % 40 + 1);
    input.size = QStringLiteral("500g");
    return input;
}

QString stockTakeBarcode(int client, int index) {
    // Unique per client and request, e.g. "T1-7", so a counted barcode points back to exactly one
    // request.
    return QStringLiteral("T%1-%2").arg(client).arg(index);
}

QString stockTakeAmount(int index) {
    // Request 7 counts 7 * 3 + 1 = 22, sent as "22"; checkDatabase compares the stored count text
    // with this value.
    return QString::number(index * 3 + 1);
}

LoadRequest loadRequest(const QString &baseUrl, int client, int index) {
    if (isStockIn(index))
        return {baseUrl + endpointPath(Endpoint::GoodsAdd),
                BuildGoodsAddRequest(stockInInput(client, index))};
    return {baseUrl + endpointPath(Endpoint::StockTake),
            BuildStockTakeRequest(kShop, stockTakeBarcode(client, index), stockTakeAmount(index))};
}

// Its barcode "CUT-1" and goods number "cut-1" match no load request, so a stored copy would be
// left over in checkDatabase and fail it.
GoodsAddInput cutStockIn() {
    GoodsAddInput input;
    input.shopId = kShop;
    input.barcode = QStringLiteral("CUT-1");
    input.name = QStringLiteral("cut");
    input.goodsNo = QStringLiteral("cut-1");
    input.quantity = QStringLiteral("9");
    return input;
}

// Every stored field has to equal what was sent: "fendian" must be "0", and each of the three
// optional prices must be present and equal PriceText of the double that was sent.
bool matches(const standin::StockIn &stored, const GoodsAddInput &sent) {
    return stored.shopId == sent.shopId && stored.fendian == u"0" &&
           stored.barcode == sent.barcode && stored.name == sent.name &&
           stored.goodsNo == sent.goodsNo && stored.guige == sent.size &&
           stored.amount.text == sent.quantity && stored.costPrice &&
           stored.costPrice->text == PriceText(sent.costPrice) && stored.price &&
           stored.price->text == PriceText(sent.price) && stored.price2 &&
           stored.price2->text == PriceText(sent.memberPrice);
}

// A client that sends a whole request head but hangs up before its body is complete. The part
// sent is a complete JSON object, so a server that took a cut request as whole would store it.
class CutRequest : public QObject {
public:
    // The body is padded with 64 spaces before the request is built, and m_part then drops exactly
    // those 64 bytes, so the head and the whole JSON go out but the body never ends.
    CutRequest(quint16 port, const QString &url, const QString &json) {
        constexpr qsizetype kUnsent = 64;
        const QByteArray bytes = requestBytes(Method::Post, *RequestTarget::fromUrl(url),
                                              json.toUtf8() + QByteArray(kUnsent, ' '));
        m_part = bytes.first(bytes.size() - kUnsent);
        QSslConfiguration tls = m_socket.sslConfiguration();
        tls.addCaCertificates({test::certificate(QStringLiteral("ca"))});
        m_socket.setSslConfiguration(tls);
        // disconnectFromHost closes only after the pending data has been written, so the whole
        // part is sent before the hang-up.
        connect(&m_socket, &QSslSocket::encrypted, this, [this] {
            m_socket.write(m_part);
            m_socket.disconnectFromHost(); // after the part has gone out
        });
        connect(&m_socket, &QIODevice::bytesWritten, this,
                [this](qint64 written) { m_written += written; });
        // Either a disconnect or an error counts as the end, so hasEnded becomes true whichever
        // way the connection closes.
        connect(&m_socket, &QAbstractSocket::disconnected, this, [this] { m_ended = true; });
        connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this] { m_ended = true; });
        m_socket.connectToHostEncrypted(QStringLiteral("localhost"), port);
    }

    bool hasEnded() const { return m_ended; }
    // Compares the bytes the socket reported as written with the part's length, so it is true only
    // once the whole part has gone out.
    bool sentThePart() const { return m_written == m_part.size(); }

private:
    QSslSocket m_socket;
    QByteArray m_part;
    qint64 m_written = 0;
    bool m_ended = false;
};

// Read-only SQL: what the Store API does not say.
QString integrityCheck(const QString &path) {
    const QString name = QStringLiteral("integrity-check");
    QString result;
    {
        // The block ends db and query before removeDatabase runs; Qt's SQL module expects no
        // handle to the named connection to remain at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                result = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

class TestStandinLoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordsSurviveACutRequestAndARestart();
    void cleanup();

private:
    void checkDatabase(const QString &path);
    QString logPath() const { return m_dir.filePath(QStringLiteral("standin.log")); }

    QTemporaryDir m_dir;
    // The position in the vector is the client number that the request builders and
    // m_inFlightAtKill use.
    std::vector<std::unique_ptr<LoadClient>> m_clients;
    // The requests that were on their way when the service was killed, as (client, index).
    QSet<std::pair<int, int>> m_inFlightAtKill;
};

void TestStandinLoad::recordsSurviveACutRequestAndARestart() {
    QVERIFY(m_dir.isValid());
    StandinProcess standin(m_dir.path());
    const QString database = standin.databasePath();
    // The shop is added before the service starts, so every request names a shop that exists.
    QVERIFY2(standin.addShop(kShop, QStringLiteral("load test pw")),
             qPrintable(standin.errorString()));
    // Both spies are made before start, so they see the first serving and every end; the handlers
    // connected later only run after them.
    QSignalSpy serving(&standin, &StandinProcess::serving);
    QSignalSpy ended(&standin, &StandinProcess::ended);
    standin.start();
    QVERIFY(serving.wait(30000));
    // The port is kept so the restart can listen on the same URL the clients already use.
    const quint16 port = standin.port();
    const qint64 firstProcess = standin.processId();
    const QString baseUrl = QStringLiteral("https://localhost:%1").arg(port);

    for (int c = 0; c < kClients; ++c) {
        m_clients.push_back(std::make_unique<LoadClient>(
            kRequestsPerClient, [baseUrl, c](int index) { return loadRequest(baseUrl, c, index); },
            QList<QSslCertificate>{test::certificate(QStringLiteral("ca"))}));
    }
    std::unique_ptr<CutRequest> cut;
    int answers = 0;
    for (const auto &client : m_clients) {
        // The handler captures by reference and counts answers from all clients. Before the kill,
        // every client is paused and any in-flight index of 0 or more is recorded; only those
        // requests may go unacknowledged.
        connect(client.get(), &LoadClient::answered, this, [&] {
            ++answers;
            if (answers == kCutAfterAnswers) {
                cut = std::make_unique<CutRequest>(port, baseUrl + endpointPath(Endpoint::GoodsAdd),
                                                   BuildGoodsAddRequest(cutStockIn()));
            } else if (answers == kKillAfterAnswers) {
                for (int c = 0; c < kClients; ++c) {
                    m_clients[c]->pause();
                    if (m_clients[c]->inFlight() >= 0)
                        m_inFlightAtKill.insert({c, m_clients[c]->inFlight()});
                }
                standin.kill();
            }
        });
    }
    // Started again, once, on the same port; the clients go on once it listens.
    connect(&standin, &StandinProcess::ended, this, [&] {
        // The spy was connected first, so it already holds this end. The check lets only the first
        // end start the service again; a second end stops the wait below and fails the test.
        if (ended.size() == 1)
            standin.start(port);
    });
    // Connected after the first serving was seen, so only the restart resumes the clients that
    // were paused at the kill.
    connect(&standin, &StandinProcess::serving, this, [&] {
        for (const auto &client : m_clients)
            client->resume();
    });
    for (const auto &client : m_clients)
        client->start();

    // The wait stops either when all clients are done or when the service ends a second time,
    // whichever comes first.
    QTRY_VERIFY_WITH_TIMEOUT(ended.size() > 1 ||
                                 std::all_of(m_clients.cbegin(), m_clients.cend(),
                                             [](const auto &c) { return c->isDone(); }),
                             240000);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(serving.size(), 2);
    QVERIFY(standin.processId() != firstProcess);
    // The cut request exists only if the 150th answer arrived.
    QVERIFY(cut);
    QTRY_VERIFY_WITH_TIMEOUT(cut->hasEnded(), 30000);
    QVERIFY(cut->sentThePart());

    // Drops only this object's handlers, so the final kill neither restarts the service nor
    // resumes clients, while the spies keep recording.
    standin.disconnect(this);
    standin.kill();
    // Waiting for the end means the service no longer writes while the database is checked.
    QVERIFY(ended.wait(30000));
    checkDatabase(database);
}

// What the service logged is the first thing to read when the test fails.
void TestStandinLoad::cleanup() {
    QFile log(logPath());
    // Only the last 4000 bytes are printed, so a long log does not swamp the test output.
    if (QTest::currentTestFailed() && log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        qInfo("The stand-in's log, its end:\n%s", text.right(4000).constData());
    }
}

void TestStandinLoad::checkDatabase(const QString &path) {
    using namespace veltaro::standin;
    Store store;
    QVERIFY2(store.open(path), qPrintable(store.errorString()));
    // The integrity check runs on its own read-only SQL connection next to the open Store.
    QCOMPARE(integrityCheck(path), QStringLiteral("ok"));
    const QList<StockInRecord> stockIns = store.latestStockIns(kAllRecords);
    const QList<StockTakeRecord> stockTakes = store.latestStockTakes(kAllRecords);
    QHash<QString, qint64> stock;
    for (const StockLevel &level : store.stockLevels())
        stock.insert(level.barcode, level.quantityScaled);
    // An empty error string shows that the three queries above all succeeded.
    QVERIFY(store.errorString().isEmpty());

    QHash<QString, int> stockInsByGoodsNo;
    QHash<QString, qint64> stockInSums;
    for (const StockInRecord &record : stockIns) {
        // Counting by goods number reveals duplicates, and summing by barcode allows each client's
        // stock to be compared with its stored stock-ins.
        ++stockInsByGoodsNo[record.stockIn.goodsNo];
        stockInSums[record.stockIn.barcode] += record.stockIn.amount.scaled;
    }
    QHash<QString, StockTakeRecord> stockTakeByBarcode;
    for (const StockTakeRecord &record : stockTakes) {
        // Each stock-take barcode belongs to exactly one request, so a second record for it means
        // the same request was stored twice.
        QVERIFY2(!stockTakeByBarcode.contains(record.count.barcode),
                 qPrintable(u"counted twice: " + record.count.barcode));
        stockTakeByBarcode.insert(record.count.barcode, record);
    }

    int acknowledged = 0;
    for (int c = 0; c < kClients; ++c) {
        const QList<RequestOutcome> &outcomes = m_clients[c]->outcomes();
        for (int i = 0; i < kRequestsPerClient; ++i) {
            const QString request = QStringLiteral("client %1, request %2").arg(c).arg(i);
            const RequestOutcome outcome = outcomes.at(i);
            QVERIFY2(outcome == RequestOutcome::Acknowledged || m_inFlightAtKill.contains({c, i}),
                     qPrintable(request + u" failed while the service was up"));
            acknowledged += outcome == RequestOutcome::Acknowledged ? 1 : 0;
            // Acknowledged requests must be stored exactly once; a request in flight at the kill
            // may be stored once or not at all, which is marked by -1.
            const int expected = outcome == RequestOutcome::Acknowledged ? 1 : -1; // -1: 0 or 1
            int stored = 0;
            if (isStockIn(i)) {
                // take removes the entry, so whatever remains after the loop was stored without
                // any client having sent it; a missing goods number yields 0.
                stored = stockInsByGoodsNo.take(stockInInput(c, i).goodsNo);
            } else {
                const QString barcode = stockTakeBarcode(c, i);
                stored = stockTakeByBarcode.contains(barcode) ? 1 : 0;
                if (stored) {
                    const StockCount count = stockTakeByBarcode.take(barcode).count;
                    QCOMPARE(count.amount.text, stockTakeAmount(i));
                    // After a stock-take, the barcode's level is the counted amount; the default
                    // of -1 makes a missing level fail.
                    QCOMPARE(stock.value(barcode, -1), count.amount.scaled);
                } else {
                    QVERIFY2(!stock.contains(barcode), qPrintable(request + u": stock, no count"));
                }
            }
            QVERIFY2(expected < 0 ? stored <= 1 : stored == expected,
                     qPrintable(request + u": stored " + QString::number(stored) + u" times"));
        }
        const QString barcode = stockInBarcode(c);
        // A client's stock must equal the sum of its stored stock-ins; for example, stored amounts
        // of 1.25 and 3.25 give a level of 4.5 in scaled form.
        QCOMPARE(stock.value(barcode, 0), stockInSums.value(barcode, 0));
        Goods goods;
        QCOMPARE(store.findGoods(barcode, &goods), StoreStatus::Ok);
    }
    // Nothing stored that no client sent: the cut request above all.
    QVERIFY2(stockInsByGoodsNo.isEmpty(), qPrintable(stockInsByGoodsNo.keys().join(u' ')));
    QVERIFY2(stockTakeByBarcode.isEmpty(), qPrintable(stockTakeByBarcode.keys().join(u' ')));
    QVERIFY(!stock.contains(QStringLiteral("CUT-1")));
    for (const StockInRecord &record : stockIns) {
        // "L2-36" becomes "2-36" and then client 2, request 36. The full input is rebuilt and
        // compared field by field.
        const QStringList id = record.stockIn.goodsNo.mid(1).split(u'-');
        QVERIFY(matches(record.stockIn, stockInInput(id.at(0).toInt(), id.at(1).toInt())));
    }
    // Only a request in flight at the kill may go unacknowledged, and each client records at most
    // one, so at most 4 of the 1000 are missing.
    QVERIFY(acknowledged >= kClients * kRequestsPerClient - kClients);
    qInfo("%d requests acknowledged, %d stock-ins and %lld stock-takes stored", acknowledged,
          int(stockIns.size()), qlonglong(stockTakes.size()));
}

QTEST_GUILESS_MAIN(TestStandinLoad)
#include "tst_standinload.moc"
