#include "sheetsui/sheetswindow.h"

#include "batch/words.h"
#include "core/fieldrules.h"
#include "sheets/barcodelookup.h"
#include "sheets/sheetlistmodel.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"
#include "sheetsui/linedelegate.h"
#include "sheetsui/scanguard.h"
#include "sheetsui/sendbar.h"
#include "sheetsui/sheetlist.h"
#include "sheetsui/sheetsapplication.h"
#include "sheetsui/tableview.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace veltaro::sheetsui {

using sheets::SheetModel;

namespace {

constexpr int kListRefreshMs = 500;
// How often scans kept aside try the store again.
constexpr int kReplayMs = 1000;
// Lines measured for the columns' widths at one change: about a page.
constexpr int kWidenRowsAtMost = 64;

QLabel *labelFor(const QString &text, QWidget *field, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setBuddy(field);
    // The caption without its mnemonic "(&B)", which a screen reader would read out.
    field->setAccessibleName(
        QString(text).remove(QRegularExpression(QStringLiteral(R"(\(&.\))"))).remove(u'&'));
    return label;
}

} // namespace

SheetsWindow::SheetsWindow(sheets::SheetStore *store, const batch::Service &service,
                           QWidget *parent)
    : QMainWindow(parent)
    , m_store(store)
    , m_service(service)
    , m_lines(new SheetModel(store, QLocale(), this))
    , m_lookup(new sheets::BarcodeLookup(service, nullptr, this))
    , m_listRefresh(new QTimer(this))
    , m_pending(store->path()) {
    setObjectName(QStringLiteral("SheetsWindow"));
    // 单据 leads the menu bar; its entries are made with the list.
    QMenu *sheetMenu = menuBar()->addMenu(QStringLiteral("单据(&F)"));
    buildActions();
    buildLayout();
    buildSheetMenu(sheetMenu);

    connect(m_lines, &SheetModel::lookupWanted, m_lookup, &sheets::BarcodeLookup::request);
    m_lookup->setWanted([this](const QString &barcode) { return m_lines->wantsLookup(barcode); });
    connect(m_lookup, &sheets::BarcodeLookup::answered, this, &SheetsWindow::lookupAnswered);
    connect(m_lines, &SheetModel::totalsChanged, this, &SheetsWindow::showTotals);
    connect(m_lines, &SheetModel::editRefused, this,
            [this](int, int, const batch::Problem &problem) {
                tell(batch::problemMessage(problem), true);
            });
    connect(m_lines, &SheetModel::scanRefused, this,
            [this](const batch::Problem &problem) { tell(batch::problemMessage(problem), true); });
    connect(m_lines, &SheetModel::storeFailed, this, [this](const QString &text) {
        // Another program's lock passes: no box to stop the scanning for it.
        if (m_store->isBusy())
            tell(sheets::storeBusyText(int(m_pending.scans().size())), true);
        else
            QMessageBox::critical(this, windowTitle(), text);
    });
    m_replayTimer = new QTimer(this);
    m_replayTimer->setSingleShot(true);
    m_replayTimer->setInterval(kReplayMs);
    connect(m_replayTimer, &QTimer::timeout, this, &SheetsWindow::replayPendingScans);
    connect(m_lines->undoStack(), &QUndoStack::indexChanged, this, &SheetsWindow::sheetChanged);
    // What was said of a line goes once the line changes again (a scan then tells anew).
    connect(m_lines->undoStack(), &QUndoStack::indexChanged, statusBar(),
            &QStatusBar::clearMessage);
    connect(m_store, &sheets::SheetStore::synced, this, [this](bool ok) {
        if (!ok)
            tell(sheets::syncFailedText(m_store->errorString()), true);
    });

    // The list's line counts and times follow the sheet's changes, not at every scan.
    m_listRefresh->setSingleShot(true);
    m_listRefresh->setInterval(kListRefreshMs);
    connect(m_listRefresh, &QTimer::timeout, this, [this] {
        m_sheetList->reload(0);
        sheetChanged();
    });
    connect(m_lines->undoStack(), &QUndoStack::indexChanged, m_listRefresh,
            qOverload<>(&QTimer::start));

    m_sheetList->reload(0);
    // Work goes on where it was left: scans kept aside go into their sheet first, else the
    // sheet changed last is open.
    const sheets::SheetListModel *listed = m_sheetList->model();
    if (const QList<sheets::PendingScans::Scan> kept = m_pending.scans();
        !kept.isEmpty() && listed->rowOf(kept.first().sheetId) >= 0)
        openSheet(kept.first().sheetId);
    else if (listed->rowCount() > 0)
        openSheet(listed->sheet(0).id);
    if (m_lines->sheet().id == 0)
        sheetChanged(); // the first step, said where no sheet is open
    if (m_store->isReadOnly())
        tell(m_store->errorString());
    restorePlace();
    m_barcodeEdit->setFocus();
}

