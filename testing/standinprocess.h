#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// veltaro-standin run as a child process, the way an operator runs it: `add-shop` with the
// password on standard input, then `serve` on 127.0.0.1 with the test certificates' "server".
namespace veltaro::load {

class StandinProcess : public QObject {
    Q_OBJECT
public:
    // Its database and its log are kept in `folder`.
    explicit StandinProcess(const QString &folder, QObject *parent = nullptr);
    ~StandinProcess() override;

    QString databasePath() const { return m_database; }
    QString logPath() const { return m_log; }

    // Runs add-shop and waits for it to end; false, with errorString(), when it failed.
    bool addShop(const QString &shopId, const QString &password);

    // Starts serving on `port`, 0 for a free one: serving() follows once it listens, or ended()
    // when it cannot.
    void start(quint16 port = 0);
    // add-shop, then serving on a free port, waiting in the event loop until it listens: the
    // set-up of a bench. False, with errorString(), when it does not serve.
    bool serveShop(const QString &shopId, const QString &password);
    // Ends the service at once, as a crash would; ended() follows.
    void kill();

    bool isServing() const { return m_serving; }
    // The port it serves on, or served on last.
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QString errorString() const { return m_error; }

Q_SIGNALS:
    void serving(quint16 port);
    void ended();

private:
    void readOutput();

    QString m_database;
    QString m_log;
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
    bool m_serving = false;
    QString m_error;
};

} // namespace veltaro::load
