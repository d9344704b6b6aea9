#pragma once

#include "batch/columns.h"
#include "batch/problem.h"
#include "core/messages.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace veltaro::batch {

// One record of the file, checked by the window's rules and ready to become a request.
struct CheckedRow {
    int line = 0;
    GoodsAddInput goods; // without the shop; a stock-take uses barcode and amount alone
    QList<Problem> problems;

    // Whether the row may be sent; with `strict`, a warning stops it as an error does.
    bool isValid(bool strict) const;
};

// Prices are read as the price fields read them, under `locale`, and refused rather than
// clamped when out of range or finer than cents.
CheckedRow checkRow(BatchKind kind, const ColumnMap &columns, int line, const QStringList &fields,
                    const QLocale &locale = QLocale());

// The checks checkRow makes of a barcode (trimmed, digits half-width) and of a quantity (digits
// half-width), for whatever else takes them from the operator: problems for `line`, in the order
// found. A wrong check digit is a warning.
QList<Problem> barcodeProblems(const QString &barcode, int line = 0);
QList<Problem> quantityProblems(const QString &quantity, int line = 0);

// The check digit an all-digit code of 8, 12 or 13 digits (EAN-8, UPC-A, EAN-13) should end in;
// nullopt for any other code.
std::optional<int> expectedCheckDigit(const QString &barcode);

// Full-width digits and point (０-９, ．) as the ASCII ones.
QString halfWidthDigits(QString text);

} // namespace veltaro::batch
