#pragma once

#include "batch/problem.h"
#include "batch/types.h"
#include "sheets/flaggedlines.h"
#include "sheets/sheet.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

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
// Stock-in lines acknowledged, or left unknown (`unknown` of them), under another source, named
// as the operator knows it: the question and its three answers.
QString bookedElsewhereQuestion(const QString &source, int lines, int unknown,
                                const QString &lastAt);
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
// "入库单 2026-12-14 第3张": the day and a running number that none of `taken` has, so that
// sheets made in the same minute are told apart, and no colon, which a file name on a USB stick
// formatted for Windows cannot hold.
QString defaultSheetTitle(BatchKind kind, const QDate &created, const QSet<QString> &taken);
// A sheet's title as a file's name: the characters no Windows drive takes become "-".
QString fileNameOf(const QString &title);
// Above the open sheet's lines: kind, title, shop, state.
QString sheetHeading(const SheetInfo &sheet);
QString confirmDeleteText(const SheetInfo &sheet);
// The disk refused to keep what was entered: a power cut would lose it.
QString syncFailedText(const QString &reason);

// Lines asked about before a send: each with its line, what is wrong and the cure; above them,
// how many; and, to send them as they are, what each of them will book.
QString flaggedLineText(BatchKind kind, const FlaggedLine &flagged);
QString flaggedSummaryText(int count);
QString confirmFlaggedText(int lines);
QStringList bookedAsText(BatchKind kind, const QList<SheetLine> &lines,
                         const QList<FlaggedLine> &flagged);
// A barcode's count in another stock-take sheet: at the scan and before a send.
QString otherSheetText(const OtherCount &other);

// Merging stock-take sheets: what it does, why a sheet cannot be merged, what was done, and
// that a merged sheet is history.
QString mergeExplainedText();
QString mergedSheetTitle(const QDate &created, const QSet<QString> &taken);
QString mergeTooFewText();
QString mergeNotStockTakeText(const SheetInfo &sheet);
QString mergeOtherShopText(const SheetInfo &sheet, const QString &shopId);
QString mergeAlreadyMergedText(const SheetInfo &sheet);
QString mergeSentLineText(const SheetInfo &sheet, int line, const SheetLine &sent);
QString mergeSumTooLongText(const QString &barcode, const QString &sum);
QString mergePendingScansText();
QString mergedText(int sheets, int lines);
QString mergedSheetText();

// The sheet model's own: a column's heading (the state column's for nullopt), its undo
// commands' names, and why it refused a scan, a change or a look-up's mark.
QString columnHeading(BatchKind kind, std::optional<batch::Column> field);
QString editLineCommandText(int line, const QString &heading);
QString scanCommandText(const QString &barcode);
QString importCommandText(int lines);
QString deleteCommandText(qsizetype lines);
QString noSheetOpenText();
QString noSuchLineText();
QString unknownBarcodeText(BatchKind kind);

// Scanning and reviewing
QString lookupText(const QString &barcode, Lookup lookup);
// A line's state while its search is tried again; `failures` 0 when not known in this run.
QString lookupFailedText(int failures);
QString notFoundText(const QString &text);
QString nothingDeletedText();
// After an import: how many lines came in, how many problems were listed.
// The rows with an error were left out, those with a warning came in (problems: both kinds).
QString importedText(int added, const QList<batch::Problem> &problems);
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
// How a send ended, by its worst line: what the bar's colour and sign show.
enum class SendVerdict { AllBooked, NotAllSent, NotBooked, Unknown };
SendVerdict sendVerdict(const QList<batch::RowResult> &results, const QString &error);
// The sign and what to do, for the verdict: never colour alone.
QString verdictSign(SendVerdict verdict);
QString verdictAdvice(SendVerdict verdict);
QString closeWhileSendingText();
// No sheet is open: what to do first.
QString firstStepText();
// A sheet of another shop than the one logged in: log in as the sheet's shop?
QString logInAgainText(const QString &refused);
// The window waits for the lines in flight before it closes.
QString closingWhenSentText();
QString closeWaitedTooLongText();
// A person's key on a line of the table, which edits no cell there.
QString editKeysText();
// Another program holds the store's write lock; `kept` scans wait aside to be written.
QString storeBusyText(int kept);
// Scans kept aside are now in the sheet.
QString pendingScansPutText(int put);
// 每次数量 holds no number from 1 to 999.
QString caseQuantityText();

} // namespace veltaro::sheets
