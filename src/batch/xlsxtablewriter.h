#pragma once

#include "batch/tablewriter.h"

#include <QTemporaryDir>
#include <array>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace veltaro::batch {

// A table as an .xlsx workbook, written by libxlsxwriter: one sheet, every cell a text cell, the
// header bold and frozen, the barcode column formatted as text, the toned column shaded. The
// library writes the file, in a private temporary folder, row by row; finish() hands its bytes
// over, so that the caller puts them in place whole or not at all, as a CSV file's.
class XlsxTableWriter : public TableWriter {
public:
    explicit XlsxTableWriter(const TableLayout &layout);
    ~XlsxTableWriter() override;

    void addHeader(const QStringList &cells) override;
    void addRow(const QStringList &cells, CellTone tone) override;
    Result<QByteArray> finish() override;

private:
    void writeRow(const QStringList &cells, lxw_format *format, lxw_format *tonedFormat);
    QString workbookPath() const;

    TableLayout m_layout;
    QTemporaryDir m_dir;
    QByteArray m_tmpdir; // the library keeps the pointer
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_headerFormat = nullptr;
    lxw_format *m_textFormat = nullptr;
    std::array<lxw_format *, 4> m_toneFormats{}; // by CellTone
    quint32 m_row = 0;
    // The first cell the library refused, by its line and column (from 1), and why.
    int m_failedLine = 0;
    int m_failedColumn = 0;
    int m_error = 0;
};

} // namespace veltaro::batch
