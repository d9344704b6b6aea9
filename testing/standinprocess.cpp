#include "testing/standinprocess.h"

#include <QEventLoop>

namespace veltaro::load {

namespace {

// The PBKDF2 cost of add-shop is the real one; under sanitizers it takes a while.
constexpr int kAddShopTimeoutMs = 300000;

const QByteArray kServingLine = "veltaro-standin: serving https://127.0.0.1:";

} // namespace

StandinProcess::StandinProcess(const QString &executable, const QString &database,
                               const QString &certificate, const QString &key,
                               const QString &logFile, QObject *parent)
    : QObject(parent)
    , m_executable(executable)
    , m_database(database)
    , m_certificate(certificate)
    , m_key(key) {
    m_process.setProgram(executable);
    m_process.setStandardErrorFile(logFile, QIODevice::Append);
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
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool StandinProcess::addShop(const QString &shopId, const QString &password, QString *error) {
    QProcess process;
    process.start(m_executable,
                  {QStringLiteral("add-shop"), QStringLiteral("--db"), m_database, shopId});
    process.write(password.toUtf8() + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(kAddShopTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        *error = QStringLiteral("add-shop did not end: ") + process.errorString();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    return true;
}

void StandinProcess::start(quint16 port) {
    m_output.clear();
    m_serving = false;
    m_process.setArguments({QStringLiteral("serve"), QStringLiteral("--db"), m_database,
                            QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"), m_key,
                            QStringLiteral("--port"), QString::number(port)});
    m_process.start(QIODevice::ReadOnly);
}

bool StandinProcess::serveShop(const QString &shopId, const QString &password, QString *error) {
    if (!addShop(shopId, password, error))
        return false;
    QEventLoop waitForService;
    connect(this, &StandinProcess::serving, &waitForService, &QEventLoop::quit);
    connect(this, &StandinProcess::ended, &waitForService, &QEventLoop::quit);
    start();
    waitForService.exec();
    if (!m_serving)
        *error = QStringLiteral("it did not start serving; its log says why");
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
