#pragma once

#include "sheets/sheet.h"

#include <QDialog>
#include <QList>

class QListWidget;

namespace veltaro::sheetsui {

// Which stock-take sheets of a shop to merge: each with its title, lines and state, the open one
// ticked. 取消 is the default and keys at a scanner's pace answer nothing; 合并 is the operator's
// confirmation of what the text above says merging does.
class MergeSheetsDialog : public QDialog {
    Q_OBJECT
public:
    MergeSheetsDialog(const QList<sheets::SheetInfo> &sheets, qint64 openSheetId,
                      QWidget *parent = nullptr);

    // The sheets ticked, in the order listed.
    QList<qint64> chosen() const;

private:
    QList<sheets::SheetInfo> m_sheets;
    QListWidget *m_list;
};

} // namespace veltaro::sheetsui
