#pragma once

#include "batch/tablewriter.h"
#include "batch/types.h"
#include "core/result.h"

#include <QString>
#include <QStringList>
#include <array>

namespace veltaro::batch {

struct Problem;

// A row's cells by column; a column the source lacks is empty.
using RowCells = std::array<QString, kColumnCount>;

// Where each column of a kind stands in the file's records.
class ColumnMap {
public:
    // The position of the column, or -1 when the file has none.
    int position(Column column) const { return m_positions[size_t(column)]; }
    // The header cells that name no column of this kind, as written.
    const QStringList &ignored() const { return m_ignored; }
    // How many fields the header has, which every record must have too.
    int fieldCount() const { return m_fieldCount; }
    // Whether a record cannot do without the column.
    static bool isRequired(Column column) {
        return column == Column::Barcode || column == Column::Quantity;
    }
    // A record's fields placed by column.
    RowCells cellsOf(const QStringList &fields) const;

    // Names in Chinese or English, in any order, letter case and surrounding blanks ignored.
    // Fails when a required column is missing or a column is named twice; the problem's line is
    // left to the caller.
    static Result<ColumnMap, Problem> fromHeader(BatchKind kind, const QStringList &header);

private:
    std::array<int, kColumnCount> m_positions{-1, -1, -1, -1, -1, -1, -1, -1};
    QStringList m_ignored;
    int m_fieldCount = 0;
};

// The column's name in messages.
QString columnTitle(Column column);

// The header that `template` prints: each column's usual name, in the usual order.
QStringList templateHeader(BatchKind kind);

// The file that `template` writes: the header row and one example row.
Result<QByteArray> templateFile(BatchKind kind, TableFormat format);

} // namespace veltaro::batch
