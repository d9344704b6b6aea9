/*
 * Reads and writes the store's sheets and lines. Each read checks mayRead(), runs one forward-only
 * query and fills the caller's output only after the query succeeds. Each write runs inside
 * write(), or inside change() or changeLine() when one sheet's changed time must move with it, so
 * all of its statements commit or are undone together. Enums are written as words from the tables
 * below and read back through them. Lines are ordered by a real position, which placeLine() takes
 * from positionFor() and renumbers when no room is left.
 */
#include "sheets/sheetstore.h"

#include "storage/sqlvalues.h"

#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <array>
#include <utility>

// The sheets and lines as the store reads and writes them.
namespace veltaro::sheets {

namespace {

using batch::Outcome;
using storage::sqlvalues::now;
using storage::sqlvalues::text;

// The words kept for each value, never its number.
template <typename Enum, size_t N> using Words = std::array<std::pair<Enum, const char *>, N>;

// The stock-take word is also what otherCounts() filters sheets by. sheetAt() reads a kind missing
// from this table as StockIn.
constexpr Words<BatchKind, 2> kKindWords{
    {{BatchKind::StockIn, "stock-in"}, {BatchKind::StockTake, "stock-take"}}};
constexpr Words<Lookup, 5> kLookupWords{{{Lookup::NotAsked, "not-asked"},
                                         {Lookup::Found, "found"},
                                         {Lookup::Unknown, "unknown"},
                                         {Lookup::Failed, "failed"},
                                         {Lookup::NotSearchable, "not-searchable"}}};
// The two acknowledged words also stand as literals in kSheetColumns, otherCounts(), deleteSheet()
// and the schema's lines_acknowledged index, so renaming one here means changing those too.
constexpr Words<Outcome, 8> kOutcomeWords{{{Outcome::Acknowledged, "acknowledged"},
                                           {Outcome::AcknowledgedBefore, "acknowledged-before"},
                                           {Outcome::Refused, "refused"},
                                           {Outcome::Failed, "failed"},
                                           {Outcome::Unknown, "unknown"},
                                           {Outcome::Waiting, "waiting"},
                                           {Outcome::NotSent, "not-sent"},
                                           {Outcome::Invalid, "invalid"}}};

// A linear search of the table. A value the table lacks gives an empty QString, not a failure.
template <typename Enum, size_t N> QString wordOf(const Words<Enum, N> &words, Enum value) {
    for (const auto &[known, word] : words) {
        if (known == value)
            return QString::fromLatin1(word);
    }
    return {};
}

// nullopt for a word this version does not know.
template <typename Enum, size_t N>
std::optional<Enum> valueOf(const Words<Enum, N> &words, const QVariant &word) {
    // A NULL column reads as an empty string, which matches no word, so a line with no outcome
    // reads back as nullopt.
    const QString written = word.toString();
    for (const auto &[value, known] : words) {
        if (written == QLatin1String(known))
            return value;
    }
    return std::nullopt;
}

// No outcome is bound as a null QVariant and stored as SQL NULL, which otherCounts() treats as not
// taken.
QVariant outcomeWord(std::optional<Outcome> outcome) {
    return outcome ? QVariant(wordOf(kOutcomeWords, *outcome)) : QVariant();
}

// The counts read only indexes: the list of sheets does not read every line.
const QString kSheetColumns =
    QStringLiteral("id, uid, kind, shop_id, title, created, changed,"
                   " (SELECT count(*) FROM lines WHERE sheet_id = sheets.id),"
                   " (SELECT count(*) FROM lines WHERE sheet_id = sheets.id"
                   " AND outcome IN ('acknowledged', 'acknowledged-before')),"
                   " merged_into FROM sheets");

// Reads the columns by index, in kSheetColumns' order. A NULL merged_into reads as 0, and a time
// text that does not parse gives an invalid QDateTime.
SheetInfo sheetAt(const QSqlQuery &query) {
    SheetInfo sheet;
    sheet.id = query.value(0).toLongLong();
    sheet.uid = query.value(1).toString();
    sheet.kind = valueOf(kKindWords, query.value(2)).value_or(BatchKind::StockIn);
    sheet.shopId = query.value(3).toString();
    sheet.title = query.value(4).toString();
    sheet.created = QDateTime::fromString(query.value(5).toString(), Qt::ISODateWithMs);
    sheet.changed = QDateTime::fromString(query.value(6).toString(), Qt::ISODateWithMs);
    sheet.lines = query.value(7).toInt();
    sheet.acknowledged = query.value(8).toInt();
    sheet.mergedInto = query.value(9).toLongLong();
    return sheet;
}

// The order must match lineValues(), the indexes lines() reads (one more, for id) and the
// placeholders of placeLine() (three more) and updateLine().
const QString kLineColumns = QStringLiteral(
    "barcode, name, goods_no, size, quantity, cost_price, retail_price, member_price, typed, "
    "lookup, outcome, detail, counted_at");

// The values bound for kLineColumns, in that order. The lookup is always written as a word from
// kLookupWords.
QVariantList lineValues(const SheetLine &line) {
    return {text(line.barcode),
            text(line.name),
            text(line.goodsNo),
            text(line.size),
            text(line.quantity),
            text(line.costPrice),
            text(line.retailPrice),
            text(line.memberPrice),
            line.typed,
            wordOf(kLookupWords, line.lookup),
            outcomeWord(line.outcome),
            text(line.detail),
            storage::sqlvalues::orNull(line.countedAt)};
}

} // namespace

// id DESC breaks ties: two sheets with the same changed text still come in a fixed order, the
// later-made first. On failure *sheets is left as it was.
bool SheetStore::sheets(QList<SheetInfo> *sheets) {
    if (!mayRead())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!run(query, u"SELECT " + kSheetColumns + u" ORDER BY changed DESC, id DESC"))
        return false;
    sheets->clear();
    while (query.next())
        sheets->append(sheetAt(query));
    return true;
}

