#include "batch/batchidentity.h"

#include <QHash>
#include <algorithm>

namespace veltaro::batch {

namespace {

Problem contentChanged(const BatchRecord &batch, BatchKind batchKind) {
    return Problem(Problem::Kind::ContentChanged, 0, std::nullopt, batch.source,
                   {batch.createdAt, QString::number(batch.acknowledged), batch.lastAcknowledgedAt,
                    batchKind == BatchKind::StockIn ? QStringLiteral("in") : QStringLiteral("take"),
                    QString::number(batch.unknown)});
}

// Acknowledged stock-in rows whose line now holds other goods: sent with --continue, they are
// booked again. A sheet's line is found by its id, a file's by its line number and barcode.
Result<QList<Problem>> editedRows(Journal &journal, qint64 batchId,
                                  const QList<PreparedRow> &rows) {
    QList<JournalRow> acknowledged;
    if (!journal.acknowledgedRows(batchId, &acknowledged))
        return Result<QList<Problem>>::failure(journal.errorString());
    QHash<int, const PreparedRow *> byLine;
    QHash<qint64, const PreparedRow *> byId;
    for (const PreparedRow &row : rows) {
        byLine.insert(row.line, &row);
        if (row.lineId != 0)
            byId.insert(row.lineId, &row);
    }
    QList<Problem> edited;
    for (const JournalRow &before : std::as_const(acknowledged)) {
        const PreparedRow *now =
            before.lineId != 0 ? byId.value(before.lineId) : byLine.value(before.line);
        const bool sameGoods = before.lineId != 0 || (now && now->barcode == before.barcode);
        if (now && sameGoods && rowKey(now->body, 0).digest != before.bodyDigest)
            edited.append(Problem(Problem::Kind::EditedAfterAcknowledged, now->line,
                                  Column::Barcode, now->barcode, {}, Problem::Severity::Warning));
    }
    return edited;
}

// Which batch, and where the source's own content stops the run.
Result<IdentityCheck> decideSource(Journal &journal, const BatchIdentity &identity,
                                   BatchChoice choice, const QList<PreparedRow> &rows) {
    IdentityCheck check;
    std::optional<BatchRecord> open;
    if (!journal.openBatch(identity, &open))
        return Result<IdentityCheck>::failure(journal.errorString());
    if (choice == BatchChoice::NewBatch) {
        check.newDelivery = true;
        // A sheet is one delivery however often it is sent: its own lines never go twice.
        if (identity.sheet && open)
            check.batchId = open->id;
        return check;
    }
    if (!open)
        return check;
    check.batchId = open->id;
    // A batch of the first journal's version knew no content: it goes on as it did.
    const bool sameContent =
        open->contentHash.isEmpty() || open->contentHash == identity.contentHash;
    if ((sameContent && !identity.sheet) || open->acknowledged + open->unknown == 0)
        return check;

    // Other content where rows were acknowledged or may have been: an edited file or sheet, or
    // next week's delivery under last week's file name. A sheet is always the same delivery.
    if (identity.kind == BatchKind::StockIn) {
        Result<QList<Problem>> edited = editedRows(journal, open->id, rows);
        if (!edited)
            return Result<IdentityCheck>::failure(edited.error());
        check.editedRows = *edited;
    }
    check.contentChanged = !identity.sheet;
    if (choice == BatchChoice::Ask && check.contentChanged)
        check.stop = contentChanged(*open, identity.kind);
    return check;
}

// The stop for stock-in rows acknowledged, or unknown, under other sources: the latest source,
// when, how many, how many of them unknown, and whether --continue was given for another question.
Problem bookedElsewhereStop(const QList<ElsewhereMatch> &matches, bool continued) {
    const ElsewhereMatch *latest = &matches.first();
    int rows = 0;
    QList<int> unknown;
    for (const ElsewhereMatch &match : matches) {
        rows += match.rows;
        unknown += match.unknownLines;
        if (match.lastAcknowledgedAt > latest->lastAcknowledgedAt)
            latest = &match;
    }
    std::sort(unknown.begin(), unknown.end());
    QStringList unknownLines;
    for (const int line : std::as_const(unknown))
        unknownLines.append(QString::number(line));
    return Problem(Problem::Kind::BookedElsewhere, 0, std::nullopt, latest->source,
                   {latest->lastAcknowledgedAt, QString::number(rows),
                    QString::number(matches.size()), QString::number(unknown.size()),
                    continued ? QStringLiteral("continued") : QString(), latest->title,
                    unknownLines.join(QStringLiteral("、"))});
}

} // namespace

Result<IdentityCheck> decideBatch(Journal &journal, const BatchIdentity &identity,
                                  BatchChoice choice, const QList<PreparedRow> &rows,
                                  PlanOptions options) {
    Result<IdentityCheck> check = decideSource(journal, identity, choice, rows);
    if (!check || check->stop)
        return check;
    if (!journal.readBatch(identity, check->batchId))
        return Result<IdentityCheck>::failure(journal.errorString());
    options.matchElsewhere = choice != BatchChoice::NewBatch;
    Result<SendPlan> plan = planRows(journal, identity.kind, rows, options);
    if (!plan)
        return Result<IdentityCheck>::failure(plan.error());
    IdentityCheck &decided = *check;
    decided.plan = std::move(*plan);
    // One question at a time: a --continue given for other content at the source was no answer
    // about rows booked under another source, which the operator had not been told of.
    const bool continued = choice == BatchChoice::Continue && decided.contentChanged;
    if (!decided.plan.elsewhere.isEmpty() && !options.linkSources &&
        (choice == BatchChoice::Ask || continued))
        decided.stop = bookedElsewhereStop(decided.plan.elsewhere, continued);
    else if (!decided.plan.olderCounts.isEmpty())
        decided.stop = Problem(Problem::Kind::OlderCounts, 0, std::nullopt, {},
                               {QString::number(decided.plan.olderCounts.size())});
    return check;
}

bool applyBatch(Journal &journal, const BatchIdentity &identity, const IdentityCheck &check) {
    if (check.stop)
        return true;
    const bool selected = check.batchId ? journal.readBatch(identity, check.batchId) &&
                                              (!check.newDelivery || journal.markNewDelivery())
                                        : journal.startBatch(identity, check.newDelivery);
    if (!selected)
        return false;
    QList<qint64> linked;
    for (const ElsewhereMatch &match : check.plan.elsewhere)
        linked.append(match.batchId);
    if (!linked.isEmpty() && !journal.linkWith(linked))
        return false;
    return std::all_of(check.plan.legacy.cbegin(), check.plan.legacy.cend(),
                       [&journal](const RowRecord &row) { return journal.rekey(row); });
}

} // namespace veltaro::batch
