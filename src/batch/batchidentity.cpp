#include "batch/batchidentity.h"

#include <QHash>

namespace veltaro::batch {

namespace {

Problem stopFor(Problem::Kind kind, const BatchRecord &batch, BatchKind batchKind) {
    return Problem(
        kind, 0, std::nullopt, batch.source,
        {batch.createdAt, QString::number(batch.acknowledged), batch.lastAcknowledgedAt,
         batchKind == BatchKind::StockIn ? QStringLiteral("in") : QStringLiteral("take")});
}

// Acknowledged stock-in rows whose line now holds other goods of the same barcode: sent with
// --continue, they are booked again.
Result<QList<Problem>> editedRows(Journal &journal, qint64 batchId,
                                  const QList<PreparedRow> &rows) {
    QList<JournalRow> acknowledged;
    if (!journal.acknowledgedRows(batchId, &acknowledged))
        return Result<QList<Problem>>::failure(journal.errorString());
    QHash<int, const PreparedRow *> byLine;
    for (const PreparedRow &row : rows)
        byLine.insert(row.line, &row);
    QList<Problem> edited;
    for (const JournalRow &before : std::as_const(acknowledged)) {
        const PreparedRow *now = byLine.value(before.line);
        if (now && now->barcode == before.barcode &&
            rowKey(now->body, 0).digest != before.key.digest)
            edited.append(Problem(Problem::Kind::EditedAfterAcknowledged, before.line,
                                  Column::Barcode, before.barcode, {}, Problem::Severity::Warning));
    }
    return edited;
}

} // namespace

Result<IdentityCheck> decideBatch(Journal &journal, const BatchIdentity &identity, BatchKind kind,
                                  BatchChoice choice, const QList<PreparedRow> &rows) {
    const auto failed = [&journal] {
        return Result<IdentityCheck>::failure(journal.errorString());
    };
    IdentityCheck check;
    if (choice == BatchChoice::NewBatch)
        return check;
    std::optional<BatchRecord> open;
    if (!journal.openBatch(identity, &open))
        return failed();
    if (!open) {
        QList<BatchRecord> copies;
        if (!journal.copiesOf(identity, &copies))
            return failed();
        if (copies.isEmpty())
            return check;
        if (choice == BatchChoice::Ask)
            check.stop = stopFor(Problem::Kind::SentFromElsewhere, copies.last(), kind);
        // The file moved (a USB stick mounted elsewhere): its batch follows it.
        check.batchId = copies.last().id;
        return check;
    }
    check.batchId = open->id;
    // A batch of the first journal's version knew no content: it goes on as it did.
    const bool sameContent =
        open->contentHash.isEmpty() || open->contentHash == identity.contentHash;
    if (sameContent || open->acknowledged == 0)
        return check;

    // Other content where rows were acknowledged: an edited file, or next week's delivery.
    if (kind == BatchKind::StockIn) {
        Result<QList<Problem>> edited = editedRows(journal, open->id, rows);
        if (!edited)
            return Result<IdentityCheck>::failure(edited.error());
        check.editedRows = *edited;
    }
    if (choice == BatchChoice::Ask)
        check.stop = stopFor(Problem::Kind::ContentChanged, *open, kind);
    return check;
}

bool applyBatch(Journal &journal, const BatchIdentity &identity, const IdentityCheck &check) {
    if (check.stop)
        return true;
    return check.batchId ? journal.continueBatch(*check.batchId, identity)
                         : journal.startBatch(identity);
}

} // namespace veltaro::batch
