#pragma once

#include "testing/scriptedserver.h"

#include <QThread>

// A scripted TLS server answering on a thread of its own, so that its work does not share the
// measured client's thread.
namespace veltaro::bench {

class ServerThread {
public:
    // Every connection plays `script`.
    explicit ServerThread(const test::ServerScript &script);
    ~ServerThread();
    Q_DISABLE_COPY_MOVE(ServerThread)

    bool listening() const { return m_listening; }
    QString url(const QString &path) const { return m_server->url(path); }
    qsizetype requestCount();

private:
    QThread m_thread;
    test::ScriptedServer *m_server = nullptr;
    bool m_listening = false;
};

} // namespace veltaro::bench
