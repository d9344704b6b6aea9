#pragma once

#include "batch/batchidentity.h"
#include "batch/batchrun.h"
#include "batch/service.h"
#include "fakeservice.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <vector>

namespace veltaro::property {

// Files 0 to 2 hold stock-ins, 3 and 4 stock-takes; a copy or a move stays with its kind.
inline constexpr int kStockInFiles = 3;
inline constexpr int kFiles = 5;

// One row of a file as the operator means it. A stock-in row keeps its id while it stands
// unchanged in the file, its copies and where the file moved; an edited row is another row,
// and --new-batch makes every row of the file another (a new delivery). A count is another
// row in another file: every source counts on its own.
struct FileRow {
    QString barcode;
    QString quantity;
    int id = 0;
};

// The files an operator keeps and sends with veltaro-batch, the journal, and the service; what
// each row's requests did is checked as it happens: a stock-in row is booked with a clear answer
// at most once, and a row whose last request has no known outcome goes again only with
// --resend-unknown. Of counts the last stands: no count is sent over one of its barcode that
// another source had acknowledged after this one was first sent, nor after a later row of its
// barcode in the file was acknowledged; a barcode on more rows is refused by default, and with
// --repeated=sum is sent once with the exact sum.
class BatchWorld {
public:
    // `unaskedOnly`: a second booking counts only in a run the operator gave no choice to
    // (neither --continue nor --new-batch), so that a fault there shows even while a shorter
    // one where --continue was given is not fixed.
    explicit BatchWorld(bool unaskedOnly = false);

    void write(int file, const QList<FileRow> &rows);
    // A quantity no other row has: rows stay apart, as the journal tells identical rows apart by
    // their order alone.
    void edit(int file, int row);
    void append(int file, const FileRow &row);
    void copy(int from, int to);
    void move(int from, int to);
    // veltaro-batch stock-in or stock-take on the file, by its kind; `killAt`: the program is
    // killed while that request of the run waits for its answer.
    void run(int file, batch::BatchChoice choice, bool resendUnknown,
             batch::RepeatedCounts repeated, const std::vector<Reply> &replies,
             std::optional<int> killAt);

    static QString fileName(int file);
    static batch::BatchKind kindOf(int file) {
        return file < kStockInFiles ? batch::BatchKind::StockIn : batch::BatchKind::StockTake;
    }

private:
    QString pathOf(int file) const;
    bool save(int file);
    int newId() { return ++m_lastId; }
    void renewCounts(int file);
    std::optional<std::pair<qint64, QByteArray>> openBatch(int file) const;
    QByteArray contentHash(int file) const;
    // Whether the run planned its rows (it did not stop before).
    bool runCommand();
    bool runUntilKilled();
    static void takeIdsOf(const QList<FileRow> &batch, QList<FileRow> &rows);
    // Accounts for one row's result; what breaks the invariants is kept for after the run.
    qsizetype requestedRow(qsizetype at);
    void rowDone(const batch::RowResult &result);
    void countRequested(qsizetype at);
    void checkCountAmounts(qsizetype requestsBefore);
    void endCommand();

    bool m_unaskedOnly;
    QTemporaryDir m_dir;
    FakeService m_service;
    batch::Service m_config;
    QHash<int, QList<FileRow>> m_files; // the files that exist
    // A path's open batch: the rows the file held when it began, and every row its runs planned.
    struct FileBatch {
        qint64 id = -1;
        QList<FileRow> began;
        QList<FileRow> rows;
        QHash<QString, int> countSent; // the run that first sent a count, by rowKey()
    };
    QHash<int, FileBatch> m_batchRows; // by file
    // The run under way: its file's rows as the operator means them, and what it was told.
    struct Current {
        int file = 0;
        QList<FileRow> rows;
        batch::BatchChoice choice = batch::BatchChoice::Ask;
        bool resendUnknown = false;
        batch::RepeatedCounts repeated = batch::RepeatedCounts::Refuse;
        qint64 batchId = -1; // the batch it goes on with; -1 for a new one
        QSet<int> requested;
        QHash<QString, int> countSent;
        QStringList countsAcknowledged; // barcodes
    } m_current;
    QString rowKey(qsizetype at) const;
    // The latest count of a barcode acknowledged in an earlier run: that run, and its batch.
    struct CountAcknowledged {
        int run = 0;
        qint64 batchId = -1;
    };
    QHash<QString, CountAcknowledged> m_lastCount;
    QSet<QString> m_countsAcknowledged; // by rowKey()
    int m_lastId = 0;
    int m_runs = 0;
    QHash<int, int> m_clearBookings; // by row id
    QSet<QString> m_unknown;         // rows whose last request has no known outcome, by rowKey()
    int m_acknowledged = 0;
    QStringList m_violations;
};

} // namespace veltaro::property
