#pragma once

#include "batch/tablewriter.h"

namespace veltaro::batch {

// A table as CSV records (csvwriter.h): UTF-8 with a byte-order mark, CRLF, no colours.
class CsvTableWriter : public TableWriter {
public:
    explicit CsvTableWriter(const TableLayout &layout);

    void addHeader(const QStringList &cells) override;
    void addRow(const QStringList &cells, CellTone tone) override;
    Result<QByteArray> finish() override;

private:
    TableLayout m_layout;
    QString m_text;
};

} // namespace veltaro::batch
