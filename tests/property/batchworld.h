#pragma once

#include "batch/batchidentity.h"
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

// One stock-in row of a file as the operator means it: a row keeps its id while it stands
// unchanged in the file, its copies and where the file moved; an edited row is another row,
// and --new-batch makes every row of the file another (a new delivery).
struct FileRow {
    QString barcode;
    int quantity = 1;
    int id = 0;
};

// The files an operator keeps and sends with veltaro-batch, the journal, and the service; what
// each row's requests did is checked as it happens: a row is booked with a clear answer at most
// once, and a row whose last request has no known outcome goes again only with
// --resend-unknown.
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
    // veltaro-batch stock-in on the file; `killAt`: the program is killed while that request
    // of the run waits for its answer.
    void run(int file, batch::BatchChoice choice, bool resendUnknown,
             const std::vector<Reply> &replies, std::optional<int> killAt);

    static QString fileName(int file);

private:
    QString pathOf(int file) const;
    bool save(int file);
    int newId() { return ++m_lastId; }
    std::optional<std::pair<qint64, QByteArray>> openBatch(int file) const;
    QByteArray contentHash(int file) const;
    // Whether the run planned its rows (it did not stop before).
    bool runCommand(int file, batch::BatchChoice choice, bool resendUnknown);
    bool runUntilKilled(int file, batch::BatchChoice choice, bool resendUnknown);
    static void takeIdsOf(const QList<FileRow> &batch, QList<FileRow> &rows);
    // Accounts for one row's result; what breaks the invariants is kept for after the run.
    qsizetype requestedRow(const QList<FileRow> &rows, QSet<int> &requested, qsizetype at,
                           bool resendUnknown) const;
    void rowDone(const QList<FileRow> &rows, QSet<int> &requested, const batch::RowResult &result,
                 batch::BatchChoice choice, bool resendUnknown);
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
    };
    QHash<int, FileBatch> m_batchRows; // by file
    int m_lastId = 0;
    int m_runs = 0;
    QHash<int, int> m_clearBookings; // by row id
    QSet<int> m_unknown;             // rows whose last request has no known outcome
    int m_acknowledged = 0;
    QStringList m_violations;
};

} // namespace veltaro::property
