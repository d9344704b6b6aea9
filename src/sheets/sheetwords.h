#pragma once

#include <QString>

// The sheets' own Chinese words about sending; the rows' states and problems are the batch
// engine's words (batch/words.h), so that the window says what veltaro-batch says.
namespace veltaro::sheets {

// Sending a sheet of shop `sheetShop` while `loggedInShop` is logged in.
QString wrongShopText(const QString &sheetShop, const QString &loggedInShop);
QString notLoggedInText();
QString noSheetIdText();
QString emptySheetText();
// Lines refused by the checks: nothing was sent.
QString invalidLinesText(int count);
// veltaro-batch holds the journal while it sends.
QString journalBusyText();

// What the operator confirms before lines that may have been booked go again.
QString confirmUnknownText(int count);
QString confirmEditedText(int count);
// An acknowledged line edited since, left unsent for want of that confirmation.
QString heldBackText();

} // namespace veltaro::sheets
