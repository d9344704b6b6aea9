/*
 * Merges stock-take sheets into one new sheet. mergeStockTakes reads each sheet and its lines from
 * the store, gathers every reason for refusal, and folds the accepted lines barcode by barcode
 * through addCount into one list, indexed by a hash from barcode to position. Only when no reason
 * was found is the store asked to write the merged sheet. Any failed read or write returns the
 * store's own error text instead.
 */
#include "sheets/sheetmerge.h"

#include "batch/quantitysum.h"
#include "batch/rowcheck.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"

#include <QHash>
#include <algorithm>

namespace veltaro::sheets {

namespace {

using Merged = Result<SheetInfo, QStringList>;

// The count of each barcode across the sheets, with the name of the first line that has one;
// counted when the latest of its parts was.
void addCount(QList<SheetLine> *merged, QHash<QString, qsizetype> *rows, const SheetLine &line,
              const QString &countedAt) {
    // rows maps a barcode to its index in merged, so each barcode gets one summed line, in
    // first-seen order.
    const auto found = rows->constFind(line.barcode);
    if (found == rows->cend()) {
        SheetLine first;
        first.barcode = line.barcode;
        first.name = line.name;
        first.lookup = line.lookup;
        // The first quantity goes through addQuantities as well, with zero, as every later one
        // does.
        first.quantity = batch::addQuantities(line.quantity, QStringLiteral("0"));
        first.countedAt = countedAt;
        rows->insert(line.barcode, merged->size());
        merged->append(first);
        return;
    }
    SheetLine &sum = (*merged)[*found];
    sum.quantity = batch::addQuantities(sum.quantity, line.quantity);
    // The times are compared as text, which for ISO timestamps of one form is time order, so the
    // latest is kept.
    sum.countedAt = std::max(sum.countedAt, countedAt);
    // The name and its look-up state are taken together from the first line that has a name.
    if (sum.name.isEmpty() && !line.name.isEmpty()) {
        sum.name = line.name;
        sum.lookup = line.lookup;
    }
}

} // namespace

Result<SheetInfo, QStringList> mergeStockTakes(SheetStore &store, const QList<qint64> &sheetIds,
                                               const QString &title) {
    // Fewer than two ids is refused before the store is touched.
    if (sheetIds.size() < 2)
        return Merged::failure({mergeTooFewText()});
    QStringList refused;
    QString shopId;
    QList<SheetLine> merged;
    QHash<QString, qsizetype> rows;
    for (const qint64 sheetId : sheetIds) {
        SheetInfo sheet;
        QList<SheetLine> lines;
        // A read failure ends the merge at once with the store's message, whatever reasons were
        // gathered so far.
        if (!store.sheet(sheetId, &sheet) || !store.lines(sheetId, &lines))
            return Merged::failure({store.errorString()});
        // The first sheet read sets the shop that every later sheet is compared with.
        if (shopId.isEmpty())
            shopId = sheet.shopId;
        // At most one sheet-level reason per sheet, checked in this order: kind, then shop, then
        // an earlier merge.
        if (sheet.kind != BatchKind::StockTake)
            refused.append(mergeNotStockTakeText(sheet));
        else if (sheet.shopId != shopId)
            refused.append(mergeOtherShopText(sheet, shopId));
        else if (sheet.mergedInto != 0)
            refused.append(mergeAlreadyMergedText(sheet));
        // A line with no count time of its own takes its sheet's creation time.
        const QString created = sheet.created.toString(Qt::ISODateWithMs);
        for (qsizetype row = 0; row < lines.size(); ++row) {
            const SheetLine &line = lines.at(row);
            // An acknowledged line, or one whose outcome is Unknown, is listed with its 1-based
            // row. Other lines are summed even from refused sheets, because any refusal stops the
            // merge before anything is written.
            if (line.isAcknowledged() || line.outcome == batch::Outcome::Unknown)
                refused.append(mergeSentLineText(sheet, int(row) + 1, line));
            else
                addCount(&merged, &rows, line, line.countedAt.isEmpty() ? created : line.countedAt);
        }
    }
    for (const SheetLine &sum : std::as_const(merged)) {
        // Each sum is checked against the quantity rules, so a total that grew too long for the
        // field is refused rather than written.
        const batch::CheckedRow checked = batch::checkCell(batch::Column::Quantity, sum.quantity);
        if (!checked.isValid(false))
            refused.append(mergeSumTooLongText(sum.barcode, sum.quantity));
    }
    // All reasons are returned together, so the operator sees each one.
    if (!refused.isEmpty())
        return Merged::failure(refused);
    SheetInfo sheet;
    // The store gets the ids, the shop, the title and the sums; sheet receives the new sheet it
    // wrote.
    if (!store.mergeSheets(sheetIds, shopId, title, merged, &sheet))
        return Merged::failure({store.errorString()});
    return sheet;
}

} // namespace veltaro::sheets