// A missing id fails with the operator's text and leaves *sheet untouched.
bool SheetStore::sheet(qint64 sheetId, SheetInfo *sheet) {
    if (!mayRead())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!run(query, u"SELECT " + kSheetColumns + u" WHERE id = ?", {sheetId}))
        return false;
    if (!query.next())
        return fail(QStringLiteral("这张单据已经不在了"));
    *sheet = sheetAt(query);
    return true;
}

// Only stock-take sheets of the same shop count, and never this sheet or one merged into another.
// The %1 splice adds the barcode test, and the barcode value goes in just before the created time,
// matching the placeholders. Times are compared as text, and a line with no counted_at uses its
// sheet's creation.
bool SheetStore::otherCounts(const SheetInfo &sheet, const QString &barcode,
                             QHash<QString, OtherCount> *counts) {
    if (!mayRead())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // A line taken by the service before this sheet was begun is an earlier count, which this
    // sheet's replaces: not a count of the same goods elsewhere.
    if (!run(query,
             QStringLiteral("SELECT l.barcode, s.title, l.quantity FROM lines AS l"
                            " JOIN sheets AS s ON s.id = l.sheet_id"
                            " WHERE s.kind = ? AND s.shop_id = ? AND s.id <> ?"
                            " AND s.merged_into IS NULL%1"
                            " AND (l.outcome IS NULL"
                            " OR l.outcome NOT IN ('acknowledged', 'acknowledged-before')"
                            " OR coalesce(l.counted_at, s.created) >= ?)"
                            " ORDER BY s.changed DESC, s.id DESC")
                 .arg(barcode.isEmpty() ? QString() : QStringLiteral(" AND l.barcode = ?")),
             barcode.isEmpty()
                 ? QVariantList{wordOf(kKindWords, BatchKind::StockTake), text(sheet.shopId),
                                sheet.id, sheet.created.toString(Qt::ISODateWithMs)}
                 : QVariantList{wordOf(kKindWords, BatchKind::StockTake), text(sheet.shopId),
                                sheet.id, barcode, sheet.created.toString(Qt::ISODateWithMs)}))
        return false;
    // The rows come from the sheet changed last first, so the first row for a barcode wins. If a
    // barcode is on sheets changed at 10:00 and 11:00, the 11:00 sheet's title and quantity are
    // kept.
    counts->clear();
    while (query.next()) {
        const QString found = query.value(0).toString();
        if (!counts->contains(found))
            counts->insert(found, {query.value(1).toString(), query.value(2).toString()});
    }
    return true;
}

