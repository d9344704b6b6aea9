// Transport figures: the processor time that waiting costs, and the time of 200 sequential
// exchanges beside curl doing the same POSTs in one process. Prints figures; judges nothing.
#include "postjson.h"
#include "scriptedserver.h"
#include "testcerts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <ctime>

using veltaro::HttpsClient;
using veltaro::test::ScriptedServer;

namespace {

constexpr int kExchanges = 200;
const QByteArray kBody =
    QStringLiteral("{\"shopid\":\"10001\",\"barcode\":\"6901234567892\",\"name\":\"商品\","
                   "\"price\":\"12.5\",\"amount\":\"3\"}")
        .toUtf8();

QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

double processorSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Wall and processor time of `work`, printed as a share.
template <typename Work> void reportProcessorShare(const QString &what, Work work) {
    QElapsedTimer wall;
    const double cpuStart = processorSeconds();
    wall.start();
    work();
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const double cpu = processorSeconds() - cpuStart;
    out() << what << ": wall " << QString::number(wallSeconds, 'f', 3) << " s, processor "
          << QString::number(cpu, 'f', 3) << " s ("
          << QString::number(100 * cpu / wallSeconds, 'f', 2) << " % of wall)\n";
    out().flush();
}

// A scripted server answering on its own thread, so that it does not share the client's.
class ServerThread {
public:
    explicit ServerThread(const veltaro::test::ServerScript &script) {
        m_thread.start();
        m_server = new ScriptedServer;
        m_server->setFallbackScript(script);
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_server, [this] { m_listening = m_server->listen(); }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(
            m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool listening() const { return m_listening; }
    QString url(const QString &path) const { return m_server->url(path); }
    qsizetype requestCount() {
        qsizetype count = 0;
        QMetaObject::invokeMethod(
            m_server, [&] { count = m_server->requests().size(); }, Qt::BlockingQueuedConnection);
        return count;
    }

private:
    QThread m_thread;
    ScriptedServer *m_server = nullptr;
    bool m_listening = false;
};

bool ensureCertificates() {
    if (QFile::exists(veltaro::test::certificateDir() + u"/selfsigned.pem"))
        return true;
    return QProcess::execute(QStringLiteral(VELTARO_MAKE_CERTS),
                             {veltaro::test::certificateDir()}) == 0;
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
    if (!ensureCertificates()) {
        out() << "cannot make the test certificates\n";
        return 1;
    }

    reportProcessorShare(QStringLiteral("DelayPumping(3000)"), [] { veltaro::DelayPumping(3000); });

    {
        ServerThread silent(veltaro::test::ServerScript().receiveRequest());
        HttpsClient client;
        client.addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
        reportProcessorShare(QStringLiteral("PostJson waiting 10 s on a silent server"), [&] {
            QString reply;
            veltaro::PostJson(client, silent.url(QStringLiteral("/")), QString::fromUtf8(kBody),
                              reply);
        });
    }

    ServerThread server(
        veltaro::test::answerOnce(veltaro::test::httpReply(200, "{\"success\":true}")));
    if (!server.listening()) {
        out() << "cannot listen\n";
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
    out() << kExchanges << " sequential PostJson exchanges: " << QString::number(ours, 'f', 3)
          << " s (" << QString::number(1000 * ours / kExchanges, 'f', 2) << " ms each, " << answered
          << " answered)\n";
    out().flush();

    const qsizetype before = server.requestCount();
    const double theirs = curlSeconds(url);
    if (theirs < 0) {
        out() << "curl: not available or failed\n";
        return 0;
    }
    out() << "curl, the same " << kExchanges
          << " POSTs in one process: " << QString::number(theirs, 'f', 3) << " s ("
          << QString::number(1000 * theirs / kExchanges, 'f', 2) << " ms each, "
          << server.requestCount() - before << " received)\n";
    out() << "ratio PostJson / curl: " << QString::number(ours / theirs, 'f', 2) << "\n";
    return 0;
}
