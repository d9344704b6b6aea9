// The demo on a machine without a display: the window cannot open, and the stand-in must keep
// serving the batch commands the demo prints until the demo is stopped, then end with it.
#include "batch/servicelogin.h"
#include "testing/buildpaths.h"
#include "testing/testcerts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;

class TestDemoServe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutDisplayTheStandinServesUntilStopped();
};

namespace {

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        qFatal("no free port");
    return probe.serverPort();
}

bool portAnswers(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

} // namespace

void TestDemoServe::withoutDisplayTheStandinServesUntilStopped() {
    QTemporaryDir dir;
    const quint16 port = freePort();
    QProcess demo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    demo.setProcessEnvironment(environment);
    QString output;
    connect(&demo, &QProcess::readyReadStandardOutput, this,
            [&] { output += QString::fromUtf8(demo.readAllStandardOutput()); });
    demo.start(veltaro::test::buildPath("VELTARO_SOURCE_DIR") + u"/scripts/demo-serve",
               {veltaro::test::buildPath("VELTARO_BINARY_DIR"),
                veltaro::test::buildPath("VELTARO_TEST_CERT_DIR"),
                dir.filePath(QStringLiteral("demo.sqlite")), QString::number(port),
                QStringLiteral("100001")});
    QTRY_VERIFY_WITH_TIMEOUT(output.contains(QStringLiteral("Ctrl+C")), 60000);
    QVERIFY2(output.contains(QStringLiteral("No display here")), qPrintable(output));
    QCOMPARE(demo.state(), QProcess::Running);

    // The printed password logs the demo shop in: the stand-in serves what the demo printed.
    const QRegularExpressionMatch password =
        QRegularExpression(QStringLiteral("Password: +(\\S+)")).match(output);
    QVERIFY2(password.hasMatch(), qPrintable(output));
    batch::ServiceLogin login({QStringLiteral("https://localhost:%1").arg(port),
                               {test::certificate(QStringLiteral("ca"))},
                               std::chrono::seconds(10),
                               {}});
    QSignalSpy loggedIn(&login, &batch::ServiceLogin::finished);
    login.start(QStringLiteral("100001"), password.captured(1));
    QVERIFY(loggedIn.wait(20000));
    QCOMPARE(loggedIn.at(0).at(0).value<batch::LoginOutcome>(), batch::LoginOutcome::Accepted);
    QCOMPARE(demo.state(), QProcess::Running);

    // Stopped as a terminal's Ctrl+C or a kill stops it, the stand-in ends with it.
    demo.terminate();
    QVERIFY(demo.waitForFinished(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!portAnswers(port), 20000);
}

QTEST_GUILESS_MAIN(TestDemoServe)
#include "tst_demoserve.moc"
