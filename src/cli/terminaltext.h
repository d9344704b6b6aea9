#pragma once

#include <QString>

namespace veltaro::cli {

// Text that comes from outside the program (the service's words, a file's cells, the journal's
// sources) as a terminal may be given it. A control character (ESC, BEL, the other C0 and C1
// controls, DEL) would let whoever wrote the text move the cursor, retitle the window or answer
// for the operator, and a line end would forge a line of the report: each is written out,
// "\x1B", line ends and tabs as "\n", "\r" and "\t".
QString terminalText(const QString &text);

} // namespace veltaro::cli
