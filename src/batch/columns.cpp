#include "batch/columns.h"

#include "batch/problem.h"

#include <QList>

namespace veltaro::batch {

namespace {

struct ColumnNames {
    Column column;
    QStringList names; // the first is the one the template writes
};

QList<ColumnNames> columnsOf(BatchKind kind) {
    if (kind == BatchKind::StockTake)
        return {
            {Column::Barcode,
             {QStringLiteral("条码"), QStringLiteral("商品条码"), QStringLiteral("barcode")}},
            {Column::Quantity,
             {QStringLiteral("盘点数量"), QStringLiteral("数量"), QStringLiteral("quantity")}},
        };
    return {
        {Column::Barcode,
         {QStringLiteral("条码"), QStringLiteral("商品条码"), QStringLiteral("barcode")}},
        {Column::Name,
         {QStringLiteral("名称"), QStringLiteral("商品名称"), QStringLiteral("name")}},
        {Column::GoodsNo,
         {QStringLiteral("货号"), QStringLiteral("商品货号"), QStringLiteral("goods_no")}},
        {Column::Size, {QStringLiteral("规格"), QStringLiteral("size"), QStringLiteral("guige")}},
        {Column::CostPrice, {QStringLiteral("进价"), QStringLiteral("cost")}},
        {Column::Price,
         {QStringLiteral("零售价"), QStringLiteral("售价"), QStringLiteral("price")}},
        {Column::MemberPrice, {QStringLiteral("会员价"), QStringLiteral("member_price")}},
        {Column::Quantity,
         {QStringLiteral("数量"), QStringLiteral("入库数量"), QStringLiteral("quantity")}},
    };
}

bool isPriceColumn(Column column) {
    return column == Column::CostPrice || column == Column::Price || column == Column::MemberPrice;
}

// The stock-in columns that a header names, with the cells that name them.
QList<std::pair<Column, QString>> stockInColumnsNamed(const QStringList &header) {
    QList<std::pair<Column, QString>> named;
    const QList<ColumnNames> columns = columnsOf(BatchKind::StockIn);
    for (const QString &cell : header) {
        for (const ColumnNames &column : columns) {
            if (column.names.contains(cell.trimmed(), Qt::CaseInsensitive))
                named.append({column.column, cell.trimmed()});
        }
    }
    return named;
}

// A file of the other kind would book the wrong thing: delivered quantities as counts, or counts
// as deliveries without a name or a price. The header tells them apart: prices or a delivery's
// quantity (入库数量) make a stock-in file; a barcode and a quantity with neither a name nor a
// price are the shape of a count. A name alone proves nothing, since counts often carry one.
std::optional<Problem> wrongKind(BatchKind kind, const QStringList &header) {
    QStringList telling;
    bool nameOrPrice = false;
    for (const auto &[column, cell] : stockInColumnsNamed(header)) {
        if (isPriceColumn(column) || cell == u"入库数量")
            telling.append(cell);
        nameOrPrice = nameOrPrice || isPriceColumn(column) || column == Column::Name;
    }
    if (kind == BatchKind::StockTake && !telling.isEmpty())
        return Problem(Problem::Kind::StockInFileForStockTake, 0, std::nullopt, {}, telling);
    if (kind == BatchKind::StockIn && !nameOrPrice)
        return Problem(Problem::Kind::CountFileForStockIn);
    return std::nullopt;
}

} // namespace

Result<ColumnMap, Problem> ColumnMap::fromHeader(BatchKind kind, const QStringList &header) {
    if (std::optional<Problem> problem = wrongKind(kind, header))
        return Result<ColumnMap, Problem>::failure(*problem);
    // A results file has barcodes and quantities too: sent, it would book every row again.
    const auto names = [&header](const QString &cell) {
        return std::any_of(header.cbegin(), header.cend(),
                           [&cell](const QString &h) { return h.trimmed() == cell; });
    };
    if (names(QStringLiteral("行号")) && names(QStringLiteral("结果")))
        return Result<ColumnMap, Problem>::failure(Problem(Problem::Kind::ResultsFileAsInput));
    const QList<ColumnNames> columns = columnsOf(kind);
    ColumnMap map;
    map.m_fieldCount = int(header.size());
    for (int position = 0; position < header.size(); ++position) {
        const QString cell = header.at(position).trimmed();
        const auto named = std::find_if(columns.cbegin(), columns.cend(), [&](const auto &c) {
            return c.names.contains(cell, Qt::CaseInsensitive);
        });
        if (named == columns.cend()) {
            map.m_ignored.append(header.at(position));
            continue;
        }
        int &slot = map.m_positions[size_t(named->column)];
        if (slot >= 0) {
            return Result<ColumnMap, Problem>::failure(
                Problem(Problem::Kind::ColumnTwice, 0, named->column, {},
                        {QString::number(slot + 1), QString::number(position + 1)}));
        }
        slot = position;
    }
    Problem missing(Problem::Kind::MissingColumns);
    for (const ColumnNames &column : columns) {
        if (isRequired(column.column) && map.position(column.column) < 0)
            missing.context.append(column.names.join(u'/'));
    }
    if (!missing.context.isEmpty())
        return Result<ColumnMap, Problem>::failure(missing);
    return map;
}

RowCells ColumnMap::cellsOf(const QStringList &fields) const {
    RowCells cells;
    for (int column = 0; column < kColumnCount; ++column) {
        const int at = position(Column(column));
        if (at >= 0 && at < fields.size())
            cells[size_t(column)] = fields.at(at);
    }
    return cells;
}

QString columnTitle(Column column) {
    switch (column) {
    case Column::Barcode:
        return QStringLiteral("条码");
    case Column::Name:
        return QStringLiteral("名称");
    case Column::GoodsNo:
        return QStringLiteral("货号");
    case Column::Size:
        return QStringLiteral("规格");
    case Column::CostPrice:
        return QStringLiteral("进价");
    case Column::Price:
        return QStringLiteral("零售价");
    case Column::MemberPrice:
        return QStringLiteral("会员价");
    case Column::Quantity:
        return QStringLiteral("数量");
    }
    return {};
}

QStringList templateHeader(BatchKind kind) {
    QStringList header;
    for (const ColumnNames &column : columnsOf(kind))
        header.append(column.names.first());
    return header;
}

// A CSV file with a byte-order mark (a spreadsheet on Chinese Windows reads it as UTF-8 only
// then), or a workbook whose barcode column keeps the leading zeros the operator types.
Result<QByteArray> templateFile(BatchKind kind, TableFormat format) {
    const std::unique_ptr<TableWriter> table =
        makeTableWriter(format, {.barcodeColumn = 0}); // first in either kind's header
    table->addHeader(templateHeader(kind));
    table->addRow(kind == BatchKind::StockTake
                      ? QStringList{QStringLiteral("6901234567892"), QStringLiteral("12")}
                      : QStringList{QStringLiteral("6901234567892"), QStringLiteral("矿泉水"),
                                    QStringLiteral("A-001"), QStringLiteral("550ml"),
                                    QStringLiteral("1.20"), QStringLiteral("2.00"),
                                    QStringLiteral("1.80"), QStringLiteral("24")});
    return table->finish();
}

} // namespace veltaro::batch
