#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace veltaro::sheets {

// An exact, non-negative decimal with a fixed number of fraction digits, as whole units kept in
// base-10^9 limbs: a sheet's totals are updated line by line, a line's old share taken out and
// its new one put in, with neither a float's rounding nor an overflow for any sheet.
class DecimalSum {
public:
    explicit DecimalSum(int scale)
        : m_scale(scale) {}

    // Digits with at most one "." ("3.", ".5" too), at most `scale` digits after it; nullopt for
    // anything else, empty text included.
    static std::optional<DecimalSum> parse(QStringView text, int scale);

    // Times a whole number below 10^9 whose last `factorScale` digits are a fraction.
    DecimalSum times(quint32 factor, int factorScale) const;
    void add(const DecimalSum &other);
    // `other` is part of this sum.
    void subtract(const DecimalSum &other);

    // Rounded half up to `decimals` fraction digits (at most the scale), e.g. "12.50"; with
    // `dropZeros` the fraction's trailing zeros and a lone point go: "12.5", "3".
    QString text(int decimals, bool dropZeros) const;

private:
    static constexpr qint64 kBase = 1000000000;
    std::array<qint64, 5> m_limbs{}; // least significant first
    int m_scale;
};

} // namespace veltaro::sheets