// Runs inside the caller's transaction. The new sheet's created and changed are the same text, and
// its id comes from lastInsertId().
bool SheetStore::insertSheet(QSqlQuery &query, BatchKind kind, const QString &shopId,
                             const QString &title, qint64 *sheetId) {
    const QString created = now();
    if (!run(query,
             QStringLiteral("INSERT INTO sheets (uid, kind, shop_id, title, created, changed)"
                            " VALUES (?, ?, ?, ?, ?, ?)"),
             {QUuid::createUuid().toString(QUuid::WithoutBraces), wordOf(kKindWords, kind),
              text(shopId), text(title), created, created}))
        return false;
    *sheetId = query.lastInsertId().toLongLong();
    return true;
}

// The sheet is read back after the commit. If that read fails, false is returned although the new
// sheet is already stored.
bool SheetStore::createSheet(BatchKind kind, const QString &shopId, const QString &title,
                             SheetInfo *sheet) {
    qint64 sheetId = 0;
    return write([&](QSqlQuery &query) {
               return insertSheet(query, kind, shopId, title, &sheetId);
           }) &&
           this->sheet(sheetId, sheet);
}

bool SheetStore::mergeSheets(const QList<qint64> &mergedIds, const QString &shopId,
                             const QString &title, const QList<SheetLine> &lines,
                             SheetInfo *merged) {
    // Everything, the new sheet included, is undone if any step fails. The lines are placed with
    // beforeLineId 0, so each is added after the last and they keep the list's order, at positions
    // 1, 2, 3 and so on.
    qint64 sheetId = 0;
    return write([&](QSqlQuery &query) {
               if (!insertSheet(query, BatchKind::StockTake, shopId, title, &sheetId))
                   return false;
               for (const SheetLine &line : lines) {
                   LinePlacement placement{line, 0};
                   if (!placeLine(query, sheetId, &placement))
                       return false;
               }
               // The merged_into IS NULL test makes the update of a sheet that is already merged,
               // or gone, touch no row.
               for (const qint64 mergedId : mergedIds) {
                   if (!run(query,
                            QStringLiteral("UPDATE sheets SET merged_into = ?, changed = ?"
                                           " WHERE id = ? AND merged_into IS NULL"),
                            {sheetId, now(), mergedId}))
                       return false;
                   // Zero rows also covers an id given twice in mergedIds: its second update finds
                   // it merged already, and the whole merge is refused.
                   if (query.numRowsAffected() != 1)
                       return fail(QStringLiteral("这张单据已经合并过了，或者已经不在了"));
               }
               return true;
           }) &&
           sheet(sheetId, merged);
}

// Goes through change() so the rename and the new changed time commit together.
bool SheetStore::renameSheet(qint64 sheetId, const QString &title) {
    return change(sheetId, [&](QSqlQuery &query) {
        return run(query, QStringLiteral("UPDATE sheets SET title = ? WHERE id = ?"),
                   {text(title), sheetId});
    });
}

// The merged sheets are freed first, while this sheet's lines can still be checked. The lines are
// deleted before the sheet that they reference. 'unknown' is counted as possibly taken. If no
// sheet row is deleted, the whole transaction is undone, the freeing included. write() is used
// because no sheet is left whose changed time could be set.
bool SheetStore::deleteSheet(qint64 sheetId) {
    return write([&](QSqlQuery &query) {
        // The sheets merged into it count again, unless the service may have taken its counts:
        // theirs, sent after, would then put older counts over them.
        return run(query,
                   QStringLiteral("UPDATE sheets SET merged_into = NULL WHERE merged_into = ?"
                                  " AND NOT EXISTS (SELECT 1 FROM lines WHERE sheet_id = ?"
                                  " AND outcome IN ('acknowledged', 'acknowledged-before',"
                                  " 'unknown'))"),
                   {sheetId, sheetId}) &&
               run(query, QStringLiteral("DELETE FROM lines WHERE sheet_id = ?"), {sheetId}) &&
               run(query, QStringLiteral("DELETE FROM sheets WHERE id = ?"), {sheetId}) &&
               (query.numRowsAffected() == 1 || fail(QStringLiteral("这张单据已经不在了")));
    });
}

