#pragma once

#include "sheets/sheet.h"

#include <QString>

namespace veltaro::sheetsui {

// What a line's 状态 cell shows: the state, why, and what to do, in one line of the operator's
// words, so that a line that did not go through is understood without pointing at it. Before a
// send, `markText` (what is in doubt about the barcode) or nothing.
QString lineStateText(const sheets::SheetLine &line, const QString &markText);

// The detail of a line whose outcome a forced close left untold.
QString closedInFlightText();

} // namespace veltaro::sheetsui
