#pragma once

#include <QString>
#include <QStringView>

// How a workbook's cells read as the operator sees them in a spreadsheet.
namespace veltaro::batch {

// A number cell's value as a spreadsheet shows it: at most 15 significant digits, so that a float
// stored as 12.300000000000001 reads 12.3 and a barcode 6901234567892 keeps all its digits,
// without exponent or ".0". A whole number padded with zeros to `minimumDigits`, as its cell's
// number format shows it. A number of more than 15 digits keeps its exponent: its last digits
// were lost when the spreadsheet took it as a number. Text that is no number stays as written.
QString numberAsShown(const QString &value, int minimumDigits = 0);

// How many digits a number format shows at least before the point, e.g. 13 for
// "0000000000000"; 0 for a format that is not a plain number of zeros and #.
int formatDigits(const QString &formatCode);

// A workbook's text with its escapes of characters XML cannot hold (_x000D_) undone.
QString unescapedCellText(const QString &text);

// The column of a cell reference such as "C7", from 0, and `limit` for any column beyond; -1
// when it has no letters.
int referenceColumn(QStringView reference, int limit);

} // namespace veltaro::batch
