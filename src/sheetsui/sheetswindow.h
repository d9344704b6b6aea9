#pragma once

#include "batch/batchidentity.h"
#include "batch/service.h"
#include "batch/vocabulary.h"
#include "core/messages.h"
#include "sheets/sheet.h"

#include <QMainWindow>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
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

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void buildActions();
    void buildLayout();
    void restorePlace();

    // The list of sheets
    void reloadList(qint64 selectSheetId);
    void listSelectionChanged();
    std::optional<qint64> newSheet(batch::BatchKind kind, const QString &title = {});
    void renameSheet();
    void deleteSheet();
    void importFile(std::optional<batch::BatchKind> newSheetKind);
    void exportFile();
    void sheetChanged();

    // Scanning and reviewing
    void scanEntered();
    void scanTypedInCell(const QString &keys);
    void lookupAnswered(const QString &barcode, sheets::Lookup lookup,
                        const std::optional<BarcodeSearchResult> &result);
    void findBarcode();
    void deleteLines();
    void showTotals();
    void selectRow(int row);
    // A text in the status bar; `sound` rings the bell where the system has one.
    void tell(const QString &text, bool sound = false);

    // Sending
    void send();
    // The Confirmation bits the operator agreed to, told of the risk of booking twice.
    unsigned confirmResend();
    // What stock-in lines acknowledged under another source are: none for 不发送.
    std::optional<batch::BatchChoice> askBookedElsewhere();
    QString sourceName(const QString &source);
    // veltaro-batch holds the journal: try again shortly, until it is free or the operator stops.
    void waitForJournal();
    void sendProgressed(int done, int total, qint64 millisecondsLeft);
    void sendFinished();
    void sendEnded();
    void stopSending();
    void updateSendControls();

    sheets::SheetStore *m_store;
    batch::Service m_service;
    sheets::SheetListModel *m_sheets;
    sheets::SheetModel *m_lines;
    sheets::BarcodeLookup *m_lookup;
    QTimer *m_listRefresh;
    sheets::SheetSend *m_send = nullptr;
    QString m_loggedInShop;
    bool m_waitingForJournal = false;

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

    QAction *m_renameAction;
    QAction *m_deleteAction;
    QAction *m_importAction;
    QAction *m_exportAction;
    QAction *m_deleteLinesAction;
    QAction *m_undoAction;
    QAction *m_redoAction;
};

} // namespace veltaro::sheetsui
