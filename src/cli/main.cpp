/*
 * Entry point of the batch tool. It parses the arguments and answers help, version, template and
 * history at once. For a send it builds the service settings and the console (streams, terminal
 * flag, password callback and table width) and hands them to runBatch. runBatch's result becomes
 * the exit code. Parse errors go to stderr with a pointer to --help and exit with
 * kExitBadInvocation.
 */
#include "batch/journal.h"
#include "cli/batchcommand.h"
#include "cli/history.h"
#include "cli/options.h"
#include "cli/templatecommand.h"
#include "core/endpoints.h"
#include "net/builtinca.h"
#include "terminal/passwordinput.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <unistd.h>
#endif

using namespace veltaro;

namespace {

// The terminal's width, for tables that fit it; 0 for a stream that is no terminal.
int terminalColumns(FILE *stream) {
#ifdef Q_OS_UNIX
    winsize size{};
    // A stream that is no terminal gives 0, which selects tab-separated tables. A terminal whose
    // size cannot be read counts as 80 columns.
    if (isatty(fileno(stream)) == 0)
        return 0;
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
#else
    Q_UNUSED(stream)
    return 0;
#endif
}

bool isTerminal(FILE *stream) {
#ifdef Q_OS_UNIX
    return isatty(fileno(stream)) != 0;
#else
    Q_UNUSED(stream)
    return false;
#endif
}

// Never from an argument or the environment, where other users and logs could read it.
Result<QString> readPassword(const QString &shopId, bool fromStdin) {
    // Without --password-stdin the prompt needs a terminal on stdin; a piped stdin fails with
    // advice to use --password-stdin.
    if (!fromStdin && !isTerminal(stdin))
        return Result<QString>::failure(
            QStringLiteral("没有终端可以输入密码：请用 --password-stdin 从标准输入传入"));
    // Both ways read one line through the same reader; nullopt, when nothing was read, becomes a
    // failure.
    std::optional<QString> password = terminal::readPasswordLine(
        QStringLiteral("店铺 %1 的密码（同手机APP登录密码）：").arg(shopId));
    if (!password)
        return Result<QString>::failure(QStringLiteral("没有读到密码（一行 UTF-8 文本）"));
    return *password;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltaro-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELTARO_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    const Result<cli::Options> options = cli::parseArguments(app.arguments().mid(1));
    if (!options) {
        err << QStringLiteral("veltaro-batch：") << options.error() << Qt::endl
            << QStringLiteral("用 veltaro-batch --help 查看用法") << Qt::endl;
        return cli::kExitBadInvocation;
    }
    switch (options->command) {
    case cli::Options::Command::Help:
        out << cli::usageText() << Qt::flush;
        return 0;
    case cli::Options::Command::Version:
        out << QStringLiteral("veltaro-batch %1").arg(QCoreApplication::applicationVersion())
            << Qt::endl;
        return 0;
    case cli::Options::Command::Template: {
        // A byte device over stdout rather than the text stream, so a workbook's bytes can be
        // written. writeTemplate is told whether stdout is a terminal.
        QFile standardOutput;
        if (!standardOutput.open(stdout, QIODevice::WriteOnly))
            return cli::kExitBadInvocation;
        return cli::writeTemplate(*options, standardOutput, isTerminal(stdout), err);
    }
    case cli::Options::Command::History:
        return cli::showHistory(batch::Journal::defaultPath(), options->file, out, err);
    case cli::Options::Command::Send:
        break;
    }

    // The journal path is the same default that the history command reads.
    const cli::Service service{ServiceBaseUrl(), builtInCaCertificates(), std::chrono::seconds(10),
                               batch::Journal::defaultPath()};
    // The password is read only when runBatch calls the callback, with the flag runBatch passes.
    // The terminal flag describes stderr, while the column width comes from stdout.
    cli::Console console{out,
                         err,
                         isTerminal(stderr),
                         [&](bool fromStdin) { return readPassword(options->shopId, fromStdin); },
                         {},
                         terminalColumns(stdout)};
    return cli::runBatch(*options, service, console);
}
