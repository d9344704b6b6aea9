#pragma once

#include "batch/service.h"
#include "batch/types.h"
#include "cli/options.h"
#include "core/result.h"

#include <QDateTime>
#include <QString>
#include <QTextStream>
#include <functional>

namespace veltaro::cli {

enum ExitCode {
    kExitAllAcknowledged = 0,
    kExitSomeNotAcknowledged = 1,
    kExitBadInvocation = 2,
    kExitLoginRefused = 3,
    kExitServiceUnreachable = 4,
    kExitInterrupted = 130,
};

using batch::Service;

struct Console {
    QTextStream &out;
    QTextStream &err;
    bool errIsTerminal = false;
    // The password, from standard input or the terminal, or why there is none.
    std::function<Result<QString>(bool fromStdin)> readPassword;
    // Optional: told of each row sent as its outcome arrives.
    std::function<void(const batch::RowResult &)> rowReported = {};
    // The width of the terminal that `out` writes to; 0 when it is none (a pipe, a file).
    int outColumns = 0;
    // The time a run starts, which names its results file.
    std::function<QDateTime()> now = &QDateTime::currentDateTime;
};

// One stock-in or stock-take run: check the file, log in, send, report. Needs a
// QCoreApplication; returns the exit code.
int runBatch(const Options &options, const Service &service, Console &console);

} // namespace veltaro::cli