// A count of -1 is bound as the LIMIT, which SQLite treats as no limit, so the default reads every
// line from `from` on.
bool SheetStore::lines(qint64 sheetId, QList<SheetLine> *lines, qsizetype from, qsizetype count) {
    if (!mayRead())
        return false;
    QSqlQuery query(database());
    // One query for the whole sheet, read once front to back: a sheet of many lines opens fast.
    query.setForwardOnly(true);
    if (!run(query,
             u"SELECT id, " + kLineColumns +
                 u" FROM lines WHERE sheet_id = ? ORDER BY position LIMIT ? OFFSET ?",
             {sheetId, count, from}))
        return false;
    lines->clear();
    while (query.next()) {
        SheetLine line;
        line.id = query.value(0).toLongLong();
        line.barcode = query.value(1).toString();
        line.name = query.value(2).toString();
        line.goodsNo = query.value(3).toString();
        line.size = query.value(4).toString();
        line.quantity = query.value(5).toString();
        line.costPrice = query.value(6).toString();
        line.retailPrice = query.value(7).toString();
        line.memberPrice = query.value(8).toString();
        line.typed = query.value(9).toUInt();
        // A word this version does not know reads as NotAsked. An unknown outcome word reads as no
        // outcome.
        line.lookup = valueOf(kLookupWords, query.value(10)).value_or(Lookup::NotAsked);
        line.outcome = valueOf(kOutcomeWords, query.value(11));
        line.detail = query.value(12).toString();
        line.countedAt = query.value(13).toString();
        lines->append(line);
    }
    return true;
}

// The position between the line `beforeLineId` and the one before it; after the last line for 0.
// nullopt when there is no room left between the two, or the line is not in the sheet.
std::optional<double> SheetStore::positionFor(QSqlQuery &query, qint64 sheetId,
                                              qint64 beforeLineId) {
    // For a sheet with positions 1, 2 and 3 the new line goes at 4. An empty sheet starts at 1.
    if (beforeLineId == 0) {
        if (!run(query, QStringLiteral("SELECT max(position) FROM lines WHERE sheet_id = ?"),
                 {sheetId}) ||
            !query.next())
            return std::nullopt;
        return query.value(0).isNull() ? 1.0 : query.value(0).toDouble() + 1;
    }
    // The subquery finds the position just below the line's. The line must belong to this sheet,
    // or no row comes back.
    if (!run(query,
             QStringLiteral("SELECT b.position, (SELECT max(a.position) FROM lines AS a"
                            " WHERE a.sheet_id = b.sheet_id AND a.position < b.position)"
                            " FROM lines AS b WHERE b.id = ? AND b.sheet_id = ?"),
             {beforeLineId, sheetId}) ||
        !query.next())
        return std::nullopt;
    const double after = query.value(0).toDouble();
    // With no line before it, an imaginary one 2 below is assumed. So a line placed before the
    // first line at 1 goes at 0, and the next one before that goes at -0.5.
    const double before = query.value(1).isNull() ? after - 2 : query.value(1).toDouble();
    // The midpoint: between 1 and 2 it is 1.5. Once the two doubles are so close that the midpoint
    // rounds onto one of them, the check returns nullopt.
    const double between = before + (after - before) / 2;
    if (between <= before || between >= after)
        return std::nullopt;
    return between;
}

