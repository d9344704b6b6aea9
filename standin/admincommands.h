#pragma once

#include <QStringList>

// The command line of veltaro-standin: serve, add-shop, import-goods, show.
namespace veltaro::standin {

// Runs the command named by arguments[1]; the result is the process's exit code: 0 done,
// 1 failed, 2 wrong usage.
int runCommand(const QStringList &arguments);

} // namespace veltaro::standin
