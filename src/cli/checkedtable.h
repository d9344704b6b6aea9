#pragma once

#include "batch/csvreader.h"
#include "batch/rowcheck.h"
#include "batch/vocabulary.h"

#include <QList>
#include <QStringList>
#include <QTextStream>

namespace veltaro::cli {

// The checked rows as the operator reads them: in a dry run a table of every row with its
// problems beneath, otherwise only the problems, each on a line of its own.
class CheckedTable {
public:
    // `deferred`: the whole table's rows wait for printKeptRows(), which knows what the journal
    // says of each.
    CheckedTable(batch::BatchKind kind, QTextStream &out, bool wholeTable, bool deferred = false);

    // The encoding, the separator and the column titles.
    void printHeader(batch::TextEncoding encoding, QChar separator);
    void printRow(const batch::CheckedRow &row, bool valid);
    // The rows held back, each in the state that `settled` gives it, or 将发送 / 无效.
    void printKeptRows(const QList<batch::RowResult> &settled);
    // How many rows would go, and how many the journal or the checks settle.
    void printSummary(int rows, int invalid, const QList<batch::RowResult> &settled);

private:
    batch::BatchKind m_kind;
    QTextStream &m_out;
    bool m_wholeTable;
    bool m_deferred;
    struct KeptRow {
        int line = 0;
        QString cells; // every cell but the state
        bool valid = false;
        QStringList problems;
    };
    QList<KeptRow> m_kept;
    void print(const KeptRow &row, const QString &state);
};

} // namespace veltaro::cli
