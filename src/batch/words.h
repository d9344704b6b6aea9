#pragma once

#include "batch/journal.h"
#include "batch/problem.h"
#include "batch/types.h"
#include "net/httpsclient.h"

#include <QString>

// Every Chinese word the batch engine gives the operator about rows and input, made here only, so
// that the command line and the sheets window say the same.
namespace veltaro::batch {

// 成功, 已确认, 被拒, 失败, 未知, 等待, 未发送 or 无效.
QString outcomeText(Outcome outcome);

// "登录失败：…" for a login that was not accepted.
QString loginFailureText(LoginOutcome outcome);

// Who tells the operator of a row: the command line or the sheets window, whose ways of sending a
// row again differ.
enum class Teller { CommandLine, Window };
// For a row that may have been booked: what to find out before sending it again, and how.
QString unknownAdviceText(Teller teller);
// A row left unknown by an earlier run, not sent again.
QString unknownBeforeText();
// Where rows came from, as the operator knows it: a file's path, or a sheet by its title (by its
// uid where the journal kept no title).
QString sourceText(const QString &source, const QString &title = {});
// A stock-in row acknowledged under another source, not sent.
QString acknowledgedElsewhereText(const QString &source, const QString &title);
// A stock-in row sent under another source with no known outcome, not sent.
QString unknownElsewhereText(const QString &source, const QString &title);
// How many stock-in rows of this run were acknowledged, or left unknown, under another source,
// and are not sent.
QString acknowledgedElsewhereSummary(const QString &source, const QString &title, int rows,
                                     int unknown, const QString &lastAt);
// A row's detail as the operator reads it: for an unknown row the engine's words are followed by
// what to do about it.
QString rowDetailText(Outcome outcome, const QString &detail, Teller teller);

// Why a file cannot be read or written, in the operator's words, found from the file system
// rather than the system's English error text.
QString fileErrorText(const QString &path, bool forWriting);

// A row's state as the journal keeps it, in the word a run showed for it: 已确认, 被拒, 失败, 未知,
// 未发送 or 等待.
QString journalStateText(RowState state);

// A time the journal keeps (UTC, ISO 8601) as the operator reads it: local, "2026-12-13 09:30".
QString timeText(const QString &journalTime);

// A run that finds every row acknowledged before sends nothing and says so.
QString completelyAcknowledgedText(const QString &lastAcknowledgedAt);

// A row's journey, as the rows' details say it
// The service's words were not a clear answer: what came instead.
QString redirectedText(int status);
QString replyNotUtf8Text(int status);
QString refusedWithoutReasonText();
// A status other than 2xx, with the service's message where it gave one.
QString httpStatusText(int status, const QString &message);
// A reply that decides nothing, shown by its beginning.
QString unclearReplyText(const QString &reply);
// Why nothing came back from an exchange that did not complete; empty for a complete one.
QString exchangeFailureText(ExchangeOutcome outcome);
QString invalidServiceUrlText(const QString &url);
// A stock-take row held back behind the earlier `line` of its barcode, not acknowledged.
QString waitingForLineText(int line);
// A stock-take row not sent, since the later `line` of its barcode was acknowledged.
QString laterCountAcknowledgedText(int line);
QString acknowledgedBeforeText();
// A row the run was stopped before.
QString interruptedText();
// The outcome the service gave, which the journal could not record.
QString unrecordedOutcomeText(Outcome outcome, const QString &journalError);

// The journal's failures, before the database's own words.
QString journalWriteFailedText();
QString journalReadFailedText();
// The disk would not take the journal's mark: the row was not sent.
QString journalSyncFailedText();

// What is wrong, e.g. "零售价小于 0".
QString problemMessage(const Problem &problem);
// With its line and whether it is only a warning: "第 4 行：[警告] 条码的校验位不对"; the message
// alone when it concerns no one line.
QString problemText(const Problem &problem);
// A row's problems in one text, each as problemMessage() says it.
QString problemMessages(const QList<Problem> &problems);

} // namespace veltaro::batch
