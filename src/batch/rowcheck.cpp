#include "batch/rowcheck.h"

#include "core/fieldrules.h"
#include "core/pricenumber.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace veltaro::batch {

namespace {

using Severity = Problem::Severity;
using Kind = Problem::Kind;

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The price rules drop thousands separators wherever they stand, so a decimal comma written
// under settings whose comma groups thousands would turn 12,5 into 125. A file has no one to see
// the field, so separators must stand where thousands are: 1,234.5 and 12 345 pass.
bool hasSoundGrouping(const QString &price, const QLocale &locale) {
    const QString group = locale.groupSeparator();
    if (group.isEmpty() || group == locale.decimalPoint() || !price.contains(group))
        return true;
    QString text = price.trimmed();
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        text.remove(0, 1);
    qsizetype end = 0;
    while (end < text.size() && (isDigit(text.at(end)) || text.sliced(end).startsWith(group)))
        ++end;
    if (text.sliced(end).contains(group))
        return false;
    const QStringList groups = text.first(end).split(group);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const qsizetype size = groups.at(i).size();
        if (i == 0 ? size < 1 || size > 3 : size != 3)
            return false;
    }
    return true;
}

// What a spreadsheet writes for a code it took as a number: 6.90123E+12 (the digits are lost) or
// 6901234567892.0. No barcode looks like that.
bool looksLikeSpreadsheetNumber(const QString &barcode) {
    static const QRegularExpression number(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([0-9]+(\.[0-9]+)?[eE][+-]?[0-9]+|[0-9]+\.0+)")));
    return number.match(barcode).hasMatch();
}

// The window's text fields take at most `limit` printable characters on one line.
void checkText(QList<Problem> &problems, int line, Column column, const QString &value, int limit) {
    const bool lineBreak = value.contains(u'\n') || value.contains(u'\r');
    if (lineBreak)
        problems.append(Problem(Kind::LineBreak, line, column, value));
    else if (std::any_of(value.cbegin(), value.cend(),
                         [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        problems.append(Problem(Kind::ControlCharacter, line, column, value));
    if (value.size() > limit)
        problems.append(Problem(Kind::TooLong, line, column, value, {QString::number(limit)}));
}

// A barcode as sent (trimmed, digits half-width); a wrong check digit is a warning.
QList<Problem> barcodeProblems(const QString &barcode, int line) {
    QList<Problem> problems;
    checkText(problems, line, Column::Barcode, barcode, kBarcodeLimit);
    if (barcode.isEmpty())
        problems.append(Problem(Kind::Empty, line, Column::Barcode, barcode));
    else if (looksLikeSpreadsheetNumber(barcode))
        problems.append(Problem(Kind::BarcodeAsNumber, line, Column::Barcode, barcode));
    else if (const std::optional<int> digit = expectedCheckDigit(barcode);
             digit && *digit != barcode.back().digitValue())
        problems.append(Problem(Kind::WrongCheckDigit, line, Column::Barcode, barcode,
                                {QString::number(*digit)}, Severity::Warning));
    return problems;
}

// A quantity with its digits half-width.
QList<Problem> quantityProblems(const QString &quantity, int line) {
    QList<Problem> problems;
    checkText(problems, line, Column::Quantity, quantity, kQuantityLimit);
    if (!std::all_of(quantity.cbegin(), quantity.cend(), isQuantityCharacter))
        problems.append(Problem(Kind::NotQuantityCharacters, line, Column::Quantity, quantity));
    else if (quantity.isEmpty())
        problems.append(Problem(Kind::Empty, line, Column::Quantity, quantity));
    // A quantity that is no number would reach the service as text it cannot book.
    else if (quantity.count(u'.') > 1 || quantity == u".")
        problems.append(Problem(Kind::NotANumber, line, Column::Quantity, quantity));
    return problems;
}

class RowChecker {
public:
    RowChecker(const RowCells &cells, int line, CheckedRow &row, const QLocale &locale)
        : m_cells(cells)
        , m_row(row)
        , m_locale(locale) {
        m_row.line = line;
    }

    // Checks the column's cell and puts what it holds into the row's goods.
    void check(Column column) {
        GoodsAddInput &goods = m_row.goods;
        switch (column) {
        case Column::Barcode:
            goods.barcode = barcode();
            break;
        case Column::Name:
            goods.name = text(Column::Name, kNameLimit);
            if (trimmedText(goods.name).isEmpty())
                report(Severity::Warning, Column::Name, Kind::Empty, goods.name);
            break;
        case Column::GoodsNo:
            goods.goodsNo = text(Column::GoodsNo, kGoodsNoLimit);
            break;
        case Column::Size:
            goods.size = text(Column::Size, kSizeLimit);
            break;
        case Column::CostPrice:
            goods.costPrice = price(Column::CostPrice);
            break;
        case Column::Price:
            goods.price = price(Column::Price);
            break;
        case Column::MemberPrice:
            goods.memberPrice = price(Column::MemberPrice);
            break;
        case Column::Quantity:
            goods.quantity = quantity();
            break;
        }
    }

private:
    const QString &cell(Column column) const { return m_cells[size_t(column)]; }

    // A barcode, quantity or price typed with a Chinese input method's full-width digits and
    // point (２４，．) means the digits; names keep what was typed.
    QString numberCell(Column column) const { return halfWidthDigits(cell(column)); }

    void report(Severity severity, Column column, Kind kind, const QString &value,
                QStringList context = {}) {
        m_row.problems.append(
            Problem(kind, m_row.line, column, value, std::move(context), severity));
    }

    QString text(Column column, int limit) {
        QString value = cell(column);
        checkText(m_row.problems, m_row.line, column, value, limit);
        return value;
    }

    QString barcode() {
        // What is sent is the trimmed code; blanks around it are the spreadsheet's, not the code's.
        QString value = trimmedText(numberCell(Column::Barcode));
        m_row.problems += barcodeProblems(value, m_row.line);
        return value;
    }

    QString quantity() {
        QString value = numberCell(Column::Quantity);
        m_row.problems += quantityProblems(value, m_row.line);
        return value;
    }

    double price(Column column) {
        const QString value = numberCell(column);
        const std::optional<double> number = readPriceNumber(value, m_locale);
        if (!number)
            report(Severity::Error, column, Kind::PriceUnreadable, value);
        else if (*number < kPriceMin)
            report(Severity::Error, column, Kind::PriceBelowZero, value);
        else if (*number > kPriceMax)
            report(Severity::Error, column, Kind::PriceTooLarge, value);
        else if (priceFractionDigits(value, m_locale) > kPriceDecimals)
            report(Severity::Error, column, Kind::PriceTooPrecise, value);
        else if (!hasSoundGrouping(value, m_locale))
            report(Severity::Error, column, Kind::PriceGrouping, value);
        else
            return clampPrice(*number); // only turns minus zero into zero
        return 0;
    }

    const RowCells &m_cells;
    CheckedRow &m_row;
    const QLocale &m_locale;
};

} // namespace

bool CheckedRow::isValid(bool strict) const {
    return std::none_of(problems.cbegin(), problems.cend(), [strict](const Problem &problem) {
        return strict || problem.severity == Severity::Error;
    });
}

CheckedRow checkRow(BatchKind kind, int line, const RowCells &cells, const QLocale &locale) {
    CheckedRow row;
    RowChecker checker(cells, line, row, locale);
    // In the order of the window's fields, which is the order of the problems.
    static constexpr Column kStockIn[] = {Column::Barcode,     Column::Name,      Column::GoodsNo,
                                          Column::Size,        Column::CostPrice, Column::Price,
                                          Column::MemberPrice, Column::Quantity};
    static constexpr Column kStockTake[] = {Column::Barcode, Column::Quantity};
    if (kind == BatchKind::StockIn) {
        for (const Column column : kStockIn)
            checker.check(column);
    } else {
        for (const Column column : kStockTake)
            checker.check(column);
    }
    return row;
}

CheckedRow checkCell(Column column, const QString &text, const QLocale &locale) {
    RowCells cells;
    cells[size_t(column)] = text;
    CheckedRow row;
    RowChecker(cells, 0, row, locale).check(column);
    return row;
}

std::optional<int> expectedCheckDigit(const QString &barcode) {
    const qsizetype length = barcode.size();
    if (length != 8 && length != 12 && length != 13)
        return std::nullopt;
    if (!std::all_of(barcode.cbegin(), barcode.cend(),
                     [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Weights 3 and 1 alternate leftwards from the digit before the check digit.
    int sum = 0;
    for (qsizetype i = length - 2, weight = 3; i >= 0; --i, weight = 4 - weight)
        sum += int(barcode.at(i).unicode() - u'0') * int(weight);
    return (10 - sum % 10) % 10;
}

QString halfWidthDigits(QString text) {
    for (QChar &c : text) {
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(char16_t(u'0' + (c.unicode() - 0xFF10)));
        else if (c.unicode() == 0xFF0E)
            c = u'.';
    }
    return text;
}

} // namespace veltaro::batch
