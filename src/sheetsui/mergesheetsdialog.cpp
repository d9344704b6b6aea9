/*
 * Lists the given sheets as checkable rows, with the open sheet ticked, and reports the ids of the
 * ticked ones through chosen(). Rows are added in the order of the list passed in, and chosen()
 * relies on row i matching entry i of m_sheets. A ScannerKeys filter watches the list and both
 * buttons, and the focus starts on 取消.
 */
#include "sheetsui/mergesheetsdialog.h"

#include "sheets/sheetwords.h"
#include "sheetsui/scannerkeys.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltaro::sheetsui {

MergeSheetsDialog::MergeSheetsDialog(const QList<sheets::SheetInfo> &sheets, qint64 openSheetId,
                                     QWidget *parent)
    : QDialog(parent)
    , m_sheets(sheets)
    , m_list(new QListWidget(this)) {
    setObjectName(QStringLiteral("mergeSheetsDialog"));
    setWindowTitle(QStringLiteral("合并盘点单"));
    auto *text = new QLabel(sheets::mergeExplainedText(), this);
    text->setWordWrap(true);
    m_list->setObjectName(QStringLiteral("mergeSheetList"));
    m_list->setAccessibleName(windowTitle());
    for (const sheets::SheetInfo &sheet : sheets) {
        // A sheet titled A with 12 lines shows as "A（12 行，" followed by its state text and "）".
        auto *item = new QListWidgetItem(QStringLiteral("%1（%2 行，%3）")
                                             .arg(sheet.title)
                                             .arg(sheet.lines)
                                             .arg(sheets::sheetStateText(sheet.state())),
                                         m_list);
        // Enabled and checkable but not selectable, so the tick is the only state a row carries.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Only the sheet whose id equals openSheetId starts ticked. An id matching no sheet leaves
        // every row unticked.
        item->setCheckState(sheet.id == openSheetId ? Qt::Checked : Qt::Unchecked);
    }
    auto *buttons = new QDialogButtonBox(this);
    auto *merge = buttons->addButton(QStringLiteral("合并"), QDialogButtonBox::AcceptRole);
    merge->setObjectName(QStringLiteral("mergeButton"));
    auto *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelMergeButton"));
    // With 取消 as the default, an Enter that reaches the button box rejects rather than merges.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    auto *keys = new ScannerKeys(this);
    // Each control that can hold the focus is watched, because its keys reach it before the
    // dialog's filter.
    for (QWidget *control : std::initializer_list<QWidget *>{m_list, merge, cancel})
        keys->watch(control);
    cancel->setFocus();
}

QList<qint64> MergeSheetsDialog::chosen() const {
    QList<qint64> ids;
    for (int row = 0; row < m_list->count(); ++row) {
        // Row indices and m_sheets indices agree because the list is filled once, in order, and
        // never sorted or filtered.
        if (m_list->item(row)->checkState() == Qt::Checked)
            ids.append(m_sheets.at(row).id);
    }
    return ids;
}

} // namespace veltaro::sheetsui
