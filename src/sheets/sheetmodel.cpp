/*
 * Holds one sheet's lines as an editable table backed by the store. load() reads the first lines
 * at once and readMore() fetches the rest in queued steps, while every change first calls
 * finishLoading() so the whole sheet is present. Edits, scans, imports and deletions are pushed
 * onto an undo stack as commands; putLines, takeLines and replaceLine write the store before
 * touching rows, and commandFailed records a failed write by clearing m_commandOk, which the
 * pushing method returns. countIn keeps the running pieces and cost totals for every line counted
 * in or out. A cached barcode-to-row map, rebuilt whenever m_openRowsStale is set, finds a
 * barcode's open line, and barcode look-ups go out through lookupWanted and come back through
 * applyLookup.
 */
#include "sheets/sheetmodel.h"

#include "batch/quantitysum.h"
#include "batch/rowcheck.h"
#include "batch/words.h"
#include "core/fieldrules.h"
#include "core/pricenumber.h"
#include "sheets/sheetcommands.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace veltaro::sheets {

namespace {

using batch::Column;
using batch::Problem;

// Fraction digits of the pieces (a quantity has at most kQuantityLimit characters) and of the
// cost (pieces times a price in cents).
constexpr int kPiecesScale = kQuantityLimit;
// Cost carries two more fraction digits than pieces, because pieces are multiplied by a price in
// cents.
constexpr int kCostScale = kPiecesScale + 2;

// Lines read before load() returns (more than a window shows), and then at each turn of the
// event loop: a few milliseconds each.
constexpr qsizetype kFirstLines = 200;
// With these sizes, a sheet of 5000 lines is read as 200 at load, then queued steps of 2000, 2000
// and 800; the short last step ends the load.
constexpr qsizetype kLinesPerStep = 2000;

// Each kind's columns in order; the last, of no field, is the line's state.
using Columns = QList<std::optional<Column>>;
// View columns follow these lists. columnField, columnOf, columnCount and headerData all pick the
// list by the sheet's kind, and any kind other than StockIn takes the stock-take list.
const Columns kStockInColumns = {
    Column::Barcode,   Column::Name,  Column::GoodsNo,     Column::Size, Column::Quantity,
    Column::CostPrice, Column::Price, Column::MemberPrice, std::nullopt,
};
const Columns kStockTakeColumns = {Column::Barcode, Column::Name, Column::Quantity, std::nullopt};

// The bit an edit of the field sets: what a look-up must not overwrite.
unsigned typedBit(Column field) {
    // Only name, size and retail price can be filled by a look-up, so only they have a typed bit;
    // every other field returns 0 and sets nothing.
    switch (field) {
    case Column::Name:
        return TypedName;
    case Column::Size:
        return TypedSize;
    case Column::Price:
        return TypedRetailPrice;
    default:
        return 0;
    }
}

bool isNumber(Column field) {
    return field == Column::Quantity || field == Column::CostPrice || field == Column::Price ||
           field == Column::MemberPrice;
}

// The pointer points into checked.problems and is valid only while checked lives.
const Problem *firstError(const batch::CheckedRow &checked) {
    for (const Problem &problem : checked.problems) {
        if (problem.severity == Problem::Severity::Error)
            return &problem;
    }
    return nullptr;
}

// A price as whole cents, when the price rules accept it.
std::optional<quint32> cents(const QString &price, const QLocale &locale) {
    // The cost-price rules parse the text, and the value is rounded to whole cents, so 12.34
    // becomes 1234.
    const batch::CheckedRow checked = batch::checkCell(Column::CostPrice, price, locale);
    if (firstError(checked))
        return std::nullopt;
    return quint32(std::llround(checked.goods.costPrice * 100));
}

} // namespace

// UTC ISO text with milliseconds, the same form the merge compares count times in.
QString countTime() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

