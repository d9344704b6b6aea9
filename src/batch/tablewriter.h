#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace veltaro::batch {

// How a row's toned cell is shaded in a workbook; a CSV file has no colours.
enum class CellTone { Plain, Good, Doubtful, Bad };

// What a table says of its columns beyond their texts.
struct TableLayout {
    int barcodeColumn = -1; // stays text where the operator types digits into it later
    int tonedColumn = -1;   // shaded by each row's tone
    // A CSV cell that a spreadsheet would run as a formula gets a leading '. Off for a file that
    // is read back as it is; a workbook's text cells are never formulas, so it needs none.
    bool quoteFormulas = false;
};

// A table of texts for the operator's spreadsheet, every cell text. The callers decide its
// columns and texts once; the file's name decides its form, a CSV file or an .xlsx workbook.
class TableWriter {
public:
    TableWriter() = default;
    virtual ~TableWriter() = default;
    Q_DISABLE_COPY_MOVE(TableWriter)

    // The first row, which a workbook keeps in view while the others scroll.
    virtual void addHeader(const QStringList &cells) = 0;
    virtual void addRow(const QStringList &cells, CellTone tone = CellTone::Plain) = 0;
    // The whole file, or why it could not be made.
    virtual Result<QByteArray> finish() = 0;
};

enum class TableFormat { Csv, Xlsx };

// A name ending in .xlsx (in any letter case) is a workbook; any other name a CSV file.
TableFormat tableFormatOf(const QString &path);

std::unique_ptr<TableWriter> makeTableWriter(TableFormat format, const TableLayout &layout = {});

// Writes the bytes whole or not at all: a file cut short would lose the rows it lacks.
Result<> writeTableFile(const QString &path, const QByteArray &bytes);

} // namespace veltaro::batch
