/*
 * SheetList shows the store's sheets in a table with two new-sheet buttons and a list of menu
 * actions; choosing a row only asks the window to open that sheet (openWanted), and the window
 * reports back through openSheetChanged(). New, rename and delete change the store, then either
 * ask for a sheet to be opened or reload the list. Which actions are enabled depends on the open
 * sheet and on the send bar, so setSendBar() must be called before updateControls(), newSheet() or
 * deleteSheet() run. Every dialog ends with scanningWanted(), and store failures reach the status
 * bar with a sound through told().
 */
#include "sheetsui/sheetlist.h"

#include "sheets/sheetlistmodel.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"
#include "sheetsui/sendbar.h"
#include "sheetsui/sheetsapplication.h"
#include "sheetsui/shopdialog.h"
#include "sheetsui/tableview.h"

#include <QAction>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

namespace veltaro::sheetsui {

using batch::BatchKind;

SheetList::SheetList(sheets::SheetStore *store, sheets::SheetModel *lines, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_lines(lines)
    , m_sheets(new sheets::SheetListModel(store, QLocale(), this)) {
    // The actions come first: the view below takes the rename action, so m_renameAction must
    // already exist.
    buildActions();
    m_view = tableView(QStringLiteral("sheetList"), QStringLiteral("单据列表"), this);
    m_view->setModel(m_sheets);
    // Where the sheet stands comes right after its name: a narrow list still shows it.
    m_view->horizontalHeader()->moveSection(sheets::SheetListModel::State,
                                            sheets::SheetListModel::Title + 1);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list instead of stepping through its cells.
    m_view->setTabKeyNavigation(false);
    // With its WidgetWithChildrenShortcut context, F2 renames only while the list or a child of it
    // has focus.
    m_view->addAction(m_renameAction);
    auto *buttons = new QHBoxLayout;
    // The init-capture copies each tuple's kind into its button's lambda, so each button keeps the
    // kind of its own tuple.
    for (const auto &[name, text, kind] :
         {std::tuple{"newStockInButton", u"新建入库单", BatchKind::StockIn},
          std::tuple{"newStockTakeButton", u"新建盘点单", BatchKind::StockTake}}) {
        auto *button = new QPushButton(QString::fromUtf16(text), this);
        button->setObjectName(QString::fromLatin1(name));
        // A click leaves the focus where the scanner types; Tab still reaches the button.
        button->setFocusPolicy(Qt::TabFocus);
        m_newSheetButtons.append(button);
        connect(button, &QPushButton::clicked, this, [this, kind = kind] { newSheet(kind); });
        buttons->addWidget(button);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(m_view);
    layout->addLayout(buttons);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SheetList::selectionChanged);
}

void SheetList::buildActions() {
    // Every action made here is appended to m_menuActions, so the order of these calls is the
    // order of the 单据 menu.
    const auto add = [this](const QString &text, auto slot) {
        auto *action = new QAction(text, this);
        connect(action, &QAction::triggered, this, slot);
        m_menuActions.append(action);
        return action;
    };
    QAction *newStockIn =
        add(QStringLiteral("新建入库单(&N)"), [this] { newSheet(BatchKind::StockIn); });
    newStockIn->setShortcut(QKeySequence::New);
    m_newSheetActions.append(newStockIn);
    m_newSheetActions.append(
        add(QStringLiteral("新建盘点单(&T)"), [this] { newSheet(BatchKind::StockTake); }));
    m_renameAction = add(QStringLiteral("重命名(&R)…"), &SheetList::renameSheet);
    // F2 on the lines edits a cell.
    m_renameAction->setShortcut(Qt::Key_F2);
    m_renameAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_deleteAction = add(QStringLiteral("删除单据(&D)…"), &SheetList::deleteSheet);
    // The separator divides the actions on the sheet itself from those that read or write files.
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    m_menuActions.append(separator);
    m_importAction =
        add(QStringLiteral("导入到当前单据(&I)…"), [this] { importFile(std::nullopt); });
    m_importAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    // Both imports that create a sheet join m_newSheetActions, so updateControls() disables them
    // during a send along with the plain new-sheet actions.
    m_newSheetActions.append(
        add(QStringLiteral("导入为新入库单…"), [this] { importFile(BatchKind::StockIn); }));
    m_newSheetActions.append(
        add(QStringLiteral("导入为新盘点单…"), [this] { importFile(BatchKind::StockTake); }));
    m_exportAction = add(QStringLiteral("导出(&E)…"), &SheetList::exportFile);
    m_exportAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    m_mergeAction = add(QStringLiteral("合并盘点单(&M)…"), &SheetList::mergeSheets);
    m_mergeAction->setObjectName(QStringLiteral("mergeSheetsAction"));
}

void SheetList::addMenuActions(QMenu *menu) const {
    menu->addActions(m_menuActions);
}

// A failed read is reported, but the rows still held are selected and sized as usual.
void SheetList::reload(qint64 selectSheetId) {
    if (!m_sheets->reload())
        Q_EMIT told(m_store->errorString(), true);
    const int row = m_sheets->rowOf(selectSheetId != 0 ? selectSheetId : m_lines->sheet().id);
    if (row >= 0) {
        // Without the blocker, selectRow() would reach selectionChanged(), and reload() would ask
        // to open the sheet it selects whenever that sheet is not the open one.
        const QSignalBlocker blocker(m_view->selectionModel());
        m_view->selectRow(row);
    }
    sizeColumns();
}

void SheetList::sizeColumns() {
    m_view->resizeColumnsToContents();
    // The state keeps the room of its longest word, which a send may bring at any time, so that
    // the list's width made for it at the start still shows it.
    QHeaderView *header = m_view->horizontalHeader();
    const int state = sheets::SheetListModel::State;
    const QFontMetrics metrics = m_view->fontMetrics();
    // The padding is two average characters: if the word measures 48 px and a character averages
    // 7, longest is 62, so a 50 px section grows to 62 and an 80 px one stays as it is.
    const int longest =
        metrics.horizontalAdvance(sheets::sheetStateText(sheets::SheetState::PartlySent)) +
        metrics.averageCharWidth() * 2;
    if (header->sectionSize(state) < longest)
        header->resizeSection(state, longest);
}

// sectionPosition() gives the visual position, so the sum covers every column shown left of State,
// State itself, the frame on both sides and the scroll bar.
int SheetList::widthToState() const {
    const QHeaderView *header = m_view->horizontalHeader();
    const int state = sheets::SheetListModel::State;
    return header->sectionPosition(state) + header->sectionSize(state) + m_view->frameWidth() * 2 +
           m_view->verticalScrollBar()->sizeHint().width();
}

// The row is -1 when nothing is current; selecting the sheet already open asks for nothing.
void SheetList::selectionChanged() {
    const int row = m_view->currentIndex().row();
    if (row >= 0 && m_sheets->sheet(row).id != m_lines->sheet().id)
        Q_EMIT openWanted(m_sheets->sheet(row).id);
}

void SheetList::openSheetChanged() {
    m_exportAction->setEnabled(m_lines->sheet().id != 0);
}

// Rename, import and merge follow the lines model's read-only flag, but delete follows the
// store's. Disabling the view keeps a send's sheet open, because no other row can be chosen.
void SheetList::updateControls() {
    const bool sending = m_sendBar->isSending();
    const bool open = m_lines->sheet().id != 0;
    const bool writable = open && !sending && !m_lines->isReadOnly();
    m_renameAction->setEnabled(writable);
    m_deleteAction->setEnabled(open && !sending && !m_store->isReadOnly());
    m_importAction->setEnabled(writable);
    m_mergeAction->setEnabled(writable && m_lines->sheet().kind == BatchKind::StockTake);
    for (QAction *action : std::as_const(m_newSheetActions))
        action->setEnabled(!sending);
    for (QWidget *button : std::as_const(m_newSheetButtons))
        button->setEnabled(!sending);
    m_view->setEnabled(!sending);
}

// Returns the new sheet's id, or nullopt when the dialog is cancelled or the store fails;
// scanningWanted() is emitted on both paths.
std::optional<qint64> SheetList::newSheet(BatchKind kind, const QString &title) {
    // The shop logged in, else the one given last, also in an earlier run of the program.
    QSettings settings = windowSettings();
    const QString offered = m_sendBar->loggedInShop().isEmpty()
                                ? settings.value(QStringLiteral("sheets/lastShop")).toString()
                                : m_sendBar->loggedInShop();
    ShopDialog dialog(kind, offered, this);
    const bool given = dialog.exec() == QDialog::Accepted;
    Q_EMIT scanningWanted();
    if (!given)
        return std::nullopt;
    const QString shop = dialog.shopId();
    // The shop is remembered even if creating the sheet fails below.
    settings.setValue(QStringLiteral("sheets/lastShop"), shop);
    sheets::SheetInfo sheet;
    // The default title is built from the kind, today's date and the title of every sheet in the
    // list.
    const QString name = title.isEmpty()
                             ? sheets::defaultSheetTitle(kind, QDate::currentDate(), sheetTitles())
                             : title;
    if (!m_store->createSheet(kind, shop, name, &sheet)) {
        Q_EMIT told(m_store->errorString(), true);
        return std::nullopt;
    }
    // Only asks for the sheet to be opened; importFile() then checks that the open sheet really is
    // this id before it adds lines.
    Q_EMIT openWanted(sheet.id);
    return sheet.id;
}

QSet<QString> SheetList::sheetTitles() const {
    QSet<QString> titles;
    for (int row = 0; row < m_sheets->rowCount(); ++row)
        titles.insert(m_sheets->sheet(row).title);
    return titles;
}

void SheetList::renameSheet() {
    const sheets::SheetInfo &sheet = m_lines->sheet();
    if (sheet.id == 0)
        return;
    bool ok = false;
    const QString title =
        QInputDialog::getText(this, QStringLiteral("重命名"), QStringLiteral("单据名称："),
                              QLineEdit::Normal, sheet.title, &ok)
            .trimmed();
    Q_EMIT scanningWanted();
    // A cancelled dialog, a title that is blank after trimming, or an unchanged title leaves the
    // store untouched.
    if (!ok || title.isEmpty() || title == sheet.title)
        return;
    if (!m_store->renameSheet(sheet.id, title)) {
        Q_EMIT told(m_store->errorString(), true);
        return;
    }
    Q_EMIT openWanted(sheet.id);
}

void SheetList::deleteSheet() {
    // Unlike renameSheet(), this copies the sheet's info rather than holding a reference to it. It
    // also refuses during Checking, not only during Sending.
    const sheets::SheetInfo sheet = m_lines->sheet();
    if (sheet.id == 0 || m_sendBar->isBusy())
        return;
    // No is the default button, so Enter alone keeps the sheet.
    const auto answer =
        QMessageBox::question(this, QStringLiteral("删除单据"), sheets::confirmDeleteText(sheet),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    Q_EMIT scanningWanted();
    if (answer != QMessageBox::Yes)
        return;
    if (!m_store->deleteSheet(sheet.id)) {
        Q_EMIT told(m_store->errorString(), true);
        return;
    }
    // Emptying the lines model leaves no sheet open, so reload(0) then has no row to select.
    m_lines->load(0);
    reload(0);
    Q_EMIT sheetDeleted();
}

} // namespace veltaro::sheetsui
