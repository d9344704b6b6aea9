/*
 * Runs the batch send command in-process on the fake service. Its output goes to strings nobody
 * reads, and its password prompt always gets the same answer.
 */
#include "veltarobatch.h"

#include "cli/batchcommand.h"

#include <QTextStream>

namespace veltaro::property {

int runVeltaroBatch(FakeService &service, const batch::Service &config, cli::Options options,
                    const std::function<void(const batch::RowResult &)> &rowReported) {
    options.command = cli::Options::Command::Send;
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    cli::Console console{outStream, errStream, false,
                         [](bool) { return Result<QString>(QStringLiteral("pw")); }, rowReported};
    service.setHoldingBookings(false);
    const int exitCode = cli::runBatch(options, config, console);
    // Holding is switched back on once the command returns, whatever its exit code.
    service.setHoldingBookings(true);
    return exitCode;
}

} // namespace veltaro::property
