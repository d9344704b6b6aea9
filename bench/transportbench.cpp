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

constexpr int kExchanges = 200;
const QByteArray kBody =
    QStringLiteral("{\"shopid\":\"10001\",\"barcode\":\"6901234567892\",\"name\":\"商品\","
                   "\"price\":\"12.5\",\"amount\":\"3\"}")
        .toUtf8();

// Wall and processor time of `work`; the processor's share of the wall time, in percent.
template <typename Work> double processorShare(const QString &what, Work work) {
    QElapsedTimer wall;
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

// curl with the same request lines, every POST on a new connection with a full handshake.
QString curlConfig(const QString &url, const QString &bodyFile) {
    QString config;
    const QString caFile = veltaro::test::certificateDir() + u"/ca.pem";
    for (int i = 0; i < kExchanges; ++i) {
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

double curlSeconds(const QString &url) {
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    QTemporaryDir dir;
    if (curl.isEmpty() || !dir.isValid())
        return -1;
    QFile body(dir.filePath(QStringLiteral("body.json")));
    QFile config(dir.filePath(QStringLiteral("curl.cfg")));
    if (!body.open(QIODevice::WriteOnly) || !config.open(QIODevice::WriteOnly))
        return -1;
    body.write(kBody);
    body.close();
    config.write(curlConfig(url, body.fileName()).toUtf8());
    config.close();

    QElapsedTimer wall;
    wall.start();
    const int status = QProcess::execute(curl, {QStringLiteral("-K"), config.fileName()});
    const double seconds = wall.nsecsElapsed() / 1e9;
    return status == 0 ? seconds : -1;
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
        ServerThread silent(veltaro::test::ServerScript().receiveRequest());
        HttpsClient client(std::chrono::seconds(3));
        client.addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
        const double waiting =
            processorShare(QStringLiteral("PostJson waiting 3 s on a silent server"), [&] {
                QString reply;
                veltaro::PostJson(client, silent.url(QStringLiteral("/")), QString::fromUtf8(kBody),
                                  reply);
            });
        tableRow(QStringLiteral("processor while PostJson waits for a reply"),
                 fixed(waiting, 2) + u" %", QStringLiteral("-"), QStringLiteral("-"), nearZero);
    }

    ServerThread server(
        veltaro::test::answerOnce(veltaro::test::httpReply(200, "{\"success\":true}")));
    if (!server.listening()) {
        out() << "cannot listen" << Qt::endl;
        return 1;
    }
    const QString url = server.url(QStringLiteral("/app/goods/add"));
    HttpsClient client;
    client.addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
    int answered = 0;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < kExchanges; ++i) {
        QString reply;
        veltaro::PostJson(client, url, QString::fromUtf8(kBody), reply);
        answered += reply == u"{\"success\":true}" ? 1 : 0;
    }
    const double ours = wall.nsecsElapsed() / 1e9;
    out() << kExchanges << " sequential PostJson exchanges: " << fixed(ours, 3) << " s ("
          << fixed(1000 * ours / kExchanges, 2) << " ms each, " << answered << " answered)"
          << Qt::endl;

    const qsizetype before = server.requestCount();
    const double theirs = curlSeconds(url);
    const QString figure = QStringLiteral("%1 sequential PostJson exchanges").arg(kExchanges);
    const QString atMostCurl = QStringLiteral("ratio at most 1");
    if (theirs < 0) {
        out() << "curl: not available or failed" << Qt::endl;
        tableRow(figure, fixed(ours, 3) + u" s", QStringLiteral("curl: failed"),
                 QStringLiteral("-"), atMostCurl);
        return 0;
    }
    out() << "curl, the same " << kExchanges << " POSTs in one process: " << fixed(theirs, 3)
          << " s (" << fixed(1000 * theirs / kExchanges, 2) << " ms each, "
          << server.requestCount() - before << " received)" << Qt::endl;
    out() << "ratio PostJson / curl: " << fixed(ours / theirs, 2) << Qt::endl;
    tableRow(figure, fixed(ours, 3) + u" s", u"curl " + fixed(theirs, 3) + u" s",
             fixed(ours / theirs, 2), atMostCurl);
    return 0;
}
