#include "sheetsui/linedelegate.h"

#include "batch/rowcheck.h"
#include "core/fieldrules.h"
#include "core/pricenumber.h"
#include "sheets/sheetmodel.h"
#include "sheetsui/linestatetext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>

namespace veltaro::sheetsui {

using sheets::SheetModel;

namespace {

int limitOf(batch::Column field) {
    switch (field) {
    case batch::Column::Barcode:
        return kBarcodeLimit;
    case batch::Column::Name:
        return kNameLimit;
    case batch::Column::GoodsNo:
        return kGoodsNoLimit;
    case batch::Column::Size:
        return kSizeLimit;
    case batch::Column::Quantity:
        return kQuantityLimit;
    default:
        // Prices: the model reads them by the price fields' rules and refuses what they refuse.
        return 32;
    }
}

// Light enough that the text stays readable in either palette; the sign and the reason say the
// same for those who cannot tell the colours apart.
QColor tintOf(SheetModel::LineMark mark) {
    switch (mark) {
    case SheetModel::LineMark::WrongCheckDigit:
        return {255, 214, 153};
    case SheetModel::LineMark::UnknownBarcode:
        return {255, 179, 179};
    case SheetModel::LineMark::LookupFailed:
        return {255, 240, 160};
    case SheetModel::LineMark::None:
        break;
    }
    return {};
}

bool isPrice(batch::Column field) {
    return field == batch::Column::CostPrice || field == batch::Column::Price ||
           field == batch::Column::MemberPrice;
}

// 12.5 as 12.50 and 1234 as 1,234.00; a price the rules refuse as written, for the operator to
// see what is wrong with it.
QString priceShown(const QString &text) {
    if (text.trimmed().isEmpty())
        return text;
    const QLocale locale;
    const batch::CheckedRow checked = batch::checkCell(batch::Column::CostPrice, text, locale);
    return checked.isValid(true) ? priceDisplayText(checked.goods.costPrice, locale) : text;
}

} // namespace

LineDelegate::LineDelegate(SheetModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model) {}

bool LineDelegate::isQuantityColumn(int column) const {
    return m_model->columnField(column) == batch::Column::Quantity;
}

QWidget *LineDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const {
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *edit = qobject_cast<QLineEdit *>(editor);
    const std::optional<batch::Column> field = m_model->columnField(index.column());
    if (edit == nullptr || !field)
        return editor;
    edit->setMaxLength(limitOf(*field));
    edit->setAccessibleName(m_model->headerData(index.column(), Qt::Horizontal).toString());
    // A quantity has no 8 digits; a barcode or a name typed by hand may.
    m_detector = sheets::ScanDetector(isQuantityColumn(index.column()));
    m_editor = edit;
    edit->installEventFilter(const_cast<LineDelegate *>(this));
    connect(edit, &QObject::destroyed, this, [this, edit] {
        if (m_editor == edit)
            m_editor = nullptr;
    });
    return editor;
}

// The view puts the cell's value into an open editor when the line changes under it (a send's
// outcome, a look-up): what a person typed before is gone from the editor, so a burst that
// follows must not give it back.
void LineDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    QStyledItemDelegate::setEditorData(editor, index);
    if (editor == m_editor)
        m_detector.reset();
}

QString LineDelegate::shownText(const QModelIndex &index) const {
    const std::optional<batch::Column> field = m_model->columnField(index.column());
    if (!field)
        return lineStateText(m_model->line(index.row()),
                             index.data(SheetModel::LineMarkTextRole).toString());
    const QString text = index.data().toString();
    return isPrice(*field) ? priceShown(text) : text;
}

void LineDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = shownText(index);
    const auto mark = SheetModel::LineMark(index.data(SheetModel::LineMarkRole).toInt());
    if (mark == SheetModel::LineMark::None)
        return;
    option->backgroundBrush = tintOf(mark);
    option->palette.setColor(QPalette::Text, Qt::black);
    if (index.column() == 0) {
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    }
}

bool LineDelegate::eventFilter(QObject *object, QEvent *event) {
    if (object != m_editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat() || key->text().size() != 1 || !key->text().at(0).isPrint())
        return QStyledItemDelegate::eventFilter(object, event);
    if (!m_detector.feed(key->text().at(0), qint64(key->timestamp())))
        return QStyledItemDelegate::eventFilter(object, event);

    // A scan: the cell keeps what a person typed before it, the barcode field gets the rest.
    auto *edit = static_cast<QLineEdit *>(m_editor);
    const QString typed = m_detector.typedBefore();
    const QString scanned = m_detector.scanned();
    m_editor = nullptr;
    edit->removeEventFilter(this);
    edit->setText(typed);
    if (typed.isEmpty()) {
        Q_EMIT closeEditor(edit, QAbstractItemDelegate::RevertModelCache);
    } else {
        Q_EMIT commitData(edit);
        Q_EMIT closeEditor(edit, QAbstractItemDelegate::NoHint);
    }
    Q_EMIT scanTyped(scanned);
    return true;
}

} // namespace veltaro::sheetsui
