#pragma once

#include <QString>

class QTableView;
class QWidget;

namespace veltaro::sheetsui {

// A table of the sheets window, read and chosen by whole rows.
QTableView *tableView(const QString &name, const QString &accessibleName, QWidget *parent);

} // namespace veltaro::sheetsui