SheetModel::SheetModel(SheetStore *store, const QLocale &locale, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
    , m_locale(locale)
    , m_pieces(kPiecesScale)
    , m_cost(kCostScale) {}

bool SheetModel::load(qint64 sheetId) {
    // Everything is cleared inside one reset, so a failed load leaves an empty sheet with id 0,
    // which counts as read-only.
    beginResetModel();
    m_undoStack.clear();
    m_lines.clear();
    m_sheet = SheetInfo();
    m_loading = false;
    m_pieces = DecimalSum(kPiecesScale);
    m_cost = DecimalSum(kCostScale);
    m_openRowsStale = true;
    m_lookupFailures.clear();
    SheetInfo sheet;
    QList<SheetLine> lines;
    // Only the first kFirstLines are read now; readMore brings the rest.
    const bool loaded =
        m_store->sheet(sheetId, &sheet) && m_store->lines(sheetId, &lines, 0, kFirstLines);
    if (loaded) {
        m_sheet = sheet;
        m_lines = std::move(lines);
        for (const SheetLine &line : std::as_const(m_lines))
            countIn(line, true);
        // A full first batch means more may follow. Exactly 200 lines also sets this; the next
        // step then reads none and ends the load.
        m_loading = m_lines.size() == kFirstLines;
    } else {
        // m_error keeps the store's message for a failed load.
        m_error = m_store->errorString();
    }
    endResetModel();
    Q_EMIT totalsChanged();
    // Look-ups are asked for every line read so far; each later batch asks from its own first row.
    askForLookups(0);
    if (m_loading)
        QMetaObject::invokeMethod(
            this, [this] { readMore(kLinesPerStep); }, Qt::QueuedConnection);
    else if (loaded)
        Q_EMIT this->loaded();
    return loaded;
}

bool SheetModel::readMore(qsizetype count) {
    // Once loading has ended this returns at once. That makes repeated finishLoading calls cheap
    // and turns a still-queued step into a no-op.
    if (!m_loading)
        return true;
    QList<SheetLine> lines;
    // Reads from the current line count onward, so each step continues where the last one stopped.
    if (!m_store->lines(m_sheet.id, &lines, m_lines.size(), count)) {
        Q_EMIT storeFailed(m_store->errorString());
        return false;
    }
    // A negative count, as finishLoading passes, ends the load whatever was read; otherwise a
    // batch shorter than asked marks the end.
    m_loading = count >= 0 && lines.size() == count;
    if (!lines.isEmpty()) {
        const qsizetype firstRow = m_lines.size();
        // Rows are announced as inserted at the end before they are appended, as the model
        // contract requires.
        beginInsertRows({}, int(firstRow), int(firstRow + lines.size() - 1));
        for (const SheetLine &line : std::as_const(lines))
            countIn(line, true);
        m_lines.append(std::move(lines));
        endInsertRows();
        m_openRowsStale = true;
        Q_EMIT totalsChanged();
        askForLookups(firstRow);
    }
    if (m_loading)
        QMetaObject::invokeMethod(
            this, [this] { readMore(kLinesPerStep); }, Qt::QueuedConnection);
    else
        Q_EMIT loaded();
    return true;
}

bool SheetModel::finishLoading() {
    // Reads all remaining lines at once. Every change calls this first so that rows, totals and
    // the open-row map cover the whole sheet; an unread line would otherwise hide a duplicate
    // barcode.
    return readMore(-1);
}

bool SheetModel::isReadOnly() const {
    // No sheet open, a sheet merged into another, or a read-only store each blocks every change.
    return m_sheet.id == 0 || m_sheet.mergedInto != 0 || m_store->isReadOnly();
}

std::optional<Column> SheetModel::columnField(int column) const {
    const Columns &columns =
        m_sheet.kind == BatchKind::StockIn ? kStockInColumns : kStockTakeColumns;
    // Out-of-range columns give no field, and so does the last column, the state column.
    return column >= 0 && column < columns.size() ? columns.at(column) : std::nullopt;
}

int SheetModel::columnOf(Column field) const {
    const Columns &columns =
        m_sheet.kind == BatchKind::StockIn ? kStockInColumns : kStockTakeColumns;
    for (qsizetype column = 0; column < columns.size(); ++column) {
        if (columns.at(column) == field)
            return int(column);
    }
    return -1;
}

int SheetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}

int SheetModel::columnCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return int(m_sheet.kind == BatchKind::StockIn ? kStockInColumns.size()
                                                  : kStockTakeColumns.size());
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row numbers and other roles come from the base class.
    if (orientation == Qt::Vertical || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const Columns &columns =
        m_sheet.kind == BatchKind::StockIn ? kStockInColumns : kStockTakeColumns;
    if (section < 0 || section >= columns.size())
        return {};
    return columnHeading(m_sheet.kind, columns.at(section));
}

