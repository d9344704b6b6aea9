/*
 * Adds two quantity strings exactly: each is split at its point, both are padded to one shared
 * width of whole and fraction digits, and the two digit strings are then summed right to left with
 * a carry.
 */
#include "batch/quantitysum.h"

#include <algorithm>

namespace veltaro::batch {

namespace {

struct Parts {
    QString whole;
    QString fraction;
};

// Splits at the first point only, and a missing point gives an empty fraction.
Parts partsOf(const QString &quantity) {
    const qsizetype point = quantity.indexOf(u'.');
    if (point < 0)
        return {quantity, {}};
    return {quantity.first(point), quantity.sliced(point + 1)};
}

} // namespace

QString addQuantities(const QString &a, const QString &b) {
    Parts x = partsOf(a);
    Parts y = partsOf(b);
    const qsizetype fractionSize = std::max(x.fraction.size(), y.fraction.size());
    const qsizetype wholeSize = std::max(x.whole.size(), y.whole.size());
    // Both as digit strings of one length, the point dropped.
    const QString left =
        x.whole.rightJustified(wholeSize, u'0') + x.fraction.leftJustified(fractionSize, u'0');
    const QString right =
        y.whole.rightJustified(wholeSize, u'0') + y.fraction.leftJustified(fractionSize, u'0');
    // One extra leading digit holds the last carry. For "9.5" + "0.7", "95" and "07" give "102",
    // and this splits into "10" and "2", so "10.2".
    QString digits(left.size() + 1, u'0');
    int carry = 0;
    for (qsizetype i = left.size() - 1; i >= 0; --i) {
        const int sum = (left.at(i).unicode() - u'0') + (right.at(i).unicode() - u'0') + carry;
        digits[i + 1] = QChar(char16_t(u'0' + sum % 10));
        carry = sum / 10;
    }
    digits[0] = QChar(char16_t(u'0' + carry));

    QString whole = digits.first(digits.size() - fractionSize);
    QString fraction = digits.last(fractionSize);
    // Keeps at least one digit, so two empty inputs still give "0".
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    // "1.5" + "1.5" gives fraction "0", which is dropped entirely, so the result is "3".
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    return fraction.isEmpty() ? whole : whole + u'.' + fraction;
}

} // namespace veltaro::batch
