// Transport figures: the processor time that waiting costs, and the time of 200 sequential
// exchanges beside curl doing the same POSTs in one process. Prints figures; judges nothing.
#include "net/postjson.h"
#include "testing/benchsupport.h"
#include "testing/serverthread.h"
#include "testing/testcerts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace veltaro::bench;
using veltaro::HttpsClient;

namespace {

// Each round sends this many POSTs on our side, and curl's config holds the same number of request
// blocks. The per-exchange figures divide by it: a 0.6 s round is 1000 * 0.6 / 200 = 3.00 ms each.
constexpr int kExchanges = 200;
// The curl comparison is printed only when all five rounds gave curl a ratio. Over five rounds,
// answered can reach 5 * 200 = 1000.
constexpr int kRounds = 5;
// Encoded once to UTF-8. Curl sends these bytes from body.json, and PostJson gets them back as a
// QString through fromUtf8, so both sides start from the same text.
const QByteArray kBody =
    QStringLiteral("{\"shopid\":\"10001\",\"barcode\":\"6901234567892\",\"name\":\"商品\","
                   "\"price\":\"12.5\",\"amount\":\"3\"}")
        .toUtf8();

// Wall and processor time of `work`; the processor's share of the wall time, in percent.
template <typename Work> double processorShare(const QString &what, Work work) {
    QElapsedTimer wall;
    // The processor time is read before the wall clock starts and again after it stops, so the
    // processor interval encloses the wall interval. A result of 0.006 s processor over 3.0 s wall
    // gives 100 * 0.006 / 3.0 = 0.20 %.
    const double cpuStart = processorSeconds();
    wall.start();
    work();
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const double cpu = processorSeconds() - cpuStart;
    const double share = 100 * cpu / wallSeconds;
    out() << what << ": wall " << fixed(wallSeconds, 3) << " s, processor " << fixed(cpu, 3)
          << " s (" << fixed(share, 2) << " % of wall)" << Qt::endl;
    return share;
}

// curl with the same request lines, every POST on a new connection with a full handshake: no
// session resumption, as PostJson makes none.
QString curlConfig(const QString &url, const QString &bodyFile) {
    QString config;
    const QString caFile = veltaro::test::certificateDir() + u"/ca.pem";
    for (int i = 0; i < kExchanges; ++i) {
        // In a curl config, "next" closes one request's options and starts the next request's. It
        // is left out before the first block, and each block repeats every option, so no option
        // carries over between requests.
        if (i > 0)
            config += u"next\n";
        config += u"url = \"" + url + u"\"\nhttp1.0\nno-sessionid\nsilent\n" + u"cacert = \"" +
                  caFile + u"\"\n" + u"header = \"Accept: text/html,application/json\"\n" +
                  u"header = \"Content-Type: application/x-www-form-urlencoded;charset=utf-8\"\n" +
                  u"user-agent = \"Mozilla/5.0\"\n" + u"data-binary = \"@" + bodyFile + u"\"\n" +
                  u"output = \"/dev/null\"\n";
    }
    return config;
}

// The wall and processor time of one side of a round.
struct Run {
    // A wall time of -1 marks a failed run. Curl::run returns this default on a non-zero exit, and
    // main skips any round whose wall time is below 0.
    double wallSeconds = -1;
    double cpuSeconds = 0;
};

// curl doing the same POSTs, from a config file written once.
class Curl {
public:
    explicit Curl(const QString &url) {
        // Searches the PATH. An empty result, an invalid temporary directory, or a file that will
        // not open all leave m_program empty, and available() then reports false.
        m_program = QStandardPaths::findExecutable(QStringLiteral("curl"));
        QFile body(m_dir.filePath(QStringLiteral("body.json")));
        QFile config(m_dir.filePath(QStringLiteral("curl.cfg")));
        if (m_program.isEmpty() || !m_dir.isValid() || !body.open(QIODevice::WriteOnly) ||
            !config.open(QIODevice::WriteOnly)) {
            m_program.clear();
            return;
        }
        body.write(kBody);
        // The body's path is known only after its QFile has been named, so the config is written
        // second. Both QFile locals close when the constructor returns, so their contents are on
        // disk before run() can be called.
        config.write(curlConfig(url, body.fileName()).toUtf8());
        m_config = config.fileName();
    }

    bool available() const { return !m_program.isEmpty(); }

