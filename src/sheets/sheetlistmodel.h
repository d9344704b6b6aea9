#pragma once

#include "sheets/sheet.h"

#include <QAbstractTableModel>
#include <QList>
#include <QLocale>

namespace veltaro::sheets {

class SheetStore;

// The store's sheets as a table, the one changed last first: kind, shop, title, created and
// changed times, lines, lines sent (acknowledged) and not, and state.
class SheetListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Kind, Shop, Title, Created, Changed, Lines, Sent, NotSent, State, ColumnCount };

    explicit SheetListModel(SheetStore *store, const QLocale &locale = QLocale(),
                            QObject *parent = nullptr);

    // Reads the list again; false, with the store's errorString(), when it cannot.
    bool reload();
    const SheetInfo &sheet(int row) const { return m_sheets.at(row); }
    // The row of the sheet, -1 when it is not listed.
    int rowOf(qint64 sheetId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    SheetStore *m_store;
    QLocale m_locale;
    QList<SheetInfo> m_sheets;
};

} // namespace veltaro::sheets