QVariant SheetModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const SheetLine &line = m_lines.at(index.row());
    const std::optional<Column> field = columnField(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (field)
            return fieldOf(line, *field);
        // Before a send, the state says what is in doubt about the line: the mark in words.
        return line.outcome ? batch::outcomeText(*line.outcome) : markText(line);
    case Qt::ToolTipRole:
    // For a screen reader, which reads no tooltips.
    case Qt::AccessibleDescriptionRole:
        // In field columns the tooltip is the line's mark; in the state column it is the send
        // result's detail, or nothing before a send.
        return field ? markText(line)
               : line.outcome
                   ? batch::rowDetailText(*line.outcome, line.detail, batch::Teller::Window)
                   : QString();
    case Qt::TextAlignmentRole:
        if (field && isNumber(*field))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case LineMarkRole:
        return int(markOf(line));
    case LineMarkTextRole:
        return markText(line);
    default:
        return {};
    }
}

Qt::ItemFlags SheetModel::flags(const QModelIndex &index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    // Acknowledged lines stay selectable but are never editable.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const std::optional<Column> field = columnField(index.column());
    // A stock-take line's name is the barcode search's, not the operator's.
    const bool editable = field && !isReadOnly() && !m_lines.at(index.row()).isAcknowledged() &&
                          (m_sheet.kind == BatchKind::StockIn || field != Column::Name);
    return editable ? flags | Qt::ItemIsEditable : flags;
}

bool SheetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    // flags() repeats the read-only and acknowledged checks. finishLoading brings in the full
    // sheet before the duplicate-barcode check runs.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !finishLoading())
        return false;
    const int row = index.row();
    // An editable index always has a field, because flags gives the state column no edit flag.
    const Column field = *columnField(index.column());
    const QString text = value.toString();
    const batch::CheckedRow checked = batch::checkCell(field, text, m_locale);
    if (const Problem *error = firstError(checked)) {
        Problem problem = *error;
        problem.line = row + 1;
        Q_EMIT editRefused(row, index.column(), problem);
        return false;
    }
    // What the batch reads: the barcode trimmed, digits half-width; the rest as entered.
    const QString entered = field == Column::Barcode    ? checked.goods.barcode
                            : field == Column::Quantity ? checked.goods.quantity
                                                        : text;
    const SheetLine &before = m_lines.at(row);
    // An edit that changes nothing pushes no command and still counts as done.
    if (fieldOf(before, field) == entered)
        return true;
    SheetLine after = before;
    fieldOf(after, field) = entered;
    // Marks the field as typed, so a later look-up answer leaves it alone.
    after.typed |= typedBit(field);
    after.countedAt = countTime();
    if (field == Column::Barcode) {
        if (m_sheet.kind == BatchKind::StockTake) {
            // On a stock-take each barcode has one open line; the refusal names the other line,
            // 1-based. The line's own barcode never gets here, because an unchanged value returned
            // above.
            if (const int other = openRowOf(entered); other >= 0) {
                Q_EMIT editRefused(row, index.column(),
                                   Problem(Problem::Kind::BarcodeOnOtherLine, row + 1,
                                           Column::Barcode, entered, {QString::number(other + 1)}));
                return false;
            }
        }
        // What the search said of the old barcode says nothing of the new one.
        after.lookup = Lookup::NotAsked;
        // Fields filled from the old barcode's answer are emptied; fields the operator typed stay.
        for (const Column filled : {Column::Name, Column::Size, Column::Price}) {
            if (!(after.typed & typedBit(filled)))
                fieldOf(after, filled).clear();
        }
    }
    // Set before the push, which runs the command; commandFailed clears it when the store write
    // fails.
    m_commandOk = true;
    m_undoStack.push(new ChangeLineCommand(
        this, row, before, after,
        editLineCommandText(row + 1, headerData(index.column(), Qt::Horizontal).toString())));
    return m_commandOk;
}

