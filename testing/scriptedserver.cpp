/*
 * Plays scripted conversations on local connections. A ServerScript is a list of steps built by
 * chained calls, and each accepted connection gets a Session holding a copy of one script's steps.
 * Incoming bytes are added to the session, and run() plays steps until one has to wait: a Receive
 * without a whole request, a Pause on its timer, or a closed socket. PlayFor steps hand the last
 * request to test code and splice the returned steps in right after themselves, and play() appends
 * steps from outside and resumes the same loop.
 */
#include "testing/scriptedserver.h"

#include "testing/testcerts.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace veltaro::test {

namespace {

// The length of the first whole request in `bytes`, or -1 while it is incomplete.
qsizetype wholeRequestLength(const QByteArray &bytes) {
    // Splitting on '\n' leaves a '\r' on each line, which trimmed() drops. Header names compare
    // case-insensitively, a later Content-Length overrides an earlier one, and no such header
    // means a body of 0. Example: with the terminator at index 36 and Content-Length: 5, the
    // request needs 36 + 4 + 5 = 45 bytes, so 44 buffered bytes give -1.
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    qsizetype bodyLength = 0;
    for (const QByteArray &line : bytes.first(headEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().toLower() == "content-length")
            bodyLength = line.sliced(colon + 1).trimmed().toLongLong();
    }
    const qsizetype total = headEnd + 4 + bodyLength;
    return bytes.size() >= total ? total : -1;
}

// A status without a case here still gets a reason phrase, the word "Status", so the status line
// keeps its three parts.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

ServerScript &ServerScript::receiveRequest() {
    m_steps.append({Step::Kind::Receive, {}, {}, {}});
    return *this;
}

ServerScript &ServerScript::send(const QByteArray &bytes) {
    m_steps.append({Step::Kind::Send, bytes, {}, {}});
    return *this;
}

ServerScript &ServerScript::sendFor(std::function<QByteArray(const QByteArray &)> reply) {
    return playFor([reply = std::move(reply)](const ReceivedRequest &request) {
        return ServerScript().send(reply(request.bytes));
    });
}

ServerScript &ServerScript::playFor(std::function<ServerScript(const ReceivedRequest &)> answer) {
    m_steps.append({Step::Kind::PlayFor, {}, {}, std::move(answer)});
    return *this;
}

// A zero-length pause after each byte makes run() return and resume from a timer, so each byte
// leaves in its own write on its own turn. For example, "ab" becomes Send a, Pause 0, Send b,
// Pause 0.
ServerScript &ServerScript::sendBytewise(const QByteArray &bytes) {
    for (const char byte : bytes) {
        send(QByteArray(1, byte));
        pause(std::chrono::milliseconds(0));
    }
    return *this;
}

ServerScript &ServerScript::pause(std::chrono::milliseconds duration) {
    m_steps.append({Step::Kind::Pause, {}, duration, {}});
    return *this;
}

ServerScript &ServerScript::close() {
    m_steps.append({Step::Kind::Close, {}, {}, {}});
    return *this;
}

QByteArray httpReply(int status, const QByteArray &body, const QByteArrayList &headerLines) {
    QByteArray reply =
        "HTTP/1.0 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const QByteArray &line : headerLines)
        reply += line + "\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return reply;
}

ServerScript answerOnce(const QByteArray &reply) {
    return ServerScript().receiveRequest().send(reply).close();
}

// Per-connection playback state. next indexes the step to play, and paused holds run() while a
// Pause timer is pending. received keeps every byte, unanswered keeps only bytes that no Receive
// has consumed yet, and lastRequest is what PlayFor answers.
struct ScriptedServer::Session {
    int index = 0;
    QPointer<QTcpSocket> socket;
    QList<ServerScript::Step> steps;
    qsizetype next = 0;
    bool paused = false;
    bool open = true;
    QByteArray received;
    QByteArray unanswered;
    ReceivedRequest lastRequest;
};

ScriptedServer::ScriptedServer(Transport transport, const QString &certificateName, QObject *parent)
    : QObject(parent)
    , m_transport(transport) {
    // QSslServer offers a connection as pending only after its handshake, so with TLS accepted is
    // tied to the start of the handshake, and accept() emits it itself only for plain TCP.
    if (transport == Transport::Tls) {
        auto *server = new QSslServer(this);
        server->setSslConfiguration(serverConfiguration(certificateName));
        connect(server, &QSslServer::startedEncryptionHandshake, this, &ScriptedServer::accepted);
        m_listener = server;
    } else {
        m_listener = new QTcpServer(this);
    }
    connect(m_listener, &QTcpServer::pendingConnectionAvailable, this, &ScriptedServer::accept);
}

ScriptedServer::~ScriptedServer() {
    for (const auto &session : m_sessions) {
        if (session->socket)
            session->socket->disconnect(this);
    }
}

bool ScriptedServer::listen() {
    return m_listener->listen(QHostAddress::LocalHost);
}

quint16 ScriptedServer::port() const {
    return m_listener->serverPort();
}

QString ScriptedServer::url(const QString &path, const QString &host) const {
    const QString scheme =
        m_transport == Transport::Tls ? QStringLiteral("https") : QStringLiteral("http");
    return scheme + u"://" + host + u':' + QString::number(port()) + path;
}

void ScriptedServer::addScript(const ServerScript &script) {
    m_scripts.append(script);
}

void ScriptedServer::setFallbackScript(const ServerScript &script) {
    m_fallback = script;
}

void ScriptedServer::play(int connection, const ServerScript &script) {
    Session &session = *m_sessions.at(connection);
    session.steps += script.m_steps;
    run(session);
}

int ScriptedServer::connectionCount() const {
    return int(m_sessions.size());
}

bool ScriptedServer::isConnectionOpen(int connection) const {
    return m_sessions.at(connection)->open;
}

QByteArray ScriptedServer::received(int connection) const {
    return m_sessions.at(connection)->received;
}

void ScriptedServer::accept() {
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        if (m_transport == Transport::Plain)
            Q_EMIT accepted();
        // Sessions are held by unique_ptr so their addresses stay fixed as m_sessions grows; the
        // lambdas below capture the Session by reference and rely on that.
        auto session = std::make_unique<Session>();
        Session &s = *session;
        s.index = int(m_sessions.size());
        s.socket = socket;
        // Scripts go by accept order: with two scripts added, connections 0 and 1 play them, and
        // connection 2 onward each plays a copy of the fallback.
        s.steps = (s.index < m_scripts.size() ? m_scripts.at(s.index) : m_fallback).m_steps;
        m_sessions.push_back(std::move(session));
        connect(socket, &QIODevice::readyRead, this, [this, &s] { readFrom(s); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, &s] {
            s.open = false;
            s.socket->deleteLater();
            Q_EMIT connectionClosed(s.index);
        });
        // The request may have arrived with the end of the handshake.
        readFrom(s);
    }
}

