#include "terminal/passwordinput.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace veltaro::terminal {

namespace {

// Hides what is typed while the password is read from a terminal.
class EchoOff {
public:
    EchoOff() {
#ifdef Q_OS_UNIX
        m_active = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (m_active) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
#endif
    }
    ~EchoOff() {
#ifdef Q_OS_UNIX
        if (m_active) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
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
    bool m_active = false;
#ifdef Q_OS_UNIX
    termios m_saved{};
#endif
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
