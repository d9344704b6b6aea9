#include "batch/csvtablewriter.h"

#include "batch/csvwriter.h"

namespace veltaro::batch {

namespace {

// A cell that a spreadsheet would run as a formula (=, +, -, @, or a tab or line end before
// them) is shown as the text it is: the file's and the service's words are no one's commands.
QString spreadsheetText(const QString &cell) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (cell.isEmpty() || !formulaStarts.contains(cell.front()))
        return cell;
    return u'\'' + cell;
}

} // namespace

CsvTableWriter::CsvTableWriter(const TableLayout &layout)
    : m_layout(layout) {}

void CsvTableWriter::addHeader(const QStringList &cells) {
    m_text += csvRecord(cells);
}

void CsvTableWriter::addRow(const QStringList &cells, CellTone /*tone*/) {
    if (!m_layout.quoteFormulas) {
        m_text += csvRecord(cells);
        return;
    }
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString &cell : cells)
        quoted.append(spreadsheetText(cell));
    m_text += csvRecord(quoted);
}

Result<QByteArray> CsvTableWriter::finish() {
    return csvBytes(m_text);
}

} // namespace veltaro::batch
