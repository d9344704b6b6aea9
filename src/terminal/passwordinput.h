#pragma once

#include <QString>
#include <optional>

namespace veltaro::terminal {

// One line from standard input without its line end, as UTF-8; nullopt when none could be read.
// From a terminal, the prompt is shown on standard error and the typing is not echoed.
std::optional<QString> readPasswordLine(const QString &prompt);

} // namespace veltaro::terminal
