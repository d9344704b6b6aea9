// The stand-in's stock-ins per second on loopback with 1, 4 and 16 connections at a time, and
// the processor time that each request costs the service and the clients. The service runs as
// the child process an operator would start; the clients are the program's own HTTPS client.
#include "core/endpoints.h"
#include "core/messages.h"
#include "testing/benchsupport.h"
#include "testing/loadclient.h"
#include "testing/standinprocess.h"
#include "testing/testcerts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace veltaro::bench;
using veltaro::load::LoadClient;
using veltaro::load::RequestOutcome;
using veltaro::load::StandinProcess;

namespace {

constexpr int kRequestsPerRound = 480;
const QString kShop = QStringLiteral("100001");

// The processor time another process has used, in seconds, where /proc tells it.
std::optional<double> processProcessorSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The fields after the command name, which ends at the last ')': utime and stime are the
    // 12th and 13th of them.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.sliced(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / sysconf(_SC_CLK_TCK);
}

LoadClient::RequestMaker stockIn(const QString &url, int connection) {
    return [url, connection](int index) {
        veltaro::GoodsAddInput input;
        input.shopId = kShop;
        input.barcode = QStringLiteral("6910000000%1").arg(connection, 3, 10, QLatin1Char('0'));
        input.name = QStringLiteral("基准测试品");
        input.goodsNo = QString::number(index);
        input.costPrice = 3.5;
        input.price = 6.8;
        input.memberPrice = 6.5;
        input.quantity = QStringLiteral("2");
        input.size = QStringLiteral("500g");
        return veltaro::load::LoadRequest{url, veltaro::BuildGoodsAddRequest(input)};
    };
}

struct Round {
    double seconds = 0;
    int acknowledged = 0;
    std::optional<double> serviceCpu;
    double clientCpu = 0;
};

Round runRound(const QString &url, int connections, qint64 servicePid) {
    std::vector<std::unique_ptr<LoadClient>> clients;
    QEventLoop loop;
    int done = 0;
    for (int c = 0; c < connections; ++c) {
        clients.push_back(std::make_unique<LoadClient>(
            kRequestsPerRound / connections, stockIn(url, c),
            QList<QSslCertificate>{veltaro::test::certificate(QStringLiteral("ca"))}));
        QObject::connect(clients.back().get(), &LoadClient::done, &loop, [&] {
            if (++done == connections)
                loop.quit();
        });
    }
    Round round;
    const std::optional<double> serviceStart = processProcessorSeconds(servicePid);
    const double clientStart = processorSeconds();
    QElapsedTimer wall;
    wall.start();
    for (const auto &client : clients)
        client->start();
    loop.exec();
    round.seconds = wall.nsecsElapsed() / 1e9;
    const std::optional<double> serviceEnd = processProcessorSeconds(servicePid);
    if (serviceStart && serviceEnd)
        round.serviceCpu = *serviceEnd - *serviceStart;
    round.clientCpu = processorSeconds() - clientStart;
    for (const auto &client : clients)
        round.acknowledged += client->count(RequestOutcome::Acknowledged);
    return round;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (!ensureCertificates())
        return 1;
    // In the build folder rather than /tmp, which may be held in memory: the database's
    // writes to disk are part of each request.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + u"/standin-bench-XXXXXX");
    StandinProcess standin(dir.path());
    if (!dir.isValid() || !standin.serveShop(kShop, QStringLiteral("bench pw"))) {
        out() << "cannot set up the stand-in: " << standin.errorString() << Qt::endl;
        return 1;
    }
    const QString url = QStringLiteral("https://localhost:%1").arg(standin.port()) +
                        veltaro::endpointPath(veltaro::Endpoint::GoodsAdd);

    QList<double> perSecond;
    QStringList measured;
    for (const int connections : {1, 4, 16}) {
        const Round round = runRound(url, connections, standin.processId());
        perSecond.append(round.acknowledged / round.seconds);
        measured.append(fixed(perSecond.last(), 0) + u" (" + QString::number(connections) + u")");
        out() << connections << " connections: " << round.acknowledged << " of "
              << kRequestsPerRound << " stock-ins acknowledged in " << fixed(round.seconds, 3)
              << " s, " << fixed(perSecond.last(), 1) << " per second; processor per request: "
              << (round.serviceCpu ? fixed(1000 * *round.serviceCpu / kRequestsPerRound, 2)
                                   : QStringLiteral("?"))
              << " ms service, " << fixed(1000 * round.clientCpu / kRequestsPerRound, 2)
              << " ms clients" << Qt::endl;
    }
    tableRow(QStringLiteral("stand-in stock-ins per second (connections)"),
             measured.join(QStringLiteral(" / ")), u"1 connection: " + fixed(perSecond.at(0), 0),
             u"4: " + fixed(perSecond.at(1) / perSecond.at(0), 2) + u", 16: " +
                 fixed(perSecond.at(2) / perSecond.at(0), 2),
             QStringLiteral("grows until the processors are busy"));
    return 0;
}
