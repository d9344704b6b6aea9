#pragma once

#include "batch/csvreader.h"
#include "batch/rowcheck.h"
#include "batch/vocabulary.h"

#include <QTextStream>

namespace veltaro::cli {

// The checked rows as the operator reads them: in a dry run a table of every row with its
// problems beneath, otherwise only the problems, each on a line of its own.
class CheckedTable {
public:
    CheckedTable(batch::BatchKind kind, QTextStream &out, bool wholeTable);

    // The encoding, the separator and the column titles.
    void printHeader(batch::TextEncoding encoding, QChar separator);
    void printRow(const batch::CheckedRow &row, bool valid);
    void printSummary(int rows, int invalid);

private:
    batch::BatchKind m_kind;
    QTextStream &m_out;
    bool m_wholeTable;
};

} // namespace veltaro::cli
