/*
 * Runs a ScriptedServer on its own QThread, with one script as the fallback for every connection.
 */
#include "testing/serverthread.h"

namespace veltaro::bench {

ServerThread::ServerThread(const test::ServerScript &script) {
    m_thread.start();
    m_server = new test::ScriptedServer;
    m_server->setFallbackScript(script);
    // The server moves before listen() runs there, so its listener belongs to that thread.
    m_server->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_server, [this] { m_listening = m_server->listen(); }, Qt::BlockingQueuedConnection);
}

ServerThread::~ServerThread() {
    QMetaObject::invokeMethod(
        m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

qsizetype ServerThread::requestCount() {
    qsizetype count = 0;
    // The count is read on the server's thread, blocking until done.
    QMetaObject::invokeMethod(
        m_server, [&] { count = m_server->requests().size(); }, Qt::BlockingQueuedConnection);
    return count;
}

} // namespace veltaro::bench
