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
    qint64 lineId = 0;      // a sheet line's id; 0 for a file's row
    QString countedAt = {}; // a sheet's count: when it was made (UTC, ISO 8601)
    // A sheet's line that its store shows acknowledged: one the journal does not know, nor any
    // other source's rows, was acknowledged where the journal lost it and is not sent again.
    bool shownAcknowledged = false;
    // A sheet's line that its store shows 未知: it stays unknown, whatever changed in it since or
    // whichever source it matched then, until the operator says to send it again.
    bool shownUnknown = false;

    // Whether the row may be sent; with `strict`, a warning stops it as an error does.
    bool isValid(bool strict) const;
};

// A row's cells by column, whatever the source (a file maps its record's positions with
// ColumnMap::cellsOf()). Prices are read as the price fields read them, under `locale`, and
// refused rather than clamped when out of range or finer than cents.
CheckedRow checkRow(BatchKind kind, int line, const RowCells &cells,
                    const QLocale &locale = QLocale());

// One cell checked as checkRow checks it in its column, e.g. a cell edited in place: its problems
// (line 0) and, in the goods, what a request would carry (the barcode trimmed, digits half-width).
CheckedRow checkCell(Column column, const QString &text, const QLocale &locale = QLocale());

// The check digit an all-digit code of 8, 12 or 13 digits (EAN-8, UPC-A, EAN-13) should end in;
// nullopt for any other code.
std::optional<int> expectedCheckDigit(const QString &barcode);

// Full-width digits and point (０-９, ．) as the ASCII ones.
QString halfWidthDigits(QString text);

} // namespace veltaro::batch
