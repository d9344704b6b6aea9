#include "terminal/passwordinput.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <array>
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace veltaro::terminal {

namespace {

#ifdef Q_OS_UNIX
// What a signal handler needs to put the terminal back; only one prompt is ever open.
termios savedMode{};
volatile sig_atomic_t echoHidden = 0;

// The signals that end a program at a prompt by default (Ctrl+C, Ctrl+\, kill, a closed
// terminal). Each would otherwise leave the shell without echo.
constexpr std::array kEndingSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Async-signal-safe only. The handler is reset on entry, so the raise ends the program as the
// signal would have, and the shell still sees it (130 after Ctrl+C).
void restoreAndRaise(int signalNumber) {
    if (echoHidden != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, "\n", 1);
    }
    ::raise(signalNumber);
}
#endif

// Hides what is typed while the password is read from a terminal, and shows it again however
// the prompt ends.
class EchoOff {
public:
    EchoOff() {
#ifdef Q_OS_UNIX
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedMode) != 0)
            return;
        struct sigaction restore {};
        restore.sa_handler = restoreAndRaise;
        restore.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&restore.sa_mask);
        for (size_t i = 0; i < kEndingSignals.size(); ++i) {
            sigaction(kEndingSignals[i], nullptr, &m_previous[i]);
            // A signal the caller ignores (nohup, a background job) stays ignored.
            if (m_previous[i].sa_handler != SIG_IGN)
                sigaction(kEndingSignals[i], &restore, nullptr);
        }
        termios quiet = savedMode;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        echoHidden = 1;
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        if (!m_active)
            restoreHandlers();
#endif
    }
    ~EchoOff() {
#ifdef Q_OS_UNIX
        if (m_active) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedMode);
            restoreHandlers();
            QTextStream errors(stderr);
            errors << Qt::endl; // the line end the operator typed was not echoed
        }
#endif
    }
    Q_DISABLE_COPY_MOVE(EchoOff)

    bool isActive() const {
        return m_active;
    }

private:
#ifdef Q_OS_UNIX
    void restoreHandlers() {
        echoHidden = 0;
        for (size_t i = 0; i < kEndingSignals.size(); ++i)
            sigaction(kEndingSignals[i], &m_previous[i], nullptr);
    }

    std::array<struct sigaction, kEndingSignals.size()> m_previous{};
#endif
    bool m_active = false;
};

} // namespace

std::optional<QString> readPasswordLine(const QString &prompt) {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return std::nullopt;
    EchoOff echoOff;
    if (echoOff.isActive()) {
        QTextStream errors(stderr);
        errors << prompt << Qt::flush;
    }
    // Longer than any allowed password, short enough that a stray file on stdin stays harmless.
    QByteArray bytes = input.readLine(1024);
    if (bytes.isEmpty())
        return std::nullopt;
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString password = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return password;
}

} // namespace veltaro::terminal
