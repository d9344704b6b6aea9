#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;

namespace veltaro::test {

struct ReceivedRequest {
    int connection = 0; // the first connection accepted is 0
    QByteArray bytes;   // exactly as received
    std::chrono::steady_clock::time_point receivedAt;
};

// What a scripted server does on one connection, step by step. Once its steps are done the
// connection stays open and silent.
class ServerScript {
public:
    // Waits until one whole request (its head and a body of its Content-Length) has arrived.
    ServerScript &receiveRequest();
    ServerScript &send(const QByteArray &bytes);
    // Sends what `reply` makes of the request received last, as a service answers by what it
    // was asked.
    ServerScript &sendFor(std::function<QByteArray(const QByteArray &request)> reply);
    // Plays what `answer` makes of the request received last, then the steps after this one: a
    // service whose answer may also be silence, a cut or an answer held back for play().
    ServerScript &playFor(std::function<ServerScript(const ReceivedRequest &request)> answer);
    // Sends one byte at a time, each on its own turn of the event loop.
    ServerScript &sendBytewise(const QByteArray &bytes);
    ServerScript &pause(std::chrono::milliseconds duration);
    // Closes gracefully (for TLS: close_notify first).
    ServerScript &close();

private:
    friend class ScriptedServer;
    struct Step {
        enum class Kind { Receive, Send, PlayFor, Pause, Close } kind;
        QByteArray bytes;
        std::chrono::milliseconds duration{0};
        std::function<ServerScript(const ReceivedRequest &)> answer;
    };
    QList<Step> m_steps;
};

// "HTTP/1.0 <status> <reason>", the given header lines, Content-Length, the empty line and body.
QByteArray httpReply(int status, const QByteArray &body, const QByteArrayList &headerLines = {});
// Receives one request, sends `reply` and closes.
ServerScript answerOnce(const QByteArray &reply);

// A server in this thread that plays one script per accepted connection and records what it
// receives. TLS with one of the test certificates, or plain TCP.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    enum class Transport { Tls, Plain };
    // `certificateName` names a test certificate (testcerts.h); unused for Plain.
    explicit ScriptedServer(Transport transport = Transport::Tls,
                            const QString &certificateName = QStringLiteral("server"),
                            QObject *parent = nullptr);
    ~ScriptedServer() override;

    // On 127.0.0.1, at a free port.
    bool listen();
    quint16 port() const;
    // e.g. "https://localhost:40123/app/shop/login".
    QString url(const QString &path = QStringLiteral("/"),
                const QString &host = QStringLiteral("localhost")) const;

    // Scripts for the coming connections, in the order they are accepted. Connections beyond
    // them play the fallback script, which by default does nothing.
    void addScript(const ServerScript &script);
    void setFallbackScript(const ServerScript &script);
    // Plays `script` on a connection after what it has played so far, e.g. the answer to a
    // request that was held back.
    void play(int connection, const ServerScript &script);

    int connectionCount() const;
    bool isConnectionOpen(int connection) const;
    // Every byte received on one connection.
    QByteArray received(int connection) const;
    const QList<ReceivedRequest> &requests() const { return m_requests; }

Q_SIGNALS:
    // A TCP connection was accepted; for TLS before its handshake, so also one that then fails.
    void accepted();
    void requestReceived();
    void connectionClosed(int connection);

private:
    struct Session;
    void accept();
    void readFrom(Session &session);
    void run(Session &session);

    Transport m_transport;
    QTcpServer *m_listener = nullptr;
    QList<ServerScript> m_scripts;
    ServerScript m_fallback;
    std::vector<std::unique_ptr<Session>> m_sessions;
    QList<ReceivedRequest> m_requests;
};

} // namespace veltaro::test
