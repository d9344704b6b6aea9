#pragma once

#include "batch/batchidentity.h"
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
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;
class QTimer;

namespace veltaro::sheets {
class BarcodeLookup;
class SheetListModel;
class SheetModel;
class SheetSend;
class SheetStore;
} // namespace veltaro::sheets

namespace veltaro::sheetsui {

class ScanGuard;

// The sheets window: the list of sheets, the open sheet's lines filled by scanning, and sending
// it. Everything the operator enters is in the store the moment it shows.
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
    void restorePlace();
    // The columns grow to what their lines hold, as lines come, so that a barcode, a quantity or
    // a price is never cut to "…" (a name only up to a width); the state column takes the rest.
    void widenReadColumns(int firstRow, int lastRow);

    // The list of sheets
    void reloadList(qint64 selectSheetId);
    void sizeListColumns();
    void listSelectionChanged();
    std::optional<qint64> newSheet(batch::BatchKind kind, const QString &title = {});
    QSet<QString> sheetTitles() const;
    void renameSheet();
    void deleteSheet();
    void importFile(std::optional<batch::BatchKind> newSheetKind);
    void exportFile();
    void sheetChanged();
    // 合并盘点单: the open stock-take sheet and the others of its shop the operator ticks.
    void mergeSheets();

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

    // Sending
    void send();
    // Forgets the shop logged in (never its password, which is kept nowhere): the next 提交 asks.
    void logOut();
    // Every flagged line of the copy about to go, asked about: true to send them as they are.
    bool flaggedLinesAccepted(const QList<sheets::SheetLine> &lines);
    // The Confirmation bits the operator agreed to, told of the risk of booking twice.
    unsigned confirmResend();
    // What stock-in lines acknowledged under another source are: none for 不发送.
    std::optional<batch::BatchChoice> askBookedElsewhere();
    QString sourceName(const QString &source);
    // The send's older counts, each naming the other count's sheet as the list shows it.
    QList<batch::Problem> namedOlderCounts();
    // veltaro-batch holds the journal: try again shortly, until it is free or the operator stops.
    void waitForJournal();
    void sendProgressed(int done, int total, qint64 millisecondsLeft);
    void sendFinished();
    void sendEnded();
    void stopSending();
    void updateSendControls();
    // Closing under a send waits for the lines in flight, at most the exchange's time-out, then
    // offers to close without their outcome.
    void closeWhenSent();
    void closeWaitedTooLong();

    sheets::SheetStore *m_store;
    batch::Service m_service;
    sheets::SheetListModel *m_sheets;
    sheets::SheetModel *m_lines;
    sheets::BarcodeLookup *m_lookup;
    QTimer *m_listRefresh;
    sheets::SheetSend *m_send = nullptr;
    // Lines whose request may have left and whose outcome has not come: 未知 if the window is
    // forced to close.
    QSet<qint64> m_linesInFlight;
    QString m_loggedInShop;
    bool m_waitingForJournal = false;
    bool m_closeWhenSent = false;
    bool m_forceClose = false;
    ScanGuard *m_scanGuard = nullptr;
    QTimer *m_closeTimeout = nullptr;
    sheets::PendingScans m_pending;
    QTimer *m_replayTimer = nullptr;

    QSplitter *m_splitter = nullptr;
    QTableView *m_sheetList;
    QTableView *m_linesView;
    QLabel *m_sheetTitle;
    QLineEdit *m_barcodeEdit;
    QLineEdit *m_caseQuantityEdit;
    QLineEdit *m_findEdit;
    QLabel *m_totals;
    QPushButton *m_sendButton;
    QPushButton *m_stopButton;
    QProgressBar *m_progress;
    QLabel *m_sendStatus;

    // What makes a new sheet: never under a send, which an import would otherwise fill.
    QList<QAction *> m_newSheetActions;
    QList<QWidget *> m_newSheetButtons;
    QAction *m_renameAction;
    QAction *m_deleteAction;
    QAction *m_importAction;
    QAction *m_exportAction;
    QAction *m_mergeAction;
    QAction *m_deleteLinesAction;
    QAction *m_undoAction;
    QAction *m_redoAction;
    QAction *m_soundAction = nullptr;
};

} // namespace veltaro::sheetsui
