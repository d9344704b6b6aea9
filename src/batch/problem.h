#pragma once

#include "batch/types.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace veltaro::batch {

// Something found in the input: data, so that the command line and the window can each show
// it their way; problemText() and problemMessage() give its words.
struct Problem {
    enum class Kind {
        // the file as a whole
        CannotOpen,      // value: the path
        Unreadable,      // not a seekable, readable file
        BomButNotUtf8,   // a UTF-8 mark, then bytes that are not UTF-8
        UnknownEncoding, // neither UTF-8 nor GB18030
        BrokenUtf8,      // UTF-8 but for a few bytes
        EncodingChanged, // the file changed since its encoding was decided
        UnclosedQuote,
        QuoteInField,
        TextAfterQuote,
        RecordTooLong,
        NoHeader,
        ResultsFileAsInput,
        ColumnTwice,    // context: the two positions, from 1
        MissingColumns, // context: each missing column's accepted names, the first the usual one
        StockInFileForStockTake, // context: the header cells that make it one
        CountFileForStockIn,
        NoRows,
        // a workbook (.xlsx) as a whole
        NotAWorkbook,      // not a zip, or a zip without a workbook in it
        OldWorkbook,       // the binary .xls of older spreadsheets
        WorkbookEncrypted, // a password to open, or encrypted parts
        WorkbookTooLarge,  // a zip bomb; context: "bytes" or "entries", and the limit
        WorkbookDoctype,   // XML with a DOCTYPE or entities; value: the part
        WorkbookBroken,    // value: the part, context: what is wrong with it
        SheetNotFound,     // value: the name asked for, context: the sheets there are
        SheetOfText,       // --sheet given for a text (CSV) file
        TooManyRows,       // context: the limit
        TooManyColumns,    // context: the limit
        // the batch in the journal; value: the source on record, context: when its batch began,
        // how many rows were acknowledged, when last, "in" or "take", how many are unknown
        ContentChanged, // other content where rows were acknowledged or may have been
        // stock-in rows acknowledged, or unknown, under other sources; value: the latest of
        // them, context: when its last row was acknowledged, how many rows match, how many
        // sources they are in, how many of the rows are unknown there, "continued" where
        // --continue answered other content at the source first, that source's title, and the
        // unknown rows' lines
        BookedElsewhere,
        EditedAfterAcknowledged, // a stock-in row, a warning; value: its barcode
        // a stock-take row's count, older than one of its barcode acknowledged under another
        // source since; value: the count, context: when it was made, that source, its count,
        // when it was acknowledged, the barcode, that source's title
        OlderCount,
        OlderCounts,     // the stop for them; context: how many rows
        RepeatedBarcode, // stock-take; value: the barcode, context: its lines
        IdenticalLines,  // stock-in, a warning; context: the lines
        // one record
        TooManyFields, // context: how many fields, how many the header has, the separator, and
                       // for a price split at a decimal comma its column, as written, the cure
        TooFewFields,  // context: how many fields, how many the header has
        // one cell
        LineBreak,
        ControlCharacter,
        TooLong,
        Empty,
        BarcodeAsNumber,
        WrongCheckDigit,
        NotQuantityCharacters,
        NotANumber,
        PriceUnreadable,
        PriceBelowZero,
        PriceTooLarge,
        PriceTooPrecise,
        PriceGrouping,
        BarcodeOnOtherLine,  // a stock-take sheet's; context: the other line's number
        FormulaWithoutValue, // a workbook's; value: the formula
        // a workbook's, a warning: a 12-digit number cell among 13-digit barcodes, its leading
        // zero maybe lost; value: the barcode
        ShortBarcodeNumber,
    };
    enum class Severity { Error, Warning };

    Problem() = default;
    explicit Problem(Kind what, int at = 0, std::optional<Column> in = std::nullopt,
                     QString written = {}, QStringList details = {},
                     Severity weight = Severity::Error)
        : kind(what)
        , severity(weight)
        , line(at)
        , column(in)
        , value(std::move(written))
        , context(std::move(details)) {}

    Kind kind = Kind::Unreadable;
    Severity severity = Severity::Error;
    int line = 0; // from 1; 0 when it concerns no one line
    std::optional<Column> column;
    QString value; // as written
    QStringList context;
};

} // namespace veltaro::batch
