#pragma once

#include <QString>
#include <QStringView>

namespace veltaro {

// The value rounded to 15 significant digits in plain notation: no exponent, no grouping, trailing
// zeros dropped, no separator for a whole number, no sign for zero. Non-finite values give "inf",
// "-inf" or "nan".
QString plainDecimalText(double value, QStringView decimalPoint);

// As plainDecimalText, but magnitudes below 1e-6 or from 1e21 on, whose plain form would be a long
// row of zeros, take the exponent form, e.g. "1.5e+21" and "2e-7".
QString compactDecimalText(double value, QStringView decimalPoint);

} // namespace veltaro
