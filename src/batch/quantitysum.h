#pragma once

#include <QString>

namespace veltaro::batch {

// The exact sum of two quantities as a row holds them (digits with at most one "."; "3.", ".5"
// and "" are numbers too), without a float's rounding: "1.25" + "2.5" is "3.75". Leading zeros and
// trailing fraction zeros are dropped; the sum of zeros is "0".
QString addQuantities(const QString &a, const QString &b);

} // namespace veltaro::batch
