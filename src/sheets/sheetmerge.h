#pragma once

#include "core/result.h"
#include "sheets/sheet.h"

#include <QList>
#include <QStringList>

namespace veltaro::sheets {

class SheetStore;

// 合并盘点单: the counts of stock-take sheets of one shop added barcode by barcode into one new
// sheet, in the order the barcodes first come; the sheets merged stay as they are, marked as
// merged into it, and are sent no more. A count the service may have taken already (a line
// acknowledged, or whose send is unknown) cannot be added to again: such sheets are refused,
// as are fewer than two sheets, another kind or shop and a sheet merged before. The refusal
// lists every reason, for the operator; nothing is written then.
Result<SheetInfo, QStringList> mergeStockTakes(SheetStore &store, const QList<qint64> &sheetIds,
                                               const QString &title);

} // namespace veltaro::sheets
