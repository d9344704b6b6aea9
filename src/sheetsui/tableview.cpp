/*
 * Builds the sheets window's tables with one look: whole rows selected, no row headers, the last
 * column filling the width, no word wrap.
 */
#include "sheetsui/tableview.h"

#include <QHeaderView>
#include <QTableView>

namespace veltaro::sheetsui {

QTableView *tableView(const QString &name, const QString &accessibleName, QWidget *parent) {
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setAccessibleName(accessibleName);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setWordWrap(false);
    return view;
}

} // namespace veltaro::sheetsui
