// 合并盘点单: the counts of the open stock-take sheet and others of its shop added into one.
#include "sheetsui/sheetlist.h"

#include "sheets/pendingscans.h"
#include "sheets/sheetlistmodel.h"
#include "sheets/sheetmerge.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"
#include "sheetsui/mergesheetsdialog.h"
#include "sheetsui/sendbar.h"

#include <QMessageBox>
#include <algorithm>

namespace veltaro::sheetsui {

void SheetList::mergeSheets() {
    const sheets::SheetInfo open = m_lines->sheet();
    if (open.kind != batch::BatchKind::StockTake || m_lines->isReadOnly() || m_sendBar->isBusy())
        return;
    QList<sheets::SheetInfo> candidates;
    for (int row = 0; row < m_sheets->rowCount(); ++row) {
        const sheets::SheetInfo &sheet = m_sheets->sheet(row);
        if (sheet.kind == batch::BatchKind::StockTake && sheet.shopId == open.shopId &&
            sheet.mergedInto == 0)
            candidates.append(sheet);
    }
    MergeSheetsDialog dialog(candidates, open.id, this);
    const bool chosen = dialog.exec() == QDialog::Accepted;
    Q_EMIT scanningWanted();
    if (!chosen)
        return;
    const QList<qint64> ids = dialog.chosen();
    // Scans kept aside for a sheet go into it once it is open, which a merged sheet never is
    // again for them: they would be lost. The window keeps them in the file beside the store.
    const QList<sheets::PendingScans::Scan> kept = sheets::PendingScans(m_store->path()).scans();
    if (std::any_of(kept.cbegin(), kept.cend(),
                    [&ids](const auto &scan) { return ids.contains(scan.sheetId); })) {
        QMessageBox::warning(this, QStringLiteral("不能合并"), sheets::mergePendingScansText());
        Q_EMIT scanningWanted();
        return;
    }
    const Result<sheets::SheetInfo, QStringList> merged = sheets::mergeStockTakes(
        *m_store, ids, sheets::mergedSheetTitle(QDate::currentDate(), sheetTitles()));
    if (!merged) {
        QMessageBox::warning(this, QStringLiteral("不能合并"), merged.error().join(u'\n'));
        Q_EMIT scanningWanted();
        return;
    }
    reload(merged->id);
    Q_EMIT openWanted(merged->id);
    Q_EMIT told(sheets::mergedText(int(ids.size()), merged->lines), false);
}

} // namespace veltaro::sheetsui
