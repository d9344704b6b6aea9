#pragma once

#include "batch/service.h"
#include "batch/types.h"
#include "core/messages.h"
#include "sheets/pendingscans.h"
#include "sheets/sheet.h"
#include "sheetsui/sounds.h"

#include <QMainWindow>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QSplitter;
class QTableView;
class QTimer;

namespace veltaro::sheets {
class BarcodeLookup;
class SheetModel;
class SheetStore;
} // namespace veltaro::sheets

namespace veltaro::sheetsui {

class ScanGuard;
class SendBar;
class SheetList;

// The sheets window: the list of sheets (SheetList), the open sheet's lines filled by scanning,
// and the send bar (SendBar) under them. Everything the operator enters is in the store the moment
// it shows.
class SheetsWindow : public QMainWindow {
    Q_OBJECT
public:
    SheetsWindow(sheets::SheetStore *store, const batch::Service &service,
                 QWidget *parent = nullptr);
    ~SheetsWindow() override;
    Q_DISABLE_COPY_MOVE(SheetsWindow)

    bool openSheet(qint64 sheetId);
    sheets::SheetModel *linesModel() const { return m_lines; }

Q_SIGNALS:
    // A sound for the worker, while sounds are on (提示音 in the menu); main() has it played.
    void soundWanted(veltaro::sheetsui::Sound sound);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void buildActions();
    void buildLayout();
    // 单据: the list's entries, then the window's.
    void buildSheetMenu(QMenu *menu);
    void restorePlace();
    // The columns grow to what their lines hold, as lines come, so that a barcode, a quantity or
    // a price is never cut to "…" (a name only up to a width); the state column takes the rest.
    void widenReadColumns(int firstRow, int lastRow);

    // The open sheet, or what the list says of it, changed: its heading and what it allows.
    void sheetChanged();

    // Scanning and reviewing
    void scanEntered();
    void scanTypedInCell(const QString &keys);
    // A scan the store cannot take while another program holds its write lock: kept aside, on
    // disk, and put into its sheet by replayPendingScans() once the store is free.
    bool keepPending(const sheets::PendingScans::Scan &scan);
    void replayPendingScans();
    void lookupAnswered(const QString &barcode, sheets::Lookup lookup,
                        const std::optional<BarcodeSearchResult> &result, int failures);
    void findBarcode();
    void deleteLines();
    void showTotals();
    void selectRow(int row);
    // After a dialog or a click: the next scan goes into the barcode field.
    void backToScanning();
    // A text in the status bar; `sound`: one that needs a look, also heard.
    void tell(const QString &text, bool sound = false);
    // Sounds on and off, kept for the next start.
    void buildSoundAction();
    void ring(Sound sound);

    // Sending: what the window locks while the send bar's lines go out.
    void connectSendBar();
    void updateSendControls();

    sheets::SheetStore *m_store;
    batch::Service m_service;
    sheets::SheetModel *m_lines;
    sheets::BarcodeLookup *m_lookup;
    QTimer *m_listRefresh;
    ScanGuard *m_scanGuard = nullptr;
    sheets::PendingScans m_pending;
    QTimer *m_replayTimer = nullptr;

    QSplitter *m_splitter = nullptr;
    SheetList *m_sheetList = nullptr;
    QTableView *m_linesView;
    QLabel *m_sheetTitle;
    QLineEdit *m_barcodeEdit;
    QLineEdit *m_caseQuantityEdit;
    QLineEdit *m_findEdit;
    QLabel *m_totals;
    SendBar *m_sendBar = nullptr;

    QAction *m_deleteLinesAction;
    QAction *m_undoAction;
    QAction *m_redoAction;
    QAction *m_soundAction = nullptr;
};

} // namespace veltaro::sheetsui
