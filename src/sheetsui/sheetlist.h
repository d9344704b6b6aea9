#pragma once

#include "sheets/sheet.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <optional>

class QAction;
class QMenu;
class QTableView;

namespace veltaro::sheets {
class SheetListModel;
class SheetModel;
class SheetStore;
} // namespace veltaro::sheets

namespace veltaro::sheetsui {

class SendBar;

// The store's sheets beside the open one's lines, and what is done to a sheet as a whole: new,
// rename, delete, import a file into it or as a new sheet, export it, merge stock-takes. The list
// says which sheet to open (openWanted()); the window opens it in the lines' model and says so
// (openSheetChanged()).
class SheetList : public QWidget {
    Q_OBJECT
public:
    SheetList(sheets::SheetStore *store, sheets::SheetModel *lines, QWidget *parent);
    Q_DISABLE_COPY_MOVE(SheetList)

    // The send bar is made after the list, under the lines: whether a send holds the open sheet,
    // and the shop logged in, which a new sheet is offered.
    void setSendBar(const SendBar *sendBar) { m_sendBar = sendBar; }
    const sheets::SheetListModel *model() const { return m_sheets; }
    QTableView *view() const { return m_view; }
    // The list's entries of the window's 单据 menu, in their order.
    void addMenuActions(QMenu *menu) const;
    // Reads the list again and selects the sheet, the open one for 0.
    void reload(qint64 selectSheetId);
    void openSheetChanged();
    // What the open sheet and a send allow.
    void updateControls();
    // As wide as the list's columns up to the state, with its frame and scroll bar.
    int widthToState() const;

Q_SIGNALS:
    void openWanted(qint64 sheetId);
    // The open sheet is deleted: none is open.
    void sheetDeleted();
    // An import appended lines to the open sheet.
    void linesAdded();
    // A text for the status bar; `sound`: one that needs a look, also heard.
    void told(const QString &text, bool sound);
    // After a dialog: the next scan goes into the barcode field.
    void scanningWanted();

private:
    void buildActions();
    void sizeColumns();
    void selectionChanged();
    std::optional<qint64> newSheet(batch::BatchKind kind, const QString &title = {});
    QSet<QString> sheetTitles() const;
    void renameSheet();
    void deleteSheet();
    void importFile(std::optional<batch::BatchKind> newSheetKind);
    void exportFile();
    // 合并盘点单: the open stock-take sheet and the others of its shop the operator ticks.
    void mergeSheets();

    sheets::SheetStore *m_store;
    sheets::SheetModel *m_lines;
    sheets::SheetListModel *m_sheets;
    const SendBar *m_sendBar = nullptr;
    QTableView *m_view;

    // What makes a new sheet: never under a send, which an import would otherwise fill.
    QList<QAction *> m_newSheetActions;
    QList<QWidget *> m_newSheetButtons;
    // The 单据 menu's entries, its separator among them.
    QList<QAction *> m_menuActions;
    QAction *m_renameAction;
    QAction *m_deleteAction;
    QAction *m_importAction;
    QAction *m_exportAction;
    QAction *m_mergeAction;
};

} // namespace veltaro::sheetsui
