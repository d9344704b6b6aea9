/*
 * Carries SIGINT into the Qt event loop through a socket pair. The handler writes one byte to one
 * end, a QSocketNotifier on the other end calls readSignal, and readSignal emits interrupted. The
 * pair's descriptors are file-level state shared by the handler, the constructor and the
 * destructor.
 */
#include "cli/interruptwatcher.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace veltaro::cli {

#ifdef Q_OS_UNIX
namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe calls here: the rest happens in the event loop.
void onSigint(int) {
    // Restoring the default first means a second Ctrl+C ends the process at once.
    std::signal(SIGINT, SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace
#endif

InterruptWatcher::InterruptWatcher(QObject *parent)
    : QObject(parent) {
#ifdef Q_OS_UNIX
    // Without the pair no handler is installed, so Ctrl+C keeps its default action, and m_notifier
    // stays null, so the destructor does nothing.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptWatcher::readSignal);
    std::signal(SIGINT, onSigint);
#endif
}

InterruptWatcher::~InterruptWatcher() {
#ifdef Q_OS_UNIX
    if (m_notifier) {
        std::signal(SIGINT, SIG_DFL);
        delete m_notifier;
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
#endif
}

void InterruptWatcher::readSignal() {
#ifdef Q_OS_UNIX
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
#endif
    // Reading drains the byte; only the first wakeup emits interrupted().
    if (m_interrupted)
        return;
    m_interrupted = true;
    Q_EMIT interrupted();
}

} // namespace veltaro::cli
