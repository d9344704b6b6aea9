#include "cli/checkedtable.h"

#include "batch/words.h"

#include <QHash>

namespace veltaro::cli {

using namespace veltaro::batch;

namespace {

// A cell as one line of the table.
QString cellText(QString text) {
    return text.replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\t', QStringLiteral("\\t"));
}

QString separatorName(QChar separator) {
    if (separator == u'\t')
        return QStringLiteral("制表符");
    return QStringLiteral("“%1”").arg(separator);
}

} // namespace

CheckedTable::CheckedTable(BatchKind kind, QTextStream &out, bool wholeTable, bool deferred)
    : m_kind(kind)
    , m_out(out)
    , m_wholeTable(wholeTable)
    , m_deferred(deferred) {}

void CheckedTable::printHeader(TextEncoding encoding, QChar separator) {
    m_out << QStringLiteral("编码 %1，分隔符 %2")
                 .arg(encoding == TextEncoding::Utf8 ? QStringLiteral("UTF-8")
                                                     : QStringLiteral("GB18030"),
                      separatorName(separator))
          << Qt::endl
          << (m_kind == BatchKind::StockIn
                  ? QStringLiteral("行号\t条码\t名称\t货号\t规格\t进价\t零售价\t会员价\t数量\t检查")
                  : QStringLiteral("行号\t条码\t数量\t检查"))
          << Qt::endl;
}

void CheckedTable::printRow(const CheckedRow &row, bool valid) {
    if (!m_wholeTable) {
        for (const Problem &problem : row.problems)
            m_out << problemText(problem) << Qt::endl;
        return;
    }
    const GoodsAddInput &goods = row.goods;
    QStringList cells{QString::number(row.line), goods.barcode};
    if (m_kind == BatchKind::StockIn)
        cells << goods.name << goods.goodsNo << goods.size << PriceText(goods.costPrice)
              << PriceText(goods.price) << PriceText(goods.memberPrice);
    cells << goods.quantity;
    for (QString &cell : cells)
        cell = cellText(cell);
    KeptRow kept{row.line, cells.join(u'\t'), valid, {}};
    for (const Problem &problem : row.problems)
        kept.problems.append(problemText(problem));
    if (m_deferred)
        m_kept.append(std::move(kept));
    else
        print(kept, {});
}

void CheckedTable::print(const KeptRow &row, const QString &state) {
    const QString word = !state.isEmpty() ? state
                         : row.valid      ? QStringLiteral("将发送")
                                          : outcomeText(Outcome::Invalid);
    m_out << row.cells << u'\t' << word << Qt::endl;
    for (const QString &problem : row.problems)
        m_out << QStringLiteral("  ") << problem << Qt::endl;
}

void CheckedTable::printKeptRows(const QList<RowResult> &settled) {
    QHash<int, QString> states;
    for (const RowResult &result : settled)
        states.insert(result.line, outcomeText(result.outcome));
    for (const KeptRow &row : std::as_const(m_kept))
        print(row, states.value(row.line));
    m_kept.clear();
}

void CheckedTable::printSummary(int rows, int invalid, const QList<RowResult> &settled) {
    QHash<Outcome, int> counts;
    for (const RowResult &result : settled) {
        if (result.outcome != Outcome::Invalid)
            ++counts[result.outcome];
    }
    QString known;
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
