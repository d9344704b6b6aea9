#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// veltaro-standin run as a child process, the way an operator runs it: `add-shop` with the
// password on standard input, then `serve` on 127.0.0.1.
namespace veltaro::load {

class StandinProcess : public QObject {
    Q_OBJECT
public:
    // `certificate` and `key` are the server's PEM files; its log goes to `logFile`.
    StandinProcess(const QString &executable, const QString &database, const QString &certificate,
                   const QString &key, const QString &logFile, QObject *parent = nullptr);
    ~StandinProcess() override;

    // Runs add-shop and waits for it to end; on false, *error says why.
    bool addShop(const QString &shopId, const QString &password, QString *error);

    // Starts serving on `port`, 0 for a free one: serving() follows once it listens, or ended()
    // when it cannot.
    void start(quint16 port = 0);
    // add-shop, then serving on a free port, waiting in the event loop until it listens: the
    // set-up of a bench. On false, *error says why.
    bool serveShop(const QString &shopId, const QString &password, QString *error);
    // Ends the service at once, as a crash would; ended() follows.
    void kill();

    bool isServing() const { return m_serving; }
    // The port it serves on, or served on last.
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }

Q_SIGNALS:
    void serving(quint16 port);
    void ended();

private:
    void readOutput();

    QString m_executable;
    QString m_database;
    QString m_certificate;
    QString m_key;
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
    bool m_serving = false;
};

} // namespace veltaro::load
