/*
 * Prints a checked batch on the terminal, either as a table of fixed-width columns or as problem
 * lines only. The constructor derives the column widths from the terminal width. printHeader comes
 * first, then printRow for each checked row. When output is deferred, rows wait in m_kept until
 * printKeptRows labels them with their settled outcomes, and printSummary gives the counts.
 */
#include "cli/checkedtable.h"

#include "batch/words.h"
#include "cli/displaywidth.h"
#include "cli/terminaltext.h"

#include <QHash>
#include <algorithm>

namespace veltaro::cli {

using namespace veltaro::batch;

namespace {

// Columns of a line, number, barcode, the name (which takes what is left), article number, size,
// three prices, quantity and state on a terminal; a stock-take has line, barcode, count, state.
constexpr int kNameAtLeast = 6;
// The 0 is the name column's slot, which the constructor fills from the terminal width.
const QList<int> kStockInWidths{4, 13, 0, 6, 6, 7, 7, 7, 6, 6};
const QList<int> kStockTakeWidths{4, 20, 8, 6};

constexpr Column kPriceColumns[] = {Column::CostPrice, Column::Price, Column::MemberPrice};

QString separatorName(QChar separator) {
    if (separator == u'\t')
        return QStringLiteral("制表符");
    return QStringLiteral("“%1”").arg(separator);
}

} // namespace

CheckedTable::CheckedTable(BatchKind kind, const ColumnMap &fileColumns, QTextStream &out,
                           TableLayout layout)
    : m_kind(kind)
    , m_fileColumns(fileColumns)
    , m_out(out)
    , m_layout(layout) {
    // With no terminal width (a pipe or a file), m_widths stays empty and line() joins the cells
    // with tabs.
    if (m_layout.columns <= 0)
        return;
    m_widths = kind == BatchKind::StockIn ? kStockInWidths : kStockTakeWidths;
    if (kind == BatchKind::StockIn) {
        // Worked example: the stock-in widths add up to 62, plus 9 spaces, so fixed is 71. A
        // 100-column terminal gives the name 29 columns, while a 70-column one gives it
        // kNameAtLeast, 6.
        int fixed = int(m_widths.size()) - 1; // the spaces between columns
        for (const int width : std::as_const(m_widths))
            fixed += width;
        m_widths[2] = std::max(kNameAtLeast, m_layout.columns - fixed);
    }
}

QString CheckedTable::line(const QStringList &cells) const {
    if (m_widths.isEmpty())
        return cells.join(u'\t');
    QStringList fitted;
    for (qsizetype i = 0; i < cells.size(); ++i)
        fitted.append(fitToWidth(cells.at(i), int(m_widths.value(i, displayWidth(cells.at(i))))));
    return fitted.join(u' ').trimmed();
}

void CheckedTable::printHeader(const BatchFile &file) {
    // A sheet name means the input was a workbook; otherwise it was a text file, described by its
    // encoding and separator.
    if (!file.sheetName().isEmpty())
        m_out << QStringLiteral("工作表“%1”").arg(terminalText(file.sheetName())) << Qt::endl;
    else
        m_out << QStringLiteral("编码 %1，分隔符 %2")
                     .arg(file.encoding() == TextEncoding::Utf8 ? QStringLiteral("UTF-8")
                                                                : QStringLiteral("GB18030"),
                          separatorName(file.separator()))
              << Qt::endl;
    // If any price column is absent from the file, the legend explains the * that priceCell
    // appends to the values sent in its place.
    const bool pricesMissing =
        m_kind == BatchKind::StockIn &&
        std::any_of(std::begin(kPriceColumns), std::end(kPriceColumns),
                    [this](Column column) { return m_fileColumns.position(column) < 0; });
    if (pricesMissing)
        m_out << QStringLiteral("带 * 的价格文件里没有，发送的是这个值") << Qt::endl;
    m_out << line(m_kind == BatchKind::StockIn
                      ? QStringList{QStringLiteral("行号"), QStringLiteral("条码"),
                                    QStringLiteral("名称"), QStringLiteral("货号"),
                                    QStringLiteral("规格"), QStringLiteral("进价"),
                                    QStringLiteral("零售价"), QStringLiteral("会员价"),
                                    QStringLiteral("数量"), QStringLiteral("检查")}
                      : QStringList{QStringLiteral("行号"), QStringLiteral("条码"),
                                    QStringLiteral("数量"), QStringLiteral("检查")})
          << Qt::endl;
}

// What will be sent, or, for a refused cell, what the file says (never the 0 that stands in).
QString CheckedTable::priceCell(const CheckedRow &row, Column column, double value) const {
    // The first problem on this column wins, and its value is the file's text.
    for (const Problem &problem : row.problems) {
        if (problem.column == column)
            return problem.value;
    }
    const QString sent = QString::number(value, 'f', 2);
    // Two decimals, so 12.5 for a column the file lacks shows as "12.50*".
    return m_fileColumns.position(column) < 0 ? sent + u'*' : sent;
}

void CheckedTable::printRow(const CheckedRow &row, bool valid) {
    // Without wholeTable, only the row's problems are printed and none of its cells.
    if (!m_layout.wholeTable) {
        for (const Problem &problem : row.problems)
            m_out << terminalText(problemText(problem)) << Qt::endl;
        return;
    }
    const GoodsAddInput &goods = row.goods;
    QStringList cells{QString::number(row.line), goods.barcode};
    if (m_kind == BatchKind::StockIn)
        cells << goods.name << goods.goodsNo << goods.size
              << priceCell(row, Column::CostPrice, goods.costPrice)
              << priceCell(row, Column::Price, goods.price)
              << priceCell(row, Column::MemberPrice, goods.memberPrice);
    cells << goods.quantity;
    // Cells pass through terminalText before they are kept, so deferred rows print later without
    // further conversion.
    for (QString &cell : cells)
        cell = terminalText(cell);
    KeptRow kept{row.line, cells, valid, {}};
    for (const Problem &problem : row.problems)
        kept.problems.append(terminalText(problemText(problem)));
    // A deferred row waits for printKeptRows, which can label it with the outcome the run settled.
    if (m_layout.deferred)
        m_kept.append(std::move(kept));
    else
        print(kept, {});
}

void CheckedTable::print(const KeptRow &row, const QString &state) {
    // A state passed in wins; otherwise the word follows the row's validity.
    const QString word = !state.isEmpty() ? state
                         : row.valid      ? QStringLiteral("将发送")
                                          : outcomeText(Outcome::Invalid);
    m_out << line(row.cells + QStringList{word}) << Qt::endl;
    for (const QString &problem : row.problems)
        m_out << QStringLiteral("  ") << problem << Qt::endl;
}

void CheckedTable::printKeptRows(const QList<RowResult> &settled) {
    // Keyed by line, so a second result for the same line replaces the first. A kept row with no
    // result gets an empty state and falls back to its validity word.
    QHash<int, QString> states;
    for (const RowResult &result : settled)
        states.insert(result.line, outcomeText(result.outcome));
    for (const KeptRow &row : std::as_const(m_kept))
        print(row, states.value(row.line));
    // Cleared so that a later call does not print these rows twice.
    m_kept.clear();
}

void CheckedTable::printSummary(int rows, int invalid, const QList<RowResult> &settled) {
    QHash<Outcome, int> counts;
    for (const RowResult &result : settled) {
        // Invalid rows are left out here because the caller's invalid count already covers them.
        if (result.outcome != Outcome::Invalid)
            ++counts[result.outcome];
    }
    QString known;
    // Valid rows minus those settled otherwise: 10 rows, 2 invalid and 3 acknowledged before leave
    // 5 going, with known reading "3 行…，".
    int going = rows - invalid;
    for (const Outcome outcome : kOutcomes) {
        if (const int count = counts.value(outcome); count > 0) {
            known += QStringLiteral("%1 行%2，").arg(count).arg(outcomeText(outcome));
            going -= count;
        }
    }
    m_out << QStringLiteral("共 %1 行：%2 行将发送，%3%4 行无效。")
                 .arg(rows)
                 .arg(going)
                 .arg(known)
                 .arg(invalid)
          << Qt::endl;
}

} // namespace veltaro::cli