std::optional<int> SheetModel::scan(const QString &barcode, const QString &quantity,
                                    const QString &countedAt) {
    if (!finishLoading())
        return std::nullopt;
    if (isReadOnly()) {
        // The message names whichever of the three read-only causes applies.
        Q_EMIT storeFailed(m_store->isReadOnly() ? m_store->errorString()
                           : m_sheet.id == 0     ? noSheetOpenText()
                                                 : mergedSheetText());
        return std::nullopt;
    }
    const batch::CheckedRow code = batch::checkCell(Column::Barcode, barcode, m_locale);
    if (const Problem *error = firstError(code))
        return refuseScan(*error);
    const batch::CheckedRow amount = batch::checkCell(Column::Quantity, quantity, m_locale);
    if (const Problem *error = firstError(amount))
        return refuseScan(*error);

    // The barcode as the checks normalised it, so the same code scanned with other-width digits
    // meets the same line.
    const QString scanned = code.goods.barcode;
    m_commandOk = true;
    // A barcode already on an open line adds to that line instead of making a new one, on both
    // kinds of sheet.
    int row = openRowOf(scanned);
    if (row >= 0) {
        const SheetLine &before = m_lines.at(row);
        SheetLine after = before;
        // Quantities are summed as text by addQuantities: a line of 3 scanned with 2 becomes 5.
        after.quantity = batch::addQuantities(before.quantity, amount.goods.quantity);
        // An empty countedAt takes the current time; the caller may pass the time of the scan
        // instead.
        after.countedAt = countedAt.isEmpty() ? countTime() : countedAt;
        // A line's quantity that was no number, or a sum that no longer fits the field.
        const batch::CheckedRow sum = batch::checkCell(Column::Quantity, after.quantity, m_locale);
        if (const Problem *error = firstError(sum)) {
            Problem problem = *error;
            problem.line = row + 1;
            return refuseScan(problem);
        }
        m_undoStack.push(new ChangeLineCommand(this, row, before, after, scanCommandText(scanned)));
    } else {
        SheetLine line;
        line.barcode = scanned;
        line.quantity = amount.goods.quantity;
        line.countedAt = countedAt.isEmpty() ? countTime() : countedAt;
        // A new line goes at the end, so its row is the current count.
        row = int(m_lines.size());
        m_undoStack.push(new LinesCommand(this, LinesCommand::Change::Add, {row}, {line},
                                          scanCommandText(scanned)));
    }
    // Returns the row scanned into, or none when the store write failed.
    return m_commandOk ? std::optional(row) : std::nullopt;
}

int SheetModel::appendLines(const QList<SheetLine> &lines, const QList<int> &fileLines,
                            QList<batch::Problem> *leftOut) {
    if (isReadOnly() || !finishLoading())
        return -1;
    QList<int> rows;
    QList<SheetLine> added;
    QHash<QString, int> addedRows;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SheetLine line = lines.at(i);
        // Id, outcome and detail from the file are dropped, so each imported line is new and
        // unsent.
        line.id = 0;
        line.outcome.reset();
        line.detail.clear();
        line.countedAt = countTime();
        if (m_sheet.kind == BatchKind::StockTake) {
            // A barcode already open in the sheet, or kept earlier in this same import, is left
            // out. The problem carries the later line's file line (0 when fileLines is short) and
            // the first line's 1-based row.
            int other = openRowOf(line.barcode);
            if (other < 0)
                other = addedRows.value(line.barcode, -1);
            if (other >= 0) {
                leftOut->append(Problem(Problem::Kind::BarcodeOnOtherLine, fileLines.value(i),
                                        Column::Barcode, line.barcode,
                                        {QString::number(other + 1)}));
                continue;
            }
            // Rows of kept lines continue after the current last row, in the order they are kept.
            addedRows.insert(line.barcode, int(m_lines.size() + added.size()));
        }
        rows.append(int(m_lines.size() + added.size()));
        added.append(line);
    }
    // When every line is left out, nothing is pushed and 0 is returned; -1 is reserved for
    // failures.
    if (added.isEmpty())
        return 0;
    const int count = int(added.size());
    m_commandOk = true;
    m_undoStack.push(new LinesCommand(this, LinesCommand::Change::Add, std::move(rows),
                                      std::move(added), importCommandText(count)));
    return m_commandOk ? count : -1;
}

