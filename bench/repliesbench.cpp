// Replies of 1 KB, 1 MB and 50 MB through PostJson and the reply readers: the time per MB and the
// peak memory that each size costs beyond the 1 KB reply, which should grow in step with the size.
// The server runs in this process; each exchange is read by a child process of its own.
#include "core/messages.h"
#include "net/postjson.h"
#include "testing/benchsupport.h"
#include "testing/serverthread.h"
#include "testing/testcerts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

using namespace veltaro::bench;

namespace {

constexpr int kRunsPerSize = 3;
constexpr qsizetype kKiB = 1024;
constexpr qsizetype kMiB = 1024 * kKiB;
const QString kName = QStringLiteral("矿泉水");

// A barcode search reply of exactly `size` bytes: the members the reader looks for, then a long
// list of goods rows, as a service listing related goods would send.
QByteArray replyOfSize(qsizetype size) {
    const QByteArray head = R"({"success":true,"name":")" + kName.toUtf8() +
                            R"(","guige":"550ml","price":"2.5","items":[)";
    const QByteArray row =
        QStringLiteral(R"({"barcode":"6901234567892","name":"商品名称","amount":"1.5"})").toUtf8();
    QByteArray body = head;
    body.reserve(size);
    while (body.size() + row.size() + 3 <= size) {
        if (body.size() > head.size())
            body += ',';
        body += row;
    }
    body += ']';
    body += QByteArray(size - body.size() - 1, ' ');
    body += '}';
    return body;
}

// One exchange in this process: "<PostJson ms> <readers ms> <peak KiB> <reply read right>".
int readReply(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString url = QString::fromLatin1(argv[2]);
    const qsizetype expectedChars = QByteArray(argv[3]).toLongLong();
    veltaro::HttpsClient client;
    client.addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
    QString reply;
    QElapsedTimer timer;
    timer.start();
    veltaro::PostJson(client, url, QStringLiteral(R"({"barcode":"6901234567892"})"), reply);
    const double postMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const bool success = veltaro::IsSuccessReply(reply);
    const std::optional<veltaro::BarcodeSearchResult> found =
        veltaro::ReadBarcodeSearchReply(reply);
    const double readMs = timer.nsecsElapsed() / 1e6;
    const bool right = reply.size() == expectedChars && success && found && found->name == kName;
    out() << fixed(postMs, 3) << ' ' << fixed(readMs, 3) << ' ' << peakMemoryKiB() << ' '
          << (right ? 1 : 0) << Qt::endl;
    return 0;
}

struct SizeFigures {
    qsizetype bytes = 0;
    QString label;
    double postMs = 0;
    double readMs = 0;
    double peakKiB = 0;
};

bool measure(SizeFigures *figures) {
    const QByteArray body = replyOfSize(figures->bytes);
    ServerThread server(veltaro::test::answerOnce(veltaro::test::httpReply(200, body)));
    if (!server.listening())
        return false;
    const QString chars = QString::number(QString::fromUtf8(body).size());
    QList<double> post;
    QList<double> read;
    QList<double> peak;
    for (int run = 0; run < kRunsPerSize; ++run) {
        const QList<QByteArray> fields =
            runSelf(
                {QStringLiteral("--read"), server.url(QStringLiteral("/sh/code/search")), chars})
                .split(' ');
        if (fields.size() != 4 || fields.at(3) != "1")
            return false;
        post.append(fields.at(0).toDouble());
        read.append(fields.at(1).toDouble());
        peak.append(fields.at(2).toDouble());
    }
    figures->postMs = median(post);
    figures->readMs = median(read);
    figures->peakKiB = median(peak);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--read")
        return readReply(argc, argv);

    QCoreApplication app(argc, argv);
    if (!ensureCertificates())
        return 1;
    QList<SizeFigures> sizes{{kKiB, QStringLiteral("1 KB")},
                             {kMiB, QStringLiteral("1 MB")},
                             {50 * kMiB, QStringLiteral("50 MB")}};
    for (SizeFigures &size : sizes) {
        if (!measure(&size)) {
            out() << "the " << size.label << " reply was not read right" << Qt::endl;
            return 1;
        }
        out() << size.label << " reply, median of " << kRunsPerSize << " runs: PostJson "
              << fixed(size.postMs, 2) << " ms, readers " << fixed(size.readMs, 2)
              << " ms, peak memory " << fixed(size.peakKiB / 1024, 1) << " MiB" << Qt::endl;
    }

    // Times per MB with nothing subtracted: a baseline measured apart and subtracted can exceed
    // the figure on a busy machine and print a negative cost. The readers have no fixed cost, so
    // their time per MB shows whether they grow in step with the size; the exchange carries a
    // fixed cost (about 100 ms here) that a larger reply spreads thinner. Memory is a peak, which
    // a larger reply cannot lower: what it adds to the 1 KB reply's peak, per reply byte.
    const SizeFigures &base = sizes.at(0);
    QList<double> readMsPerMiB;
    QList<double> postMsPerMiB;
    QList<double> memoryPerByte;
    for (qsizetype i = 1; i < sizes.size(); ++i) {
        const SizeFigures &size = sizes.at(i);
        const double mib = double(size.bytes) / kMiB;
        postMsPerMiB.append(size.postMs / mib);
        readMsPerMiB.append(size.readMs / mib);
        memoryPerByte.append(std::max(0.0, size.peakKiB - base.peakKiB) * 1024 /
                             double(size.bytes - base.bytes));
        out() << size.label << ": PostJson " << fixed(postMsPerMiB.last(), 2) << " ms/MB, readers "
              << fixed(readMsPerMiB.last(), 2) << " ms/MB, peak memory beyond 1 KB "
              << fixed(memoryPerByte.last(), 2) << " bytes per reply byte" << Qt::endl;
    }
    const QString linear = QStringLiteral("ratio near 1 (linear)");
    tableRow(QStringLiteral("reply readers' time per MB, 50 MB vs 1 MB"),
             u"50 MB: " + fixed(readMsPerMiB.at(1), 2) + u" ms/MB",
             u"1 MB: " + fixed(readMsPerMiB.at(0), 2) + u" ms/MB",
             fixed(readMsPerMiB.at(1) / readMsPerMiB.at(0), 2), linear);
    tableRow(QStringLiteral("PostJson time per MB, fixed cost included, 50 MB vs 1 MB"),
             u"50 MB: " + fixed(postMsPerMiB.at(1), 2) + u" ms/MB",
             u"1 MB: " + fixed(postMsPerMiB.at(0), 2) + u" ms/MB",
             fixed(postMsPerMiB.at(1) / postMsPerMiB.at(0), 2),
             QStringLiteral("at most 1 (the fixed cost spread thinner)"));
    tableRow(QStringLiteral("reply peak memory per reply byte, 50 MB vs 1 MB"),
             u"50 MB: " + fixed(memoryPerByte.at(1), 2), u"1 MB: " + fixed(memoryPerByte.at(0), 2),
             fixed(memoryPerByte.at(1) / memoryPerByte.at(0), 2), linear);
    return 0;
}