SheetsWindow::~SheetsWindow() {
    // The model goes with this window's children, after this window's own part is gone; its undo
    // stack still tells of its last change then.
    disconnect(m_lines->undoStack(), nullptr, this, nullptr);
    disconnect(m_lines->undoStack(), nullptr, m_listRefresh, nullptr);
    // An open cell's editor commits as it goes with the view, and a value the model refuses
    // would then be told on this half-destroyed window.
    disconnect(m_lines, nullptr, this, nullptr);
}

void SheetsWindow::buildActions() {
    QMenu *editMenu = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    // Not the stack's own actions, which would undo while the lines go out.
    QUndoStack *history = m_lines->undoStack();
    m_undoAction = editMenu->addAction(QStringLiteral("撤销(&U)"), history, &QUndoStack::undo);
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = editMenu->addAction(QStringLiteral("重做(&R)"), history, &QUndoStack::redo);
    // Ctrl+Y besides the platform's keys, once: where it is one of them, twice is ambiguous and
    // does nothing.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (const QKeySequence ctrlY(QStringLiteral("Ctrl+Y")); !redoKeys.contains(ctrlY))
        redoKeys.prepend(ctrlY);
    m_redoAction->setShortcuts(redoKeys);
    connect(history, &QUndoStack::canUndoChanged, this, &SheetsWindow::updateSendControls);
    connect(history, &QUndoStack::canRedoChanged, this, &SheetsWindow::updateSendControls);
    editMenu->addSeparator();
    m_deleteLinesAction =
        editMenu->addAction(QStringLiteral("删除选中的行(&L)"), this, &SheetsWindow::deleteLines);
    m_deleteLinesAction->setShortcut(QKeySequence::Delete);
    m_deleteLinesAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QAction *find = editMenu->addAction(QStringLiteral("查找条码(&F)"), this, [this] {
        m_findEdit->setFocus();
        m_findEdit->selectAll();
    });
    find->setShortcut(QKeySequence::Find);
    QAction *scan = editMenu->addAction(QStringLiteral("回到扫码(&S)"), this,
                                        [this] { m_barcodeEdit->setFocus(); });
    scan->setShortcut(QKeySequence(QStringLiteral("F6")));
    buildSoundAction();
}