std::optional<int> SheetModel::refuseScan(const batch::Problem &problem) {
    Q_EMIT scanRefused(problem);
    return std::nullopt;
}

bool SheetModel::removeLines(QList<int> rows) {
    if (isReadOnly() || !finishLoading())
        return false;
    // Sorted and deduplicated so each row is removed once; rows out of range or acknowledged are
    // dropped without a message.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<int> removed;
    for (const int row : std::as_const(rows)) {
        if (row >= 0 && row < m_lines.size() && !m_lines.at(row).isAcknowledged())
            removed.append(row);
    }
    if (removed.isEmpty())
        return false;
    const qsizetype count = removed.size();
    m_commandOk = true;
    m_undoStack.push(new LinesCommand(this, LinesCommand::Change::Remove, std::move(removed), {},
                                      deleteCommandText(count)));
    return m_commandOk;
}

void SheetModel::applyLookup(const QString &barcode, Lookup lookup,
                             const std::optional<BarcodeSearchResult> &result, int failures) {
    if (isReadOnly() || !finishLoading())
        return;
    if (lookup == Lookup::Failed)
        m_lookupFailures.insert(barcode, failures);
    else
        m_lookupFailures.remove(barcode);
    for (int row = 0; row < m_lines.size(); ++row) {
        const SheetLine &line = m_lines.at(row);
        // A line that was sent keeps what was sent: a name filled in later would make an
        // acknowledged line look edited, and an unknown one no longer the line that may be
        // booked. A failure takes nothing from a line that has its answer or its typed name.
        if (line.barcode != barcode || line.outcome || m_linesInSend.contains(line.id) ||
            (lookup == Lookup::Failed && !line.waitsForLookup()))
            continue;
        SheetLine found = line;
        found.lookup = lookup;
        // Typed fields are left alone. Size and price are taken only on stock-in sheets, and only
        // a price the price rules accept.
        if (result) {
            // As the stock window's fields take them: cut to the field's length.
            if (!(found.typed & TypedName))
                found.name = result->name.left(kNameLimit);
            if (m_sheet.kind == BatchKind::StockIn && !(found.typed & TypedSize))
                found.size = result->size.left(kSizeLimit);
            if (m_sheet.kind == BatchKind::StockIn && !(found.typed & TypedRetailPrice) &&
                !firstError(batch::checkCell(Column::Price, result->price, m_locale)))
                found.retailPrice = result->price;
        }
        if (found != line) {
            // A real change is written to the store directly through replaceLine, not pushed onto
            // the undo stack.
            if (!replaceLine(row, found)) {
                // On a write failure the remaining rows are left as they were.
                Q_EMIT storeFailed(m_store->errorString());
                return;
            }
        } else if (lookup == Lookup::Failed) {
            // Failed again: the count of tries in its state.
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    }
}

bool SheetModel::wantsLookup(const QString &barcode) const {
    // A sheet that cannot change takes no answer.
    return !isReadOnly() &&
           std::any_of(m_lines.cbegin(), m_lines.cend(), [&barcode](const SheetLine &line) {
               return line.barcode == barcode && line.waitsForLookup();
           });
}

void SheetModel::askForLookups(qsizetype fromRow) {
    if (isReadOnly())
        return;
    // Each barcode is asked for at most once per call, however many lines carry it.
    QSet<QString> asked;
    for (qsizetype row = fromRow; row < m_lines.size(); ++row) {
        const SheetLine &line = m_lines.at(row);
        if (line.waitsForLookup() && !asked.contains(line.barcode)) {
            asked.insert(line.barcode);
            Q_EMIT lookupWanted(line.barcode);
        }
    }
}

bool SheetModel::setOutcome(qint64 lineId, std::optional<batch::Outcome> outcome,
                            const QString &detail) {
    if (!finishLoading())
        return false;
    const auto found = std::find_if(m_lines.cbegin(), m_lines.cend(),
                                    [lineId](const SheetLine &line) { return line.id == lineId; });
    // Either failure leaves the line unchanged, with m_error saying why.
    if (found == m_lines.cend() || !m_store->setOutcome(lineId, outcome, detail)) {
        m_error = found == m_lines.cend() ? noSuchLineText() : m_store->errorString();
        return false;
    }
    const int row = int(found - m_lines.cbegin());
    SheetLine &line = m_lines[row];
    line.outcome = outcome;
    line.detail = detail;
    // An acknowledged line can no longer change, so the undo history that could alter it is
    // dropped; the line also leaves the open-row map.
    if (line.isAcknowledged()) {
        m_undoStack.clear();
        m_openRowsStale = true;
    }
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

SheetModel::Totals SheetModel::totals() const {
    // Pieces are shown at their own scale and cost at two digits; a stock-take sheet shows no
    // cost.
    return {int(m_lines.size()), m_pieces.text(kPiecesScale, true),
            m_sheet.kind == BatchKind::StockIn ? m_cost.text(2, false) : QString()};
}

int SheetModel::findBarcode(const QString &text, int fromRow) {
    if (!finishLoading())
        return -1;
    // The search text is normalised the way barcodes are, so full-width digits find half-width
    // ones.
    const QString wanted = trimmedText(batch::halfWidthDigits(text));
    const int count = int(m_lines.size());
    if (wanted.isEmpty() || count == 0)
        return -1;
    // The search wraps around and accepts partial matches: from row 8 of 10 it tries 8, 9, 0 and
    // on to 7.
    const int start = std::clamp(fromRow, 0, count - 1);
    for (int step = 0; step < count; ++step) {
        const int row = (start + step) % count;
        if (m_lines.at(row).barcode.contains(wanted))
            return row;
    }
    return -1;
}

QHash<QString, OtherCount> SheetModel::otherCounts(const QString &barcode) {
    QHash<QString, OtherCount> counts;
    // A hint: a store that cannot read it now says nothing rather than stopping the scan.
    if (m_sheet.kind != BatchKind::StockTake || !m_store->otherCounts(m_sheet, barcode, &counts))
        counts.clear();
    return counts;
}

void SheetModel::setLinesInSend(const QSet<qint64> &lineIds) {
    // ended is true when a send was running and the new set is empty.
    const bool ended = isSending() && lineIds.isEmpty();
    m_linesInSend = lineIds;
    // Lines in a send are not open, so the map is rebuilt.
    m_openRowsStale = true;
    // An answer that came meanwhile was not applied to them: it is asked for again.
    if (ended)
        askForLookups(0);
}

int SheetModel::openRowOf(const QString &barcode) {
    // Rebuilt lazily on the first call after anything that could move rows or close lines. Later
    // rows overwrite earlier ones, so with duplicate barcodes the last open row wins.
    if (m_openRowsStale) {
        m_openRows.clear();
        for (int row = 0; row < m_lines.size(); ++row) {
            const SheetLine &line = m_lines.at(row);
            if (!line.isAcknowledged() && !m_linesInSend.contains(line.id))
                m_openRows.insert(line.barcode, row);
        }
        m_openRowsStale = false;
    }
    return m_openRows.value(barcode, -1);
}

void SheetModel::countIn(const SheetLine &line, bool adding) {
    // A quantity that does not parse adds nothing to either total, both coming in and going out,
    // so the sums stay consistent.
    const std::optional<DecimalSum> pieces = DecimalSum::parse(line.quantity, kPiecesScale);
    if (!pieces)
        return;
    const auto count = [adding](DecimalSum &total, const DecimalSum &share) {
        if (adding)
            total.add(share);
        else
            total.subtract(share);
    };
    count(m_pieces, *pieces);
    if (m_sheet.kind != BatchKind::StockIn)
        return;
    // Cost counts only when the cost price parses: the pieces times the price in cents, at two
    // fraction digits.
    if (const std::optional<quint32> price = cents(line.costPrice, m_locale))
        count(m_cost, pieces->times(*price, 2));
}

SheetModel::LineMark SheetModel::markOf(const SheetLine &line) const {
    // Checked first, so a wrong check digit outranks the look-up marks. The barcode's last
    // character is compared with the digit it should end with.
    if (const std::optional<int> digit = batch::expectedCheckDigit(line.barcode);
        digit && *digit != line.barcode.back().digitValue())
        return LineMark::WrongCheckDigit;
    if (line.lookup == Lookup::Unknown)
        return LineMark::UnknownBarcode;
    // Only while it is tried again: a typed name or an outcome ends the search.
    if (line.lookup == Lookup::Failed && line.waitsForLookup())
        return LineMark::LookupFailed;
    return LineMark::None;
}

QString SheetModel::markText(const SheetLine &line) const {
    switch (markOf(line)) {
    case LineMark::None:
        break;
    case LineMark::WrongCheckDigit:
        return batch::problemMessage(
            Problem(Problem::Kind::WrongCheckDigit, 0, Column::Barcode, line.barcode,
                    {QString::number(*batch::expectedCheckDigit(line.barcode))},
                    Problem::Severity::Warning));
    case LineMark::UnknownBarcode:
        return unknownBarcodeText(m_sheet.kind);
    case LineMark::LookupFailed:
        return lookupFailedText(m_lookupFailures.value(line.barcode));
    }
    return {};
}

bool SheetModel::putLines(const QList<int> &rows, QList<SheetLine> *lines) {
    // Each line goes before the one that stands at its row once the lines before it are in.
    QList<LinePlacement> placements;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Each row is shifted down by the number of lines placed before it, giving its place in
        // the list as it stands now. For rows 2 and 5, the second line goes before today's row 4;
        // 0 stands for after the last line.
        const qsizetype at = rows.at(i) - i;
        placements.append({lines->at(i), at < m_lines.size() ? m_lines.at(at).id : 0});
    }
    if (!m_store->insertLines(m_sheet.id, &placements))
        return false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        (*lines)[i].id = placements.at(i).line.id;
        const SheetLine &line = lines->at(i);
        // Rows go in one by one in ascending order, so each index is right once the earlier lines
        // are in.
        beginInsertRows({}, rows.at(i), rows.at(i));
        m_lines.insert(rows.at(i), line);
        endInsertRows();
        countIn(line, true);
        if (line.waitsForLookup())
            Q_EMIT lookupWanted(line.barcode);
    }
    // A line added at the end keeps the other lines' rows.
    if (!m_openRowsStale && rows.size() == 1 && rows.first() == m_lines.size() - 1)
        m_openRows.insert(lines->first().barcode, rows.first());
    else
        m_openRowsStale = true;
    Q_EMIT totalsChanged();
    return true;
}

