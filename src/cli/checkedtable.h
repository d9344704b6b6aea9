#pragma once

#include "batch/batchfile.h"
#include "batch/columns.h"
#include "batch/rowcheck.h"
#include "batch/types.h"

#include <QList>
#include <QStringList>
#include <QTextStream>

namespace veltaro::cli {

// How the table is laid out: for a terminal of `columns` columns, cells aligned by their display
// width and cut to fit; for a pipe or a file (0), tab-separated.
struct TableLayout {
    bool wholeTable = false; // a dry run's table, or only the problems
    bool deferred = false;   // rows wait for printKeptRows(), which knows the journal's states
    int columns = 0;
};

// The checked rows as the operator reads them: in a dry run a table of every row with its
// problems beneath, otherwise only the problems, each on a line of its own. Prices show as they
// will be sent, with two decimals; a price the file has no column for is marked, and a refused
// cell shows as written.
class CheckedTable {
public:
    CheckedTable(batch::BatchKind kind, const batch::ColumnMap &fileColumns, QTextStream &out,
                 TableLayout layout);

    // A CSV file's encoding and separator, or a workbook's sheet, and the column titles.
    void printHeader(const batch::BatchFile &file);
    void printRow(const batch::CheckedRow &row, bool valid);
    // The rows held back, each in the state that `settled` gives it, or 将发送 / 无效.
    void printKeptRows(const QList<batch::RowResult> &settled);
    // How many rows would go, and how many the journal or the checks settle.
    void printSummary(int rows, int invalid, const QList<batch::RowResult> &settled);

private:
    struct KeptRow {
        int line = 0;
        QStringList cells; // every cell but the state
        bool valid = false;
        QStringList problems;
    };

    QString priceCell(const batch::CheckedRow &row, batch::Column column, double value) const;
    // The cells as one line: aligned on a terminal, tab-separated elsewhere.
    QString line(const QStringList &cells) const;
    void print(const KeptRow &row, const QString &state);

    batch::BatchKind m_kind;
    const batch::ColumnMap &m_fileColumns;
    QTextStream &m_out;
    TableLayout m_layout;
    QList<int> m_widths; // per column, on a terminal
    QList<KeptRow> m_kept;
};

} // namespace veltaro::cli
