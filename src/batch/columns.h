#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace veltaro::batch {

enum class BatchKind { StockIn, StockTake };

enum class Column { Barcode, Name, GoodsNo, Size, CostPrice, Price, MemberPrice, Quantity };
inline constexpr int kColumnCount = 8;

// Where each column of a kind stands in the file's records.
class ColumnMap {
public:
    // The position of the column, or -1 when the file has none.
    int position(Column column) const { return m_positions[size_t(column)]; }
    // The header cells that name no column of this kind, as written.
    const QStringList &ignored() const { return m_ignored; }

    // Names in Chinese or English, in any order, letter case and surrounding blanks ignored.
    // nullopt, with *problem, when a required column is missing or a column is named twice.
    static std::optional<ColumnMap> fromHeader(BatchKind kind, const QStringList &header,
                                               QString *problem);

private:
    std::array<int, kColumnCount> m_positions{-1, -1, -1, -1, -1, -1, -1, -1};
    QStringList m_ignored;
};

// The column's name in messages.
QString columnTitle(Column column);

// The CSV that `template` prints: the header row and one example row.
QString templateCsv(BatchKind kind);

} // namespace veltaro::batch