bool SheetModel::takeLines(const QList<int> &rows, QList<SheetLine> *lines) {
    lines->clear();
    QList<qint64> ids;
    for (const int row : rows) {
        lines->append(m_lines.at(row));
        ids.append(m_lines.at(row).id);
    }
    // The store comes first: on failure no row is touched.
    if (!m_store->removeLines(m_sheet.id, ids))
        return false;
    // Removed from the highest index down so the lower indexes stay valid; this relies on rows
    // ascending, as removeLines passes them.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        beginRemoveRows({}, rows.at(i), rows.at(i));
        countIn(m_lines.takeAt(rows.at(i)), false);
        endRemoveRows();
    }
    m_openRowsStale = true;
    Q_EMIT totalsChanged();
    return true;
}

bool SheetModel::replaceLine(int row, const SheetLine &line) {
    // The store comes first: on failure the row keeps its old line.
    if (!m_store->updateLine(line))
        return false;
    SheetLine &current = m_lines[row];
    const bool newBarcode = current.barcode != line.barcode;
    // A new barcode, or a line waiting again (a typed name undone): the search is asked.
    const bool lookUp = line.waitsForLookup() && (newBarcode || !current.waitsForLookup());
    // The old line is counted out and the new one in, so the totals follow any change of quantity
    // or cost price.
    countIn(current, false);
    current = line;
    countIn(current, true);
    if (newBarcode)
        m_openRowsStale = true;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    Q_EMIT totalsChanged();
    if (lookUp)
        Q_EMIT lookupWanted(line.barcode);
    return true;
}

// The history no longer matches the store: it goes, after the stack has finished with the
// command that failed.
void SheetModel::commandFailed() {
    m_commandOk = false;
    Q_EMIT storeFailed(m_store->errorString());
    QMetaObject::invokeMethod(
        this, [this] { m_undoStack.clear(); }, Qt::QueuedConnection);
}

} // namespace veltaro::sheets
