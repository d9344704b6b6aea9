#include "cli/checkedtable.h"

#include "batch/words.h"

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

CheckedTable::CheckedTable(BatchKind kind, QTextStream &out, bool wholeTable)
    : m_kind(kind)
    , m_out(out)
    , m_wholeTable(wholeTable) {}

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
    if (m_wholeTable) {
        const GoodsAddInput &goods = row.goods;
        QStringList cells{QString::number(row.line), goods.barcode};
        if (m_kind == BatchKind::StockIn)
            cells << goods.name << goods.goodsNo << goods.size << PriceText(goods.costPrice)
                  << PriceText(goods.price) << PriceText(goods.memberPrice);
        cells << goods.quantity;
        for (QString &cell : cells)
            cell = cellText(cell);
        cells << (valid ? QStringLiteral("将发送") : outcomeText(Outcome::Invalid));
        m_out << cells.join(u'\t') << Qt::endl;
    }
    for (const Problem &problem : row.problems)
        m_out << (m_wholeTable ? QStringLiteral("  ") : QString()) << problemText(problem)
              << Qt::endl;
}

void CheckedTable::printSummary(int rows, int invalid) {
    m_out << QStringLiteral("共 %1 行：%2 行将发送，%3 行无效。")
                 .arg(rows)
                 .arg(rows - invalid)
                 .arg(invalid)
          << Qt::endl;
}

} // namespace veltaro::cli
