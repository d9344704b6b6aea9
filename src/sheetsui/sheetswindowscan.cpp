// Scanning into the open sheet, the barcode search's answers, finding and deleting lines.
#include "sheetsui/sheetswindow.h"

#include "batch/words.h"
#include "sheets/scaninput.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetwords.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>

namespace veltaro::sheetsui {

using sheets::SheetModel;

void SheetsWindow::tell(const QString &text, bool sound) {
    statusBar()->showMessage(text);
    if (sound)
        QApplication::beep();
}

void SheetsWindow::scanEntered() {
    const Result<sheets::Scan, batch::Problem> scan = sheets::parseScan(m_barcodeEdit->text());
    if (!scan) {
        // Left in the field, selected, so that the next scan replaces it.
        tell(batch::problemMessage(scan.error()), true);
        m_barcodeEdit->selectAll();
        return;
    }
    const QString perScan = m_caseQuantityEdit->text().trimmed();
    const QString quantity = !scan->quantity.isEmpty() ? scan->quantity
                             : perScan.isEmpty()       ? QStringLiteral("1")
                                                       : perScan;
    const int row = m_lines->scan(scan->barcode, quantity);
    if (row < 0) {
        m_barcodeEdit->selectAll();
        return;
    }
    m_barcodeEdit->clear();
    selectRow(row);
    const QModelIndex line = m_lines->index(row, 0);
    const auto mark = SheetModel::LineMark(line.data(SheetModel::LineMarkRole).toInt());
    if (mark == SheetModel::LineMark::WrongCheckDigit)
        tell(line.data(SheetModel::LineMarkTextRole).toString(), true);
    else
        statusBar()->clearMessage();
}

void SheetsWindow::scanTypedInCell(const QString &keys) {
    m_barcodeEdit->setText(keys);
    m_barcodeEdit->setFocus();
    m_barcodeEdit->end(false);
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
    if (rows.isEmpty() || m_send != nullptr)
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
