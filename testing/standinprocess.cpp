/*
 * Drives the veltaro-standin executable as a child process. addShop runs a separate one-off
 * process and waits for it, while start() launches the long-lived serve process in m_process. That
 * process counts as serving once its first output line announces a port, and its end or failure to
 * start emits ended(). serveShop chains the two, blocking in a local event loop until one of those
 * signals comes.
 */
#include "testing/standinprocess.h"

#include "testing/buildpaths.h"
#include "testing/testcerts.h"

#include <QDir>
#include <QEventLoop>

namespace veltaro::load {

namespace {

// The PBKDF2 cost of add-shop is the real one; under sanitizers it takes a while.
constexpr int kAddShopTimeoutMs = 300000;

const QByteArray kServingLine = "veltaro-standin: serving https://127.0.0.1:";

} // namespace

StandinProcess::StandinProcess(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_database(QDir(folder).filePath(QStringLiteral("standin.sqlite")))
    , m_log(QDir(folder).filePath(QStringLiteral("standin.log"))) {
    m_process.setProgram(test::buildPath("VELTARO_STANDIN_EXE"));
    // Standard error is appended to the log, so runs in the same folder add to one file.
    m_process.setStandardErrorFile(m_log, QIODevice::Append);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &StandinProcess::readOutput);
    connect(&m_process, &QProcess::finished, this, [this] {
        m_serving = false;
        Q_EMIT ended();
    });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_serving = false;
            Q_EMIT ended();
        }
    });
}

StandinProcess::~StandinProcess() {
    // Disconnecting first keeps the kill below from emitting ended() on an object being destroyed.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool StandinProcess::addShop(const QString &shopId, const QString &password) {
    QProcess process;
    process.start(m_process.program(),
                  {QStringLiteral("add-shop"), QStringLiteral("--db"), m_database, shopId});
    process.write(password.toUtf8() + '\n');
    // Closing the write channel after the password line signals the end of add-shop's standard
    // input.
    process.closeWriteChannel();
    if (!process.waitForFinished(kAddShopTimeoutMs)) {
        // A stuck add-shop is killed and waited for before returning, so the child does not
        // outlive the call.
        process.kill();
        process.waitForFinished();
        m_error = QStringLiteral("add-shop did not end: ") + process.errorString();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    return true;
}

void StandinProcess::start(quint16 port) {
    // Both are reset so that a restart waits for its own announcement, not the previous run's.
    m_output.clear();
    m_serving = false;
    const QString certificates = test::certificateDir() + u'/';
    m_process.setArguments({QStringLiteral("serve"), QStringLiteral("--db"), m_database,
                            QStringLiteral("--cert"), certificates + u"server.pem",
                            QStringLiteral("--key"), certificates + u"server.key",
                            QStringLiteral("--port"), QString::number(port)});
    m_process.start(QIODevice::ReadOnly);
}

bool StandinProcess::serveShop(const QString &shopId, const QString &password) {
    if (!addShop(shopId, password))
        return false;
    // Either signal quits the loop; m_serving then tells which one came.
    QEventLoop waitForService;
    connect(this, &StandinProcess::serving, &waitForService, &QEventLoop::quit);
    connect(this, &StandinProcess::ended, &waitForService, &QEventLoop::quit);
    start();
    waitForService.exec();
    if (!m_serving)
        m_error = QStringLiteral("it did not start serving; its log says why");
    return m_serving;
}

void StandinProcess::kill() {
    m_process.kill();
}

void StandinProcess::readOutput() {
    m_output += m_process.readAllStandardOutput();
    if (m_serving || !m_output.contains('\n'))
        return;
    const QByteArray line = m_output.first(m_output.indexOf('\n')).trimmed();
    if (!line.startsWith(kServingLine))
        return;
    bool read = false;
    const quint16 port = line.sliced(kServingLine.size()).toUShort(&read);
    if (!read)
        return;
    m_port = port;
    m_serving = true;
    Q_EMIT serving(port);
}

} // namespace veltaro::load
