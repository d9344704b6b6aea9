#pragma once

#include "sheets/sheet.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

namespace veltaro::sheets {

// What may make a line book something the operator did not mean: asked about before a send.
struct FlaggedLine {
    enum class Flag {
        WrongCheckDigit,  // context: the digit it should end in
        UnknownBarcode,   // the search does not know it
        WaitingForLookup, // name and price may still come
        NoName,           // stock-in
        NoRetailPrice,    // stock-in: booked at 0
        ZeroQuantity,     // stock-in: books nothing
        InOtherSheet,     // stock-take; context: the other sheet's title, its count
    };
    int line = 0; // the line's row + 1
    Flag flag = Flag::WrongCheckDigit;
    QString barcode;
    QStringList context;
    bool operator==(const FlaggedLine &) const = default;
};

// Every flag of the lines that a send may book (acknowledged lines are not sent again), by line
// and in the order of the flags. `others`: the barcodes' counts in other sheets, by barcode.
QList<FlaggedLine> flaggedLines(BatchKind kind, const QList<SheetLine> &lines,
                                const QHash<QString, OtherCount> &others = {},
                                const QLocale &locale = QLocale());

} // namespace veltaro::sheets
