/*
 * Parses decimal text into five base-10^9 limbs that hold the value times 10^scale, multiplies it
 * by a small fixed-point factor, adds and subtracts same-scale sums limb by limb with carries, and
 * prints it rounded half up. A product from times has the two scales added, so it must meet sums
 * of that scale before add or subtract, which assert equal scales.
 */
#include "sheets/decimalsum.h"

#include <algorithm>

namespace veltaro::sheets {

std::optional<DecimalSum> DecimalSum::parse(QStringView text, int scale) {
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = point < 0 ? text : text.first(point);
    const QStringView fraction = point < 0 ? QStringView() : text.sliced(point + 1);
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > scale ||
        fraction.contains(u'.'))
        return std::nullopt;
    QString digits = whole.toString() + fraction;
    // Pads the fraction to `scale` digits, so the text reads as a whole count of 10^-scale units:
    // "3.5" at scale 2 becomes "350".
    digits.append(QString(scale - fraction.size(), u'0'));
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    DecimalSum sum(scale);
    // The top limb is left out of this limit, so a parsed value fills at most four limbs (36
    // digits), and the fifth is room for carries.
    if (digits.size() > qsizetype(sum.m_limbs.size() - 1) * 9)
        return std::nullopt;
    // Nine digits a limb, taken from the end: "1234567890" gives limb 0 = 234567890 and limb 1 =
    // 1.
    for (size_t limb = 0; !digits.isEmpty(); ++limb) {
        const qsizetype size = std::min<qsizetype>(9, digits.size());
        for (const QChar c : QStringView(digits).last(size)) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            sum.m_limbs[limb] = sum.m_limbs[limb] * 10 + (c.unicode() - u'0');
        }
        digits.chop(size);
    }
    return sum;
}

DecimalSum DecimalSum::times(quint32 factor, int factorScale) const {
    DecimalSum product(m_scale + factorScale);
    qint64 carry = 0;
    for (size_t limb = 0; limb < m_limbs.size(); ++limb) {
        // A limb is below 10^9 and the factor below 2^32, so limb times factor plus carry stays
        // inside qint64.
        const qint64 value = m_limbs[limb] * qint64(factor) + carry;
        product.m_limbs[limb] = value % kBase;
        carry = value / kBase;
    }
    return product;
}

void DecimalSum::add(const DecimalSum &other) {
    Q_ASSERT(other.m_scale == m_scale);
    qint64 carry = 0;
    for (size_t limb = 0; limb < m_limbs.size(); ++limb) {
        const qint64 value = m_limbs[limb] + other.m_limbs[limb] + carry;
        m_limbs[limb] = value % kBase;
        carry = value / kBase;
    }
}

void DecimalSum::subtract(const DecimalSum &other) {
    Q_ASSERT(other.m_scale == m_scale);
    qint64 borrow = 0;
    for (size_t limb = 0; limb < m_limbs.size(); ++limb) {
        qint64 value = m_limbs[limb] - other.m_limbs[limb] - borrow;
        // A limb smaller than the other's borrows 10^9 from the next one: 5 - 7 gives 999999998
        // and a borrow of 1.
        borrow = value < 0 ? 1 : 0;
        m_limbs[limb] = value + borrow * kBase;
    }
}

QString DecimalSum::text(int decimals, bool dropZeros) const {
    DecimalSum rounded = *this;
    // Scale 4 and decimals 2 give cut 2; half is "0.005", 50 units at scale 4, so 1.2350 becomes
    // 1.2400 before two digits are chopped.
    const int cut = m_scale - decimals;
    if (cut > 0) {
        // Half of the last digit kept, so that cutting rounds half up.
        QString half = QStringLiteral("0.") + QString(decimals, u'0') + u'5';
        rounded.add(*parse(half, m_scale));
    }
    QString digits;
    for (auto limb = rounded.m_limbs.crbegin(); limb != rounded.m_limbs.crend(); ++limb)
        digits += QString::number(*limb).rightJustified(9, u'0');
    digits.chop(cut);
    digits = digits.rightJustified(decimals + 1, u'0');
    QString whole = digits.first(digits.size() - decimals);
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    QString fraction = digits.last(decimals);
    if (dropZeros) {
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
    }
    // With no fraction digits left, no point is written.
    return fraction.isEmpty() ? whole : whole + u'.' + fraction;
}

} // namespace veltaro::sheets
