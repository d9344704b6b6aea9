#pragma once

#include "sheets/scaninput.h"

#include <QStyledItemDelegate>

namespace veltaro::sheets {
class SheetModel;
}

namespace veltaro::sheetsui {

// Edits a sheet's cells in place, each within its field's limit, and marks a line whose barcode
// is in doubt with a colour, a sign and the reason (never colour alone). Prices show with two
// decimals, as the stock window shows them; the state with its reason and cure. Every cell's
// editor watches for a scanner's burst: such keys are a barcode, handed on by scanTyped(), never
// what the cell holds.
class LineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LineDelegate(sheets::SheetModel *model, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // The text a cell shows.
    QString shownText(const QModelIndex &index) const;

Q_SIGNALS:
    // Keys a scanner typed into a cell's editor, the burst's start included.
    void scanTyped(const QString &keys);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    bool isQuantityColumn(int column) const;

    sheets::SheetModel *m_model;
    // One editor is open at a time.
    mutable sheets::ScanDetector m_detector;
    mutable QWidget *m_editor = nullptr;
};

} // namespace veltaro::sheetsui
