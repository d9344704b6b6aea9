#pragma once

#include "batch/sendplan.h"
#include "cli/options.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QTextStream>
#include <chrono>
#include <functional>
#include <optional>

namespace veltaro::cli {

enum ExitCode {
    kExitAllAcknowledged = 0,
    kExitSomeNotAcknowledged = 1,
    kExitBadInvocation = 2,
    kExitLoginRefused = 3,
    kExitInterrupted = 130,
};

// What the program is built against; tests give their own.
struct Service {
    QString baseUrl;
    QList<QSslCertificate> extraCaCertificates;
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(10);
    QString journalPath;
};

struct Console {
    QTextStream &out;
    QTextStream &err;
    bool errIsTerminal = false;
    // The password, from standard input or the terminal; nullopt, with *error, when none.
    std::function<std::optional<QString>(bool fromStdin, QString *error)> readPassword;
    // Optional: told of each row sent as its outcome arrives.
    std::function<void(const batch::RowResult &)> rowReported = {};
};

// One stock-in or stock-take run: check the file, log in, send, report. Needs a
// QCoreApplication; returns the exit code.
int runBatch(const Options &options, const Service &service, Console &console);

} // namespace veltaro::cli
