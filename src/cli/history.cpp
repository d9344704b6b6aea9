/*
 * Prints the journal's batch history. showHistory opens the journal read-only and asks it for the
 * batches, either all of them or those of one file's resolved path. printBatch prints a line for
 * each batch and its row counts per state. For a named file, showHistory then lists that batch's
 * rows. Text taken from the journal passes through terminalText before it is printed.
 */
#include "cli/history.h"

#include "batch/journal.h"
#include "batch/words.h"
#include "cli/batchcommand.h"
#include "cli/terminaltext.h"
#include "core/endpoints.h"

#include <QFileInfo>

namespace veltaro::cli {

using namespace veltaro::batch;

namespace {

// A batch reads as a stock-take (盘点) when its service URL ends with the stock-take endpoint's
// path; any other URL reads as stock-in (入库).
QString kindText(const QString &url) {
    return url.endsWith(endpointPath(Endpoint::StockTake)) ? QStringLiteral("盘点")
                                                           : QStringLiteral("入库");
}

QString countsText(const QHash<RowState, int> &rows) {
    QHash<QString, int> byWord; // Sending and Unknown are both 未知
    // order keeps each word at its first position in the fixed state order below, so states with
    // the same journalStateText are summed into one part, placed where the first of them falls.
    QStringList order;
    for (const RowState state :
         {RowState::Acknowledged, RowState::Refused, RowState::Failed, RowState::Unknown,
          RowState::Sending, RowState::Waiting, RowState::Planned}) {
        const QString word = journalStateText(state);
        if (!order.contains(word))
            order.append(word);
        // rows.value gives 0 for a state with no rows, so every word appears in the line, with 0
        // where it has none.
        byWord[word] += rows.value(state);
    }
    QStringList parts;
    for (const QString &word : std::as_const(order))
        parts.append(QStringLiteral("%1 %2").arg(word).arg(byWord.value(word)));
    return parts.join(QStringLiteral("，"));
}

void printBatch(const BatchHistory &history, QTextStream &out) {
    out << QStringLiteral("%1 %2（%3）%4 开始，运行 %5 次")
               .arg(kindText(history.url),
                    terminalText(sourceText(history.batch.source, history.batch.title)),
                    terminalText(history.url), timeText(history.batch.createdAt))
               .arg(history.runs);
    // Each trailing clause is left out when the journal gives an empty time for it.
    if (!history.lastRunAt.isEmpty())
        out << QStringLiteral("，最后一次 %1").arg(timeText(history.lastRunAt));
    if (!history.closedAt.isEmpty())
        out << QStringLiteral("，%1 起由新的一批代替").arg(timeText(history.closedAt));
    out << Qt::endl << QStringLiteral("  ") << countsText(history.rows) << Qt::endl;
}

} // namespace

int showHistory(const QString &journalPath, const QString &file, QTextStream &out,
                QTextStream &err) {
    // A missing journal means nothing has run yet: it is reported and ends with the success code,
    // not as an error.
    if (!QFileInfo::exists(journalPath)) {
        out << QStringLiteral("日志里还没有任何批次") << Qt::endl;
        return kExitAllAcknowledged;
    }
    Journal journal;
    const QFileInfo info(file);
    // A file that exists is matched by its canonical path (links resolved). canonicalFilePath is
    // empty for a file that no longer exists, which then falls back to its absolute path. No file
    // argument gives an empty source.
    const QString source = file.isEmpty()                       ? QString()
                           : info.canonicalFilePath().isEmpty() ? info.absoluteFilePath()
                                                                : info.canonicalFilePath();
    QList<BatchHistory> batches;
    // Opening and querying fail alike: the journal's own message goes to err and the exit code is
    // kExitBadInvocation.
    if (!journal.openReadOnly(journalPath) || !journal.history(&batches, source)) {
        err << journal.errorString() << Qt::endl;
        return kExitBadInvocation;
    }
    if (batches.isEmpty()) {
        out << (file.isEmpty() ? QStringLiteral("日志里还没有任何批次")
                               : QStringLiteral("日志里没有 %1 的批次").arg(terminalText(source)))
            << Qt::endl;
        return kExitAllAcknowledged;
    }
    for (const BatchHistory &history : std::as_const(batches)) {
        printBatch(history, out);
        // Without a file only the batch lines print; rows are listed only for a named file.
        if (file.isEmpty())
            continue;
        QList<HistoryRow> rows;
        // A failure here stops the listing, and the batches already printed stay on out.
        if (!journal.historyRows(history.batch.id, &rows)) {
            err << journal.errorString() << Qt::endl;
            return kExitBadInvocation;
        }
        for (const HistoryRow &row : std::as_const(rows))
            out << QStringLiteral("  第 %1 行\t%2\t%3\t%4")
                       .arg(QString::number(row.line), terminalText(row.barcode),
                            journalStateText(row.state), timeText(row.updatedAt))
                << Qt::endl;
    }
    return kExitAllAcknowledged;
}

} // namespace veltaro::cli
