/*
 * Goes through a sheet's lines and lists, for each line not yet acknowledged, the flags it raises
 * in the enum's order, with the row shown as row + 1 and the context a flag needs. Check digit,
 * unknown barcode and a pending look-up are flagged for every kind. Stock-in lines are also
 * checked for name, retail price and zero quantity, while the other kind's lines are checked only
 * against the counts found for the same barcode in other sheets.
 */
#include "sheets/flaggedlines.h"

#include "batch/rowcheck.h"

#include <algorithm>

namespace veltaro::sheets {

namespace {

using Flag = FlaggedLine::Flag;

// No price, or one the checks read as 0: booked at 0. A price the checks refuse stops the send
// before this is asked.
bool hasNoPrice(const QString &price, const QLocale &locale) {
    const batch::CheckedRow checked = batch::checkCell(batch::Column::Price, price, locale);
    // Only a price that passes the checks with no problem at all, warnings included, and reads as
    // 0 counts as none.
    return checked.problems.isEmpty() && checked.goods.price == 0;
}

// "0", "0.00", "０": a quantity of nothing.
bool isZero(const QString &quantity) {
    const QString digits = batch::halfWidthDigits(quantity);
    // At least one 0 is needed, so "" and "." are not zero quantities; "0.00" is, and "0.5" is
    // not.
    return digits.contains(u'0') && std::all_of(digits.cbegin(), digits.cend(),
                                                [](QChar c) { return c == u'0' || c == u'.'; });
}

} // namespace

QList<FlaggedLine> flaggedLines(BatchKind kind, const QList<SheetLine> &lines,
                                const QHash<QString, OtherCount> &others, const QLocale &locale) {
    QList<FlaggedLine> flagged;
    for (qsizetype row = 0; row < lines.size(); ++row) {
        const SheetLine &line = lines.at(row);
        if (line.isAcknowledged())
            continue;
        const auto flag = [&](Flag what, QStringList context = {}) {
            flagged.append({int(row) + 1, what, line.barcode, std::move(context)});
        };
        // Only a barcode with an expected check digit is compared; the flag's context is that
        // digit, such as "2".
        if (const std::optional<int> digit = batch::expectedCheckDigit(line.barcode);
            digit && *digit != line.barcode.back().digitValue())
            flag(Flag::WrongCheckDigit, {QString::number(*digit)});
        if (line.lookup == Lookup::Unknown)
            flag(Flag::UnknownBarcode);
        const bool waiting = line.waitsForLookup();
        if (waiting)
            flag(Flag::WaitingForLookup);
        if (kind == BatchKind::StockIn) {
            // What the search would fill is said by its waiting.
            if (!waiting && line.name.trimmed().isEmpty())
                flag(Flag::NoName);
            if (!waiting && hasNoPrice(line.retailPrice, locale))
                flag(Flag::NoRetailPrice);
            if (isZero(line.quantity))
                flag(Flag::ZeroQuantity);
        } else if (const auto other = others.constFind(line.barcode); other != others.cend()) {
            flag(Flag::InOtherSheet, {other->title, other->quantity});
        }
    }
    return flagged;
}

} // namespace veltaro::sheets
