#pragma once

#include "cli/options.h"

#include <QIODevice>
#include <QTextStream>

namespace veltaro::cli {

// `template`: the kind's template to `out` (standard output), as CSV or, with --xlsx, as a
// workbook, which is refused where `out` is a terminal. Returns the exit code.
int writeTemplate(const Options &options, QIODevice &out, bool outIsTerminal, QTextStream &err);

} // namespace veltaro::cli