void SheetsWindow::buildSheetMenu(QMenu *menu) {
    m_sheetList->addMenuActions(menu);
    menu->addSeparator();
    QAction *logIn = menu->addAction(QStringLiteral("换个店铺登录(&L)…"), this,
                                     [this] { m_sendBar->logInAgain(); });
    logIn->setObjectName(QStringLiteral("logInAgainAction"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("退出(&X)"), QKeySequence::Quit, this, &QWidget::close);
}

void SheetsWindow::buildLayout() {
    auto *splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("splitter"));
    setCentralWidget(splitter);
    m_splitter = splitter;

    m_sheetList = new SheetList(m_store, m_lines, splitter);
    connect(m_sheetList, &SheetList::openWanted, this, &SheetsWindow::openSheet);
    connect(m_sheetList, &SheetList::sheetDeleted, this, &SheetsWindow::sheetChanged);
    connect(m_sheetList, &SheetList::told, this, &SheetsWindow::tell);
    connect(m_sheetList, &SheetList::scanningWanted, this, &SheetsWindow::backToScanning);

    auto *sheetSide = new QWidget(splitter);
    m_sheetTitle = new QLabel(sheetSide);
    m_sheetTitle->setObjectName(QStringLiteral("sheetTitle"));
    QFont titleFont = m_sheetTitle->font();
    titleFont.setBold(true);
    m_sheetTitle->setFont(titleFont);

    m_barcodeEdit = new QLineEdit(sheetSide);
    m_barcodeEdit->setObjectName(QStringLiteral("barcodeEdit"));
    m_barcodeEdit->setPlaceholderText(QStringLiteral("扫码或输入条码后回车；12*条码 一次加 12"));
    // Room for a quantity, "*" and the longest barcode.
    m_barcodeEdit->setMaxLength(kBarcodeLimit + kQuantityLimit + 1);
    m_caseQuantityEdit = new QLineEdit(QStringLiteral("1"), sheetSide);
    m_caseQuantityEdit->setObjectName(QStringLiteral("caseQuantityEdit"));
    // A case of 1 to 999: more is a code that went into the wrong field.
    m_caseQuantityEdit->setMaxLength(3);
    m_caseQuantityEdit->setValidator(new QIntValidator(1, 999, m_caseQuantityEdit));
    connect(m_caseQuantityEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Every scan books this many: a value other than 1 must catch the eye.
        m_caseQuantityEdit->setStyleSheet(
            text == u"1" ? QString()
                         : QStringLiteral("QLineEdit { background: #ffd699; color: black; "
                                          "font-weight: bold; }"));
    });
    m_caseQuantityEdit->setMaximumWidth(m_caseQuantityEdit->fontMetrics().averageCharWidth() * 12);
    m_findEdit = new QLineEdit(sheetSide);
    m_findEdit->setObjectName(QStringLiteral("findEdit"));
    m_findEdit->setPlaceholderText(QStringLiteral("条码的一部分，回车找下一个"));
    auto *scanRow = new QHBoxLayout;
    scanRow->addWidget(labelFor(QStringLiteral("条码(&B)"), m_barcodeEdit, sheetSide));
    scanRow->addWidget(m_barcodeEdit, 3);
    scanRow->addWidget(labelFor(QStringLiteral("每次数量(&Q)"), m_caseQuantityEdit, sheetSide));
    scanRow->addWidget(m_caseQuantityEdit);
    scanRow->addWidget(labelFor(QStringLiteral("查找"), m_findEdit, sheetSide));
    scanRow->addWidget(m_findEdit, 1);
    for (QLineEdit *edit : {m_barcodeEdit, m_caseQuantityEdit, m_findEdit})
        edit->installEventFilter(this);
    connect(m_barcodeEdit, &QLineEdit::returnPressed, this, &SheetsWindow::scanEntered);
    connect(m_findEdit, &QLineEdit::returnPressed, this, &SheetsWindow::findBarcode);

    m_linesView = tableView(QStringLiteral("linesView"), QStringLiteral("单据的行"), sheetSide);
    m_linesView->setModel(m_lines);
    m_linesView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_linesView->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    m_linesView->setTabKeyNavigation(false);
    m_linesView->addAction(m_deleteLinesAction);
    connect(m_sheetList, &SheetList::linesAdded, m_linesView, &QAbstractItemView::scrollToBottom);
    connect(m_lines, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { widenReadColumns(first, last); });
    connect(m_lines, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                widenReadColumns(topLeft.row(), bottomRight.row());
            });
    auto *delegate = new LineDelegate(m_lines, m_linesView);
    m_linesView->setItemDelegate(delegate);
    connect(delegate, &LineDelegate::scanTyped, this, &SheetsWindow::scanTypedInCell);

    m_totals = new QLabel(sheetSide);
    m_totals->setObjectName(QStringLiteral("totalsLabel"));
    m_sendBar = new SendBar(m_store, m_lines, m_service, m_totals, sheetSide);
    m_sheetList->setSendBar(m_sendBar);
    connectSendBar();

    auto *sheetLayout = new QVBoxLayout(sheetSide);
    sheetLayout->setContentsMargins({});
    sheetLayout->addWidget(m_sheetTitle);
    sheetLayout->addLayout(scanRow);
    sheetLayout->addWidget(m_linesView, 1);
    sheetLayout->addWidget(m_sendBar);
    splitter->setStretchFactor(1, 3);

    m_scanGuard = new ScanGuard(m_barcodeEdit, this);
    m_scanGuard->watchField(m_caseQuantityEdit);
    m_scanGuard->watchTable(m_linesView, [this](int column) {
        return m_lines->columnField(column) == batch::Column::Quantity;
    });
    m_scanGuard->watchTable(m_sheetList->view(), {});
    connect(m_scanGuard, &ScanGuard::scanTyped, this, &SheetsWindow::scanTypedInCell);
    connect(m_scanGuard, &ScanGuard::scanEnded, this, &SheetsWindow::scanEntered);
    connect(m_scanGuard, &ScanGuard::keyIgnored, this, [this] { tell(sheets::editKeysText()); });

    setTabOrder(m_barcodeEdit, m_caseQuantityEdit);
    setTabOrder(m_caseQuantityEdit, m_findEdit);
    setTabOrder(m_findEdit, m_linesView);
    setTabOrder(m_linesView, m_sendBar->sendButton());
    setTabOrder(m_sendBar->sendButton(), m_sendBar->stopButton());
    setTabOrder(m_sendBar->stopButton(), m_sheetList->view());
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    updateSendControls();
}

