#pragma once

#include "batch/problem.h"
#include "batch/vocabulary.h"
#include "sheets/sheet.h"

#include <QDateTime>
#include <QList>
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
// Stock-in lines acknowledged under another source, named as the operator knows it: the
// question and its three answers.
QString bookedElsewhereQuestion(const QString &source, int lines, const QString &lastAt);
QString onlyTheRestText(int otherLines);
QString allOfThemText();
QString doNotSendText();
// Counts older than counts of their barcodes acknowledged under another source since: each line
// with both counts and times, and what sending them does.
QString confirmOlderCountsText(const QList<batch::Problem> &olderCounts);

// The sheets themselves
QString sheetKindText(BatchKind kind); // 入库单, 盘点单
QString sheetStateText(SheetState state);
// A new sheet's title: its kind and when it was made.
QString defaultSheetTitle(BatchKind kind, const QDateTime &created);
// Above the open sheet's lines: kind, title, shop, state.
QString sheetHeading(const SheetInfo &sheet);
QString confirmDeleteText(const SheetInfo &sheet);
// The disk refused to keep what was entered: a power cut would lose it.
QString syncFailedText(const QString &reason);

// Scanning and reviewing
QString lookupText(const QString &barcode, Lookup lookup);
QString notFoundText(const QString &text);
QString nothingDeletedText();
// After an import: how many lines came in, how many problems were listed.
QString importedText(int added, int problems);
QString exportedText(int lines, const QString &path);
// Below the table: lines, pieces and, for stock-in, the cost.
QString totalsText(BatchKind kind, int lines, const QString &pieces, const QString &cost);

// Sending, as the window shows it
QString sendingText();
QString journalWaitText();
QString progressText(int done, int total, qint64 millisecondsLeft);
QString stoppingText();
// The counts of each outcome after a send, and why the journal stopped it where it did.
QString sentText(const QList<batch::RowResult> &results, const QString &error);
QString closeWhileSendingText();

} // namespace veltaro::sheets
