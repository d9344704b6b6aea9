#pragma once

#include "batch/columns.h"
#include "batch/types.h"

#include <QDateTime>
#include <QString>
#include <optional>

// What a sheet and its lines are, shared by the store, the model, importing and sending.
namespace veltaro::sheets {

using batch::BatchKind;

// What the barcode search said of a line's barcode. Only a clean "not found" makes it Unknown;
// a search that got no clear answer is Failed and tried again.
enum class Lookup { NotAsked, Found, Unknown, Failed, NotSearchable };

// The fields of a stock-in line the operator typed: a look-up never overwrites them.
enum TypedField : unsigned {
    TypedName = 1U << 0,
    TypedSize = 1U << 1,
    TypedRetailPrice = 1U << 2,
};

// One line of a sheet. Texts are kept as entered (prices and quantities as the fields show them,
// read by the batch's rules when the sheet is checked), so that nothing is rounded before the
// operator sees it. A stock-take line uses barcode, name (from the look-up) and quantity.
struct SheetLine {
    qint64 id = 0; // the store's key; 0 until stored
    QString barcode;
    QString name;
    QString goodsNo;
    QString size;
    QString quantity;
    QString costPrice;
    QString retailPrice;
    QString memberPrice;
    unsigned typed = 0; // TypedField bits
    // When its count was made: its last scan or edit (UTC, ISO 8601); empty for a line kept by a
    // version before, whose sheet's creation stands in.
    QString countedAt;
    Lookup lookup = Lookup::NotAsked;
    // The last send's outcome of this line and the service's message; none before it was sent.
    std::optional<batch::Outcome> outcome;
    QString detail;

    bool isAcknowledged() const {
        return outcome == batch::Outcome::Acknowledged ||
               outcome == batch::Outcome::AcknowledgedBefore;
    }
    // The search is asked for a line until it answers clearly, while the line has no outcome; a
    // name typed stops the retries, not the first try (an imported line's name may come with a
    // barcode the service does not know, which the search tells).
    bool waitsForLookup() const {
        return !outcome &&
               (lookup == Lookup::NotAsked || (lookup == Lookup::Failed && !(typed & TypedName)));
    }
    bool operator==(const SheetLine &) const = default;
};

// The line's text in a column of the batch's files, to read or, on a line that may change, to set.
template <typename Line> auto &fieldOf(Line &line, batch::Column field) {
    switch (field) {
    case batch::Column::Barcode:
        return line.barcode;
    case batch::Column::Name:
        return line.name;
    case batch::Column::GoodsNo:
        return line.goodsNo;
    case batch::Column::Size:
        return line.size;
    case batch::Column::CostPrice:
        return line.costPrice;
    case batch::Column::Price:
        return line.retailPrice;
    case batch::Column::MemberPrice:
        return line.memberPrice;
    case batch::Column::Quantity:
        break;
    }
    return line.quantity;
}

// A count of a barcode in another stock-take sheet of the same shop that the service has not
// taken, or took while this sheet was counted: whichever is sent last stands, not their sum.
struct OtherCount {
    QString title;
    QString quantity;
    bool operator==(const OtherCount &) const = default;
};

enum class SheetState { Draft, PartlySent, Sent, Merged };

// A sheet as the list of sheets shows it.
struct SheetInfo {
    qint64 id = 0;
    // Never reused, unlike the store's key: the journal knows the sheet's rows by it.
    QString uid;
    BatchKind kind = BatchKind::StockIn;
    QString shopId;
    QString title;
    QDateTime created;
    QDateTime changed;
    int lines = 0;
    int acknowledged = 0;  // lines the service acknowledged
    qint64 mergedInto = 0; // the stock-take sheet its counts went into; 0 for none

    // Draft until a line is acknowledged; sent once every line is; merged into another for good.
    SheetState state() const;
};

} // namespace veltaro::sheets