    Run run() const {
        QElapsedTimer wall;
        // Counts the processor time of finished children. QProcess::execute blocks until curl
        // exits, so the difference is curl's time alone.
        const double cpuStart = childProcessorSeconds();
        wall.start();
        const int status = QProcess::execute(m_program, {QStringLiteral("-K"), m_config});
        const Run result{wall.nsecsElapsed() / 1e9, childProcessorSeconds() - cpuStart};
        // A non-zero status, whether a curl error or a failure to start, gives the default Run,
        // whose wall time of -1 marks the round as failed.
        return status == 0 ? result : Run{};
    }

private:
    // Holds body.json and curl.cfg and removes them when the Curl object goes, so run() works only
    // while it lives.
    QTemporaryDir m_dir;
    QString m_program;
    QString m_config;
};

// Ours: the processor time is this thread's, the client's alone, as curl's is curl's alone.
Run postJsonRun(HttpsClient &client, const QString &url, int *answered) {
    QElapsedTimer wall;
    // Uses this thread's processor time, so the server thread's work is left out.
    const double cpuStart = threadProcessorSeconds();
    wall.start();
    for (int i = 0; i < kExchanges; ++i) {
        QString reply;
        veltaro::PostJson(client, url, QString::fromUtf8(kBody), reply);
        *answered += reply == u"{\"success\":true}" ? 1 : 0;
    }
    return {wall.nsecsElapsed() / 1e9, threadProcessorSeconds() - cpuStart};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (!ensureCertificates())
        return 1;
    const QString nearZero = QStringLiteral("near 0 %");

    const double pumping =
        processorShare(QStringLiteral("DelayPumping(3000)"), [] { veltaro::DelayPumping(3000); });
    tableRow(QStringLiteral("processor while DelayPumping(3000) waits"), fixed(pumping, 2) + u" %",
             QStringLiteral("-"), QStringLiteral("-"), nearZero);
    {
        // This server reads the request and never answers, so PostJson waits out the 3 s given to
        // the client below. The block scope destroys this server and client before the answering
        // server starts.
        ServerThread silent(veltaro::test::ServerScript().receiveRequest());
        HttpsClient client(std::chrono::seconds(3));
        client.addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
        // As the window does once it is on screen: the figure is the wait, not the TLS set-up,
        // which with an extra authority includes reading the system's.
        client.prepareTls();
        const double waiting =
            processorShare(QStringLiteral("PostJson waiting 3 s on a silent server"), [&] {
                QString reply;
                veltaro::PostJson(client, silent.url(QStringLiteral("/")), QString::fromUtf8(kBody),
                                  reply);
            });
        tableRow(QStringLiteral("processor while PostJson waits for a reply"),
                 fixed(waiting, 2) + u" %", QStringLiteral("-"), QStringLiteral("-"), nearZero);
    }

    // Its reply body is the exact text that postJsonRun counts as answered.
    ServerThread server(
        veltaro::test::answerOnce(veltaro::test::httpReply(200, "{\"success\":true}")));
    if (!server.listening()) {
        out() << "cannot listen" << Qt::endl;
        return 1;
    }
    const QString url = server.url(QStringLiteral("/app/goods/add"));
    HttpsClient client;
    client.addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
    // Built after the URL is known, because that URL is written into each request block of the
    // config file.
    const Curl curl(url);
    const QString figure =
        QStringLiteral("%1 sequential PostJson exchanges, full handshakes").arg(kExchanges);
    const QString atMostCurl = QStringLiteral("ratio at most 1");
    // Alternating rounds, so that a busy moment of the machine falls on both sides alike.
    QList<double> oursWall;
    QList<double> oursCpu;
    QList<double> curlWall;
    QList<double> curlCpu;
    QList<double> ratios;
    int answered = 0;
    // Taken before the rounds begin, so the count printed later covers both sides' requests.
    const qsizetype before = server.requestCount();
    for (int round = 0; round < kRounds; ++round) {
        const Run ours = postJsonRun(client, url, &answered);
        oursWall.append(ours.wallSeconds);
        oursCpu.append(ours.cpuSeconds);
        if (!curl.available())
            continue;
        const Run theirs = curl.run();
        // A failed curl round adds no ratio. The ratios list then falls short of kRounds, and main
        // takes the report-ours-only path.
        if (theirs.wallSeconds < 0)
            continue;
        curlWall.append(theirs.wallSeconds);
        curlCpu.append(theirs.cpuSeconds);
        // A ratio is taken per round and the median of those is reported, not the ratio of the two
        // medians. For example, ours 0.60 s against curl 0.50 s gives 1.20.
        ratios.append(ours.wallSeconds / theirs.wallSeconds);
    }
    // Converts a round's seconds into milliseconds per exchange: 0.5 s gives 1000 * 0.5 / 200 =
    // 2.50.
    const auto msEach = [](double seconds) { return fixed(1000 * seconds / kExchanges, 2); };
    out() << kExchanges << " sequential PostJson exchanges, median of " << kRounds
          << " rounds: " << fixed(median(oursWall), 3) << " s (" << msEach(median(oursWall))
          << " ms each, client thread's processor " << msEach(median(oursCpu)) << " ms each, "
          << answered << " of " << kRounds * kExchanges << " answered)" << Qt::endl;
    // A single missing round is enough to drop the curl figures. Only our timing goes into the
    // table, and the process still exits with 0.
    if (ratios.size() != kRounds) {
        out() << "curl: not available or failed" << Qt::endl;
        tableRow(figure, fixed(median(oursWall), 3) + u" s", QStringLiteral("curl: failed"),
                 QStringLiteral("-"), atMostCurl);
        return 0;
    }
    out() << "curl, the same POSTs in one process, median of " << kRounds
          << " rounds: " << fixed(median(curlWall), 3) << " s (" << msEach(median(curlWall))
          << " ms each, processor " << msEach(median(curlCpu)) << " ms each, "
          << server.requestCount() - before << " requests received in all rounds, both sides)"
          << Qt::endl;
    out() << "ratio PostJson / curl, median of the rounds' ratios: " << fixed(median(ratios), 2)
          << Qt::endl;
    tableRow(figure, fixed(median(oursWall), 3) + u" s",
             u"curl " + fixed(median(curlWall), 3) + u" s", fixed(median(ratios), 2), atMostCurl);
    // Compares medians of processor time per exchange. Here the ratio is of medians, not a median
    // of per-round ratios.
    tableRow(QStringLiteral("client processor per exchange"), msEach(median(oursCpu)) + u" ms",
             u"curl " + msEach(median(curlCpu)) + u" ms",
             fixed(median(oursCpu) / median(curlCpu), 2), QStringLiteral("ratio near 1"));
    return 0;
}