bool SheetStore::placeLine(QSqlQuery &query, qint64 sheetId, LinePlacement *placement) {
    std::optional<double> position = positionFor(query, sheetId, placement->beforeLineId);
    // Renumbering only helps a placement between two lines. For the end, nullopt means the query
    // itself failed. After renumbering the positions run 1 to n in the old order and the position
    // is asked for again. A second nullopt means the line is not in this sheet.
    if (!position && placement->beforeLineId != 0) {
        // Lines put again and again at one place leave no room between two positions: the
        // sheet's lines are numbered afresh, in their order.
        if (!run(query,
                 QStringLiteral("UPDATE lines SET position = ordered.number FROM"
                                " (SELECT id, row_number() OVER (ORDER BY position) AS number"
                                " FROM lines WHERE sheet_id = ?) AS ordered"
                                " WHERE lines.id = ordered.id"),
                 {sheetId}))
            return false;
        position = positionFor(query, sheetId, placement->beforeLineId);
    }
    if (!position)
        return fail(QStringLiteral("单据文件写入失败"),
                    QStringLiteral("单据里没有第 %1 号行").arg(placement->beforeLineId));
    SheetLine &line = placement->line;
    // A line with an id binds it, and an id already in use makes the INSERT fail. Otherwise NULL
    // is bound and AUTOINCREMENT picks a new id.
    QVariantList values{line.id > 0 ? QVariant(line.id) : QVariant(), sheetId, *position};
    values.append(lineValues(line));
    if (!run(query,
             u"INSERT INTO lines (id, sheet_id, position, " + kLineColumns +
                 u") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             values))
        return false;
    // The id is written back into the placement, whether it was given or picked.
    line.id = query.lastInsertId().toLongLong();
    return true;
}

// Each placement sees the ones before it. Placing A and then B before X, at 2 with 1 before it,
// puts A at 1.5 and B at 1.75, giving A, B, X. A failure at any placement undoes the earlier ones.
bool SheetStore::insertLines(qint64 sheetId, QList<LinePlacement> *placements) {
    return change(sheetId, [&](QSqlQuery &query) {
        for (LinePlacement &placement : *placements) {
            if (!placeLine(query, sheetId, &placement))
                return false;
        }
        return true;
    });
}

// Works on a copy in a one-element list. The new id reaches *line only on success.
bool SheetStore::insertLine(qint64 sheetId, SheetLine *line, qint64 beforeLineId) {
    QList<LinePlacement> placements{{*line, beforeLineId}};
    if (!insertLines(sheetId, &placements))
        return false;
    line->id = placements.first().line.id;
    return true;
}

// The values follow the SET list's order, with the id appended last for the WHERE.
bool SheetStore::updateLine(const SheetLine &line) {
    return changeLine(line.id, [&](QSqlQuery &query) {
        QVariantList values = lineValues(line);
        values.append(line.id);
        return run(query,
                   QStringLiteral("UPDATE lines SET barcode = ?, name = ?, goods_no = ?, size = ?,"
                                  " quantity = ?, cost_price = ?, retail_price = ?,"
                                  " member_price = ?, typed = ?, lookup = ?, outcome = ?,"
                                  " detail = ?, counted_at = ? WHERE id = ?"),
                   values);
    });
}

// Only the outcome and detail change, but the sheet's changed time moves with them through
// changeLine().
bool SheetStore::setOutcome(qint64 lineId, std::optional<batch::Outcome> outcome,
                            const QString &detail) {
    return changeLine(lineId, [&](QSqlQuery &query) {
        return run(query, QStringLiteral("UPDATE lines SET outcome = ?, detail = ? WHERE id = ?"),
                   {outcomeWord(outcome), text(detail), lineId});
    });
}

// The sheet is found before change() begins its transaction, and finish() lets go of that read
// first. A missing line fails with its id in the detail.
bool SheetStore::changeLine(qint64 lineId, const std::function<bool(QSqlQuery &)> &writes) {
    QSqlQuery find(database());
    find.setForwardOnly(true);
    if (!run(find, QStringLiteral("SELECT sheet_id FROM lines WHERE id = ?"), {lineId}))
        return false;
    if (!find.next())
        return fail(QStringLiteral("单据文件写入失败"),
                    QStringLiteral("单据里没有第 %1 号行").arg(lineId));
    const qint64 sheetId = find.value(0).toLongLong();
    find.finish();
    return change(sheetId, writes);
}

// Each delete is limited to this sheet, so a line of another sheet counts as missing. An id listed
// twice deletes nothing the second time, and the whole removal is undone.
bool SheetStore::removeLines(qint64 sheetId, const QList<qint64> &lineIds) {
    return change(sheetId, [&](QSqlQuery &query) {
        for (const qint64 lineId : lineIds) {
            if (!run(query, QStringLiteral("DELETE FROM lines WHERE id = ? AND sheet_id = ?"),
                     {lineId, sheetId}))
                return false;
            if (query.numRowsAffected() != 1)
                return fail(QStringLiteral("单据文件写入失败"),
                            QStringLiteral("单据里没有第 %1 号行").arg(lineId));
        }
        return true;
    });
}

} // namespace veltaro::sheets