void ScriptedServer::readFrom(Session &session) {
    const QByteArray bytes = session.socket->readAll();
    session.received += bytes;
    session.unanswered += bytes;
    run(session);
}

void ScriptedServer::run(Session &s) {
    using Kind = ServerScript::Step::Kind;
    while (s.socket && s.open && !s.paused && s.next < s.steps.size()) {
        const ServerScript::Step &step = s.steps.at(s.next);
        switch (step.kind) {
        case Kind::Receive: {
            const qsizetype length = wholeRequestLength(s.unanswered);
            if (length < 0)
                return;
            // Only the whole request is consumed; bytes after it, such as a second request sent
            // right behind, stay in unanswered for the next Receive.
            s.lastRequest = {s.index, s.unanswered.first(length), std::chrono::steady_clock::now()};
            m_requests.append(s.lastRequest);
            s.unanswered.remove(0, length);
            ++s.next;
            Q_EMIT requestReceived();
            break;
        }
        case Kind::Send:
            ++s.next;
            s.socket->write(step.bytes);
            s.socket->flush();
            break;
        case Kind::PlayFor: {
            // `step` lives in s.steps, which the answer's steps are inserted into.
            const auto answer = step.answer;
            ++s.next;
            // Inserting at next + i puts the answer ahead of the remaining steps. For example,
            // [Receive, PlayFor, Close] with an answer of [Send] plays as Receive, Send, Close.
            const QList<ServerScript::Step> steps = answer(s.lastRequest).m_steps;
            for (qsizetype i = 0; i < steps.size(); ++i)
                s.steps.insert(s.next + i, steps.at(i));
            break;
        }
        case Kind::Pause:
            ++s.next;
            s.paused = true;
            QTimer::singleShot(step.duration, this, [this, &s] {
                s.paused = false;
                run(s);
            });
            return;
        case Kind::Close:
            ++s.next;
            // Playing goes on for now. Once the socket reports disconnected, open turns false and
            // any steps left stay unplayed.
            s.socket->disconnectFromHost();
            break;
        }
    }
}

} // namespace veltaro::test
