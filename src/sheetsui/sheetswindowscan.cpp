// Scanning into the open sheet, the barcode search's answers, finding and deleting lines.
#include "sheetsui/sheetswindow.h"

#include "batch/words.h"
#include "sheets/scaninput.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"
#include "sheetsui/sendbar.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace veltaro::sheetsui {

using sheets::SheetModel;

void SheetsWindow::tell(const QString &text, bool sound) {
    statusBar()->showMessage(text);
    if (sound)
        ring(Sound::Look);
}

// Parses the field's text, settles the quantity, then either queues the scan behind scans already
// kept aside for this sheet or books it through the model; a booking refused while another program
// holds the store's lock is kept aside instead of lost.
void SheetsWindow::scanEntered() {
    const Result<sheets::Scan, batch::Problem> scan = sheets::parseScan(m_barcodeEdit->text());
    if (!scan) {
        // Left in the field, selected, so that the next scan replaces it.
        tell(batch::problemMessage(scan.error()), true);
        m_barcodeEdit->selectAll();
        return;
    }
    const QString perScan = m_caseQuantityEdit->text().trimmed();
    // Checked only when the scan carries no quantity of its own and the per-scan field is not
    // empty: a "0" or "1000" there fails the 1-to-999 validator and stops the scan.
    if (scan->quantity.isEmpty() && !perScan.isEmpty() &&
        !m_caseQuantityEdit->hasAcceptableInput()) {
        tell(sheets::caseQuantityText(), true);
        m_barcodeEdit->selectAll();
        return;
    }
    // The scan's own quantity wins, then the per-scan field, then 1: "12*条码" books 12 whatever the
    // field holds; a bare barcode with the field at "6" books 6.
    const QString quantity = !scan->quantity.isEmpty() ? scan->quantity
                             : perScan.isEmpty()       ? QStringLiteral("1")
                                                       : perScan;
    const sheets::PendingScans::Scan entered{m_lines->sheet().id, scan->barcode, quantity,
                                             sheets::countTime()};
    // Behind scans kept aside for this sheet, in the order they came.
    const QList<sheets::PendingScans::Scan> kept = m_pending.scans();
    // A scan booked now would land before older scans still waiting for the same sheet, so it
    // joins their queue to keep the order they came in.
    if (std::any_of(kept.cbegin(), kept.cend(),
                    [&entered](const auto &k) { return k.sheetId == entered.sheetId; })) {
        keepPending(entered);
        return;
    }
    const std::optional<int> row = m_lines->scan(scan->barcode, quantity);
    if (!row) {
        // The text stays selected when the model refused for another reason, or when it could not
        // be kept aside; keepPending() clears the field itself on success.
        if (!m_store->isBusy() || !keepPending(entered))
            m_barcodeEdit->selectAll();
        return;
    }
    m_barcodeEdit->clear();
    selectRow(*row);
    const QModelIndex line = m_lines->index(*row, 0);
    const auto mark = SheetModel::LineMark(line.data(SheetModel::LineMarkRole).toInt());
    const QHash<QString, sheets::OtherCount> other =
        m_lines->otherCounts(m_lines->line(*row).barcode);
    // A wrong check digit is told with a sound; counts of the barcode on other sheets are only
    // shown; otherwise the last message goes.
    if (mark == SheetModel::LineMark::WrongCheckDigit)
        tell(line.data(SheetModel::LineMarkTextRole).toString(), true);
    else if (!other.isEmpty())
        tell(sheets::otherSheetText(*other.cbegin()));
    else
        statusBar()->clearMessage();
}

void SheetsWindow::backToScanning() {
    activateWindow();
    m_barcodeEdit->setFocus();
}

void SheetsWindow::scanTypedInCell(const QString &keys) {
    m_barcodeEdit->setText(keys);
    m_barcodeEdit->setFocus();
    // Cursor at the end without selection, so further keys of the same scan append.
    m_barcodeEdit->end(false);
}

// Returns false only when the pending file could not be written; on success the retry timer is
// started.
bool SheetsWindow::keepPending(const sheets::PendingScans::Scan &scan) {
    if (const Result<> kept = m_pending.append(scan); !kept) {
        tell(kept.error(), true);
        m_barcodeEdit->selectAll();
        return false;
    }
    m_barcodeEdit->clear();
    tell(sheets::storeBusyText(int(m_pending.scans().size())), true);
    m_replayTimer->start();
    return true;
}

void SheetsWindow::replayPendingScans() {
    const QList<sheets::PendingScans::Scan> kept = m_pending.scans();
    if (kept.isEmpty())
        return;
    QList<sheets::PendingScans::Scan> left;
    bool busy = false;
    int put = 0;
    for (const sheets::PendingScans::Scan &scan : kept) {
        // Another sheet's wait until it is open; after a refusal for the lock, the rest wait.
        if (busy || scan.sheetId != m_lines->sheet().id) {
            left.append(scan);
        } else if (m_lines->scan(scan.barcode, scan.quantity, scan.countedAt)) {
            ++put;
        } else if (m_store->isBusy()) {
            busy = true;
            left.append(scan);
        }
        // Any other refusal the model has told (scanRefused): that scan cannot be put at all.
    }
    // Rewrites the file with only the scans left: those booked, and those refused for a reason
    // other than the lock, are dropped.
    if (const Result<> rest = m_pending.keepOnly(left); !rest)
        tell(rest.error(), true);
    // The timer is restarted only on a lock refusal; scans left for other sheets do not keep it
    // running.
    if (busy)
        m_replayTimer->start();
    else if (put > 0)
        tell(sheets::pendingScansPutText(put));
}

void SheetsWindow::lookupAnswered(const QString &barcode, sheets::Lookup lookup,
                                  const std::optional<BarcodeSearchResult> &result, int failures) {
    m_lines->applyLookup(barcode, lookup, result, failures);
    // A failure is told once; its retries show in the line's state.
    if (lookup == sheets::Lookup::Unknown || (lookup == sheets::Lookup::Failed && failures == 1))
        tell(sheets::lookupText(barcode, lookup), lookup == sheets::Lookup::Unknown);
}

void SheetsWindow::selectRow(int row) {
    const QModelIndex index = m_lines->index(row, 0);
    m_linesView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    m_linesView->scrollTo(index);
}

void SheetsWindow::findBarcode() {
    const int current = m_linesView->currentIndex().row();
    // The search starts after the current line, or at the first line when none is current (row
    // -1).
    const int row = m_lines->findBarcode(m_findEdit->text(), current + 1);
    if (row < 0) {
        tell(sheets::notFoundText(m_findEdit->text()), true);
        return;
    }
    selectRow(row);
}

void SheetsWindow::deleteLines() {
    QList<int> rows;
    for (const QModelIndex &index : m_linesView->selectionModel()->selectedRows())
        rows.append(index.row());
    // Nothing is deleted while the send bar is busy.
    if (rows.isEmpty() || m_sendBar->isBusy())
        return;
    if (!m_lines->removeLines(rows))
        tell(sheets::nothingDeletedText(), true);
}

void SheetsWindow::showTotals() {
    const SheetModel::Totals totals = m_lines->totals();
    m_totals->setText(
        sheets::totalsText(m_lines->sheet().kind, totals.lines, totals.pieces, totals.cost));
}

} // namespace veltaro::sheetsui
