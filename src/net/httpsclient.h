#pragma once

#include "net/httprequest.h"
#include "net/httpresponseparser.h"
#include "net/requesttarget.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <chrono>
#include <optional>

class QSslSocket;

namespace veltaro {

class Clock;

enum class ExchangeOutcome {
    Complete,      // the whole reply arrived, as framed or up to the server's close
    Cut,           // the connection closed before the reply was whole
    Malformed,     // the reply broke the HTTP framing
    TimedOut,      // no traffic for the idle time-out
    ConnectFailed, // the name lookup or the connection failed
    TlsFailed,     // the TLS handshake failed, a refused certificate included
    Aborted,       // abort() was called
};

struct ExchangeResult {
    ExchangeOutcome outcome = ExchangeOutcome::Aborted;
    int status = 0;    // of the last reply; 0 when no status line arrived
    QByteArray body;   // of the last reply, as far as it arrived
    int redirects = 0; // how many were followed
    // A byte of a request was handed to a connection, so the server may have the request. False
    // only where it certainly never left: no connection, or none whose TLS handshake finished.
    bool requestSent = false;
};

// HTTP/1.0 over TLS (or plain TCP for http:// URLs), one exchange at a time. Redirects are
// followed, a connection is kept only when the reply asks for it, and an exchange without
// traffic for the idle time-out is abandoned. The peer's certificate is verified.
// A server may close a kept connection as the next request goes out: when it closes before any
// byte of the reply, post() sends the request once more on a new connection, but never after a
// redirect was followed in the exchange.
class HttpsClient : public QObject {
    Q_OBJECT
public:
    explicit HttpsClient(std::chrono::milliseconds idleTimeout = std::chrono::seconds(10),
                         QObject *parent = nullptr);
    // The idle time measured on `clock` (the computer's steady clock when null), which a test
    // moves by hand so that a time-out does not depend on the machine's speed.
    HttpsClient(std::chrono::milliseconds idleTimeout, Clock *clock, QObject *parent = nullptr);
    ~HttpsClient() override;

    // Trusted besides the system's certificate authorities.
    void addCaCertificates(const QList<QSslCertificate> &certificates);

    // Sets up TLS now rather than at the first exchange. It costs tens of milliseconds and
    // several MiB, so a window calls this once it is on screen, not while building itself.
    void prepareTls();

    bool isBusy() const { return m_busy; }

    // On by default. Off, a reply with a Location (a 3xx) ends the exchange as it stands. A
    // booking turns it off: the redirect may come after the service booked the request, and
    // following it either fetches a page that says nothing of the booking (301, 302 and 303 turn
    // the POST into a GET) or posts the booking again elsewhere (307, 308), booking it twice.
    void setFollowRedirects(bool follow) { m_followRedirects = follow; }

    // Starts POSTing `body` to `url`. Returns false, and changes nothing, when busy or when the
    // URL is not an absolute http or https URL; otherwise finished() follows, later.
    bool post(const QString &url, const QByteArray &body);

    // Abandons the exchange in flight; finished() is emitted before this returns.
    void abort();

    // Opens the connection to `url`'s server (TCP, then TLS for https) ahead of a postPrepared(),
    // sending nothing, so that whatever must happen before a request leaves can overlap the
    // set-up. False, changing nothing, when busy or for a URL that post() refuses.
    bool prepareConnection(const QString &url);
    // post() on the connection prepareConnection() opened, which the request waits for however
    // far its set-up has come, so that a request costs one connection. The request is never
    // sent twice: a close before the reply ends the exchange.
    bool postPrepared(const QString &url, const QByteArray &body);

Q_SIGNALS:
    // Once per exchange, when the client is idle again.
    void finished(const veltaro::ExchangeResult &result);

private:
    void startRequest();
    void openConnection(const RequestTarget &target);
    void linkReady();
    void sendRequest();
    void readAvailable();
    void connectionEnded();
    void replyEnded(bool connectionReusable);
    void abandon(ExchangeOutcome outcome);
    // `reason` says why the connection failed, for the log.
    void finish(ExchangeOutcome outcome, const QString &reason = {});
    void dropConnection(bool graceful);
    void touch();
    void idleTimeDue();
    const QSslConfiguration &tlsConfiguration();

    std::optional<QSslConfiguration> m_tls;
    QList<QSslCertificate> m_extraCaCertificates;
    Clock *m_clock;
    std::chrono::milliseconds m_idleTimeout;
    std::optional<std::chrono::milliseconds> m_idleUntil; // none while no exchange runs
    QPointer<QSslSocket> m_socket;
    std::optional<RequestTarget> m_socketOrigin;
    enum class Link { Connecting, Handshaking, Ready };
    Link m_link = Link::Connecting;
    bool m_onKeptConnection = false; // the request went out on a connection opened before it
    bool m_resendAllowed = false;    // the exchange may still answer a kept connection's close
    bool m_replyStarted = false;     // a byte of the reply has arrived

    bool m_busy = false;
    QElapsedTimer m_started;    // for the log: the exchange's duration
    QByteArray m_requestedPath; // for the log: the URL as posted, before any redirect
    RequestTarget m_target;
    Method m_method = Method::Post;
    QByteArray m_body;
    int m_redirects = 0;
    bool m_requestSent = false;
    bool m_followRedirects = true;
    HttpResponseParser m_parser;
};

} // namespace veltaro

Q_DECLARE_METATYPE(veltaro::ExchangeResult)
