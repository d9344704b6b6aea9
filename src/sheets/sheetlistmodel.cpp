/*
 * Presents the store's sheet list as a flat table for a view. reload() copies the store's list
 * into m_sheets inside a model reset, and data() formats each row's fields column by column on
 * demand. Times are shown in local time in one fixed pattern, counts through the model's locale,
 * and kind and state through the shared wording functions.
 */
#include "sheets/sheetlistmodel.h"

#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"

namespace veltaro::sheets {

namespace {

// One form of a time, whatever the system's language: "14 Dec 2026" means nothing to the
// operator.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

} // namespace

// Only the store pointer is kept; nothing is listed until reload() is called.
SheetListModel::SheetListModel(SheetStore *store, const QLocale &locale, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
    , m_locale(locale) {}

bool SheetListModel::reload() {
    QList<SheetInfo> sheets;
    // The store is read before the reset begins, so a view sees only the finished list; a failed
    // read empties the table rather than leaving the old list in view.
    const bool ok = m_store->sheets(&sheets);
    beginResetModel();
    m_sheets = ok ? sheets : QList<SheetInfo>();
    endResetModel();
    return ok;
}

// Linear scan by id; the first match wins, so with duplicate ids only the earliest row is found.
int SheetListModel::rowOf(qint64 sheetId) const {
    for (int row = 0; row < m_sheets.size(); ++row) {
        if (m_sheets.at(row).id == sheetId)
            return row;
    }
    return -1;
}

int SheetListModel::rowCount(const QModelIndex &parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_sheets.size());
}

int SheetListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SheetListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_sheets.size())
        return {};
    const SheetInfo &sheet = m_sheets.at(index.row());
    // Lines, Sent and NotSent are adjacent in the enum, so one range test right-aligns all three
    // count columns.
    if (role == Qt::TextAlignmentRole && index.column() >= Lines && index.column() <= NotSent)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // The accessible text repeats the displayed text, so a screen reader reads the same words.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case Kind:
        return sheetKindText(sheet.kind);
    case Shop:
        return sheet.shopId;
    case Title:
        return sheet.title;
    case Created:
        return sheet.created.toLocalTime().toString(kTimeFormat);
    case Changed:
        return sheet.changed.toLocalTime().toString(kTimeFormat);
    case Lines:
        return m_locale.toString(sheet.lines);
    case Sent:
        return m_locale.toString(sheet.acknowledged);
    case NotSent:
        // Derived rather than stored: 10 lines with 7 acknowledged show 3.
        return m_locale.toString(sheet.lines - sheet.acknowledged);
    case State:
        return sheetStateText(sheet.state());
    default:
        return {};
    }
}

QVariant SheetListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char16_t *const kHeaders[ColumnCount] = {
        u"种类", u"店铺", u"名称", u"创建", u"修改", u"行数", u"已发送", u"未发送", u"状态"};
    // Sections outside the nine columns get no heading.
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf16(kHeaders[section]);
}

} // namespace veltaro::sheets
