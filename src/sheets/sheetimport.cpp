#include "sheets/sheetimport.h"

#include "batch/batchfile.h"

namespace veltaro::sheets {

namespace {

using batch::Column;

// Texts as the file has them, for the operator to see; only what the checks would read anyway
// differently (blanks around a barcode, full-width digits) is taken as they read it.
SheetLine lineOf(BatchKind kind, const batch::CheckedRow &row, const batch::BatchFile &file) {
    SheetLine line;
    line.barcode = row.goods.barcode;
    line.quantity = row.goods.quantity;
    if (kind == BatchKind::StockTake)
        return line;
    const auto price = [&file](Column column) {
        const int position = file.columns().position(column);
        return batch::halfWidthDigits(file.fields().value(position)).trimmed();
    };
    line.name = row.goods.name;
    line.goodsNo = row.goods.goodsNo;
    line.size = row.goods.size;
    line.costPrice = price(Column::CostPrice);
    line.retailPrice = price(Column::Price);
    line.memberPrice = price(Column::MemberPrice);
    // The file's values are the operator's own: a look-up must not replace them.
    line.typed = (line.name.isEmpty() ? 0U : unsigned(TypedName)) |
                 (line.size.isEmpty() ? 0U : unsigned(TypedSize)) |
                 (line.retailPrice.isEmpty() ? 0U : unsigned(TypedRetailPrice));
    return line;
}

} // namespace

Result<ImportedLines, batch::Problem> importSheet(const QString &path, BatchKind kind,
                                                  const QLocale &locale) {
    using Failure = Result<ImportedLines, batch::Problem>;
    batch::BatchFile file(kind, locale);
    if (!file.open(path))
        return Failure::failure(file.problem());
    ImportedLines imported;
    imported.ignoredColumns = file.columns().ignored();
    batch::CheckedRow row;
    bool anyRow = false;
    while (true) {
        switch (file.next(&row)) {
        case batch::RowSource::Status::Error:
            return Failure::failure(file.problem());
        case batch::RowSource::Status::End:
            if (!anyRow)
                return Failure::failure(batch::Problem(batch::Problem::Kind::NoRows));
            return imported;
        case batch::RowSource::Status::Row:
            break;
        }
        anyRow = true;
        imported.problems += row.problems;
        if (row.isValid(false)) {
            imported.lines.append(lineOf(kind, row, file));
            imported.fileLines.append(row.line);
        }
    }
}

} // namespace veltaro::sheets