void SheetsWindow::restorePlace() {
    const QSettings settings = windowSettings();
    if (!restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray())) {
        // The first start: wide enough for a stock-in sheet's columns, in the system's font, but
        // within the screen, so that 提交 is never off it.
        const int unit = fontMetrics().averageCharWidth();
        const QSize wanted(unit * 160, fontMetrics().height() * 40);
        resize(wanted.boundedTo(screen()->availableGeometry().size()));
    }
    if (!m_splitter->restoreState(
            settings.value(QStringLiteral("window/splitter")).toByteArray())) {
        // The list of sheets as wide as its columns up to the state; its counts and times are a
        // scroll away, and the sheet's lines take the rest.
        const int list = m_sheetList->widthToState();
        m_splitter->setSizes({list, std::max(width() - list, list)});
    }
}

void SheetsWindow::widenReadColumns(int firstRow, int lastRow) {
    QHeaderView *header = m_linesView->horizontalHeader();
    // A long name need not be read whole in its column; the state beside it must keep its room.
    const int nameAtMost = m_linesView->fontMetrics().horizontalAdvance(QString(12, u'字'));
    // Only the lines that came or changed: a scan measures one line, not a page, and a sheet's
    // lines read in large steps cost no more than a page each.
    lastRow = std::min(lastRow, firstRow + kWidenRowsAtMost - 1);
    const int grid = m_linesView->showGrid() ? 1 : 0;
    for (int column = 0; column < m_lines->columnCount(); ++column) {
        const std::optional<batch::Column> field = m_lines->columnField(column);
        if (!field)
            continue;
        int wanted = header->sectionSizeHint(column);
        for (int row = firstRow; row <= lastRow; ++row)
            wanted = std::max(
                wanted, m_linesView->sizeHintForIndex(m_lines->index(row, column)).width() + grid);
        if (field == batch::Column::Name)
            wanted = std::min(wanted, std::max(nameAtMost, header->sectionSizeHint(column)));
        if (header->sectionSize(column) < wanted)
            header->resizeSection(column, wanted);
    }
}

bool SheetsWindow::eventFilter(QObject *object, QEvent *event) {
    // A field's own undo would take Ctrl+Z from the sheet's while the operator scans.
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence keys(static_cast<QKeyEvent *>(event)->keyCombination());
        if (m_undoAction->shortcuts().contains(keys) || m_redoAction->shortcuts().contains(keys)) {
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(object, event);
}

void SheetsWindow::closeEvent(QCloseEvent *event) {
    if (!m_sendBar->mayClose()) {
        event->ignore();
        return;
    }
    m_sendBar->stop();
    QSettings settings = windowSettings();
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("window/splitter"), m_splitter->saveState());
    event->accept();
}

bool SheetsWindow::openSheet(qint64 sheetId) {
    if (m_sendBar->isBusy())
        return false;
    // A send waiting for the journal was the sheet that is being left.
    if (m_sendBar->state() == SendBar::State::WaitingForJournal)
        m_sendBar->stop();
    if (!m_lines->load(sheetId)) {
        tell(m_lines->errorString(), true);
        return false;
    }
    // What was said of the sheet left goes with it; what holds for the store stays.
    statusBar()->clearMessage();
    if (m_store->isReadOnly())
        tell(m_store->errorString());
    m_sendBar->clear();
    sheetChanged();
    // The state column is left out: it takes what is left, whatever its texts.
    for (int column = 0; column < m_lines->stateColumn(); ++column)
        m_linesView->resizeColumnToContents(column);
    m_linesView->scrollToBottom();
    m_sheetList->reload(sheetId);
    m_barcodeEdit->setFocus();
    m_replayTimer->start(0);
    return true;
}

void SheetsWindow::sheetChanged() {
    // The list's counts are the store's latest; the model's are those of when it was opened.
    const sheets::SheetListModel *list = m_sheetList->model();
    const int listed = list->rowOf(m_lines->sheet().id);
    const sheets::SheetInfo &sheet = listed >= 0 ? list->sheet(listed) : m_lines->sheet();
    const bool open = m_lines->sheet().id != 0;
    m_sheetTitle->setText(open ? sheets::sheetHeading(sheet) : sheets::firstStepText());
    setWindowTitle(open ? QStringLiteral("%1 - %2").arg(sheet.title, sheetsApplicationTitle())
                        : sheetsApplicationTitle());
    m_sheetList->openSheetChanged();
    showTotals();
    updateSendControls();
}

} // namespace veltaro::sheetsui
