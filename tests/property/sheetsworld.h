#pragma once

#include "batch/batchidentity.h"
#include "batch/columns.h"
#include "batch/service.h"
#include "fakeservice.h"
#include "sheets/barcodelookup.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetsend.h"
#include "sheets/sheetstore.h"
#include "testing/manualclock.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltaro::property {

// The sheets program as its window drives it, without the widgets: what a kill ends.
struct SheetsProgram {
    SheetsProgram(const batch::Service &service, const QString &folder);
    ~SheetsProgram();

    sheets::SheetStore store;
    sheets::SheetModel model{&store};
    // Never moved: a failed look-up is asked again only as the service's answers decide, so
    // that every case replays the same.
    test::ManualClock clock;
    sheets::BarcodeLookup lookup;
    std::unique_ptr<sheets::SheetSend> send;
    QList<sheets::SheetLine> sending; // the lines handed to the send
    QSet<qint64> reported;            // of those, the lines the send told of
    bool sendFinished = false;
};

// The operator's answers to the questions a send may ask.
struct SubmitAnswers {
    bool resendUnknown = false;
    bool resendEdited = false;
    // To lines booked under another source; none: 取消.
    std::optional<batch::BatchChoice> elsewhere;
    bool sendOlderCounts = false;
};

// The world of the sheets property: the program, the service, the journal and veltaro-batch on
// one computer, and a small record of what the operator saw, against which every command is
// checked. Actions do nothing where the window would not let the operator do them.
class SheetsWorld {
public:
    SheetsWorld();
    ~SheetsWorld();

    void newSheet(batch::BatchKind kind, const QString &shop);
    void openSheet(int index);
    void scan(const QString &text, LookupAnswer lookup);
    void edit(int row, batch::Column field, const QString &value);
    void removeLine(int row);
    void undo();
    void redo();
    void exportSheet();
    void import(int file, bool intoNewSheet);
    // 提交, each question answered as told; `stopAt`: 停止 once that request of the send arrived.
    void submit(const std::vector<Reply> &replies, std::optional<int> stopAt,
                const SubmitAnswers &answers);
    void stop();
    void kill();
    void releaseLookups();
    // veltaro-batch on an exported file.
    void runBatch(int file, batch::BatchChoice choice, bool resendUnknown,
                  const std::vector<Reply> &replies);

private:
    struct Export {
        QString path;
        batch::BatchKind kind;
        QString shop;
    };
    // A booking the operator was shown as acknowledged by veltaro-batch.
    struct FileAcknowledged {
        batch::BatchKind kind;
        QString shop;
        QString barcode;
        double quantity;
        int order;
    };
    struct StoredLine {
        sheets::SheetInfo sheet;
        sheets::SheetLine line;
    };

    void start();
    // Every command but a kill begins so.
    void begin();
    bool isSending() const;
    bool writable() const;
    // Runs the event loop until the program is still: the send ended or waits for an answer the
    // service holds, and every look-up under way is one the service holds.
    void settle();
    // The send is over: the lines it had are the operator's again.
    void endSend();
    void endCommand();
    QList<StoredLine> storedLines();
    void checkScreenIsStore();
    void checkBarcodes();
    void checkBookings(const QList<StoredLine> &lines);

    QTemporaryDir m_dir;
    FakeService m_service;
    batch::Service m_config;
    std::unique_ptr<SheetsProgram> m_program;
    qint64 m_openSheet = 0;
    QList<Export> m_exports;
    int m_batchRuns = 0;

    // What the operator saw: the open sheet's lines by id after the last command, when each line
    // became acknowledged, and what veltaro-batch acknowledged.
    QHash<qint64, sheets::SheetLine> m_screen;
    QHash<qint64, int> m_acknowledgedAt;
    // Lines whose request was in flight when the program was killed: unknown, though no outcome
    // is shown for them.
    QSet<qint64> m_inFlightAtKill;
    // Lines shown acknowledged by a row of another source, which the operator said they are.
    QSet<qint64> m_bookedElsewhere;
    QList<FileAcknowledged> m_fileAcknowledged;
    int m_order = 0;
    // What a command may change of a barcode: an edit of that line's cell, undo and redo.
    std::optional<qint64> m_barcodeEdited;
    bool m_undoOrRedo = false;
    // Found inside the event loop, where RapidCheck cannot be told; failed after the command.
    QStringList m_violations;
};

} // namespace veltaro::property
