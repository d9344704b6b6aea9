/*
 * Reads the store's tables back into the record types, each method running one SELECT through
 * run() on the store's connection. A failed query is reported through fail() and gives an empty
 * list or no value, just as an empty table or an unknown key does, so only errorString() tells the
 * two apart. Columns are read by position, so each SELECT's column order must follow the order its
 * record is built in.
 */
#include "standin/store.h"

#include "standin/sqlsupport.h"

#include <QSqlError>
#include <QSqlQuery>

// Reading back what the store holds, for the admin commands and for tests.
namespace veltaro::standin {

using namespace sql;

namespace {

// An optional number is kept as two columns, its text and its scaled integer; a SQL NULL in the
// text column means the row had no such number, and the scaled column is then ignored.
std::optional<ExactNumber> numberFrom(const QVariant &text, const QVariant &scaled) {
    if (text.isNull())
        return std::nullopt;
    return ExactNumber{text.toString(), scaled.toLongLong()};
}

} // namespace

// No value both when no shop has this ID and when the query fails; only the failure goes through
// fail().
std::optional<PasswordHash> Store::shopPasswordHash(const QString &shopId) {
    QSqlQuery query(database());
    if (!run(query, "SELECT salt, password_key, iterations FROM shops WHERE shop_id = ?",
             {shopId})) {
        fail(QStringLiteral("cannot read the shop"), query.lastError().text());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return PasswordHash{query.value(0).toByteArray(), query.value(1).toByteArray(),
                        query.value(2).toInt()};
}

QList<StockInRecord> Store::latestStockIns(int limit) {
    QList<StockInRecord> records;
    QSqlQuery query(database());
    // Highest id first, at most limit rows, with limit bound as a parameter rather than written
    // into the SQL.
    if (!run(query,
             "SELECT id, received_at, shop_id, fendian, barcode, name, goods_no, costprice,"
             " costprice_cents, price, price_cents, price2, price2_cents, amount, amount_scaled,"
             " guige FROM stock_ins ORDER BY id DESC LIMIT ?",
             {limit})) {
        fail(QStringLiteral("cannot read stock-ins"), query.lastError().text());
        return records;
    }
    while (query.next()) {
        // The values fill StockIn in member order: the three optional prices come from the column
        // pairs 7 to 12 through numberFrom, while amount, columns 13 and 14, is built directly
        // with no null check.
        StockIn in{query.value(2).toString(),
                   query.value(3).toString(),
                   query.value(4).toString(),
                   query.value(5).toString(),
                   query.value(6).toString(),
                   numberFrom(query.value(7), query.value(8)),
                   numberFrom(query.value(9), query.value(10)),
                   numberFrom(query.value(11), query.value(12)),
                   {query.value(13).toString(), query.value(14).toLongLong()},
                   query.value(15).toString()};
        records.append({query.value(0).toLongLong(), timeFromText(query.value(1)), in});
    }
    return records;
}

QList<StockTakeRecord> Store::latestStockTakes(int limit) {
    QList<StockTakeRecord> records;
    QSqlQuery query(database());
    if (!run(query,
             "SELECT id, received_at, shop_id, fendian, barcode, amount, amount_scaled"
             " FROM stock_takes ORDER BY id DESC LIMIT ?",
             {limit})) {
        fail(QStringLiteral("cannot read stock-takes"), query.lastError().text());
        return records;
    }
    while (query.next()) {
        records.append({query.value(0).toLongLong(),
                        timeFromText(query.value(1)),
                        query.value(2).toString(),
                        query.value(3).toString(),
                        {query.value(4).toString(),
                         {query.value(5).toString(), query.value(6).toLongLong()}}});
    }
    return records;
}

QList<StockLevel> Store::stockLevels() {
    QList<StockLevel> levels;
    QSqlQuery query(database());
    // The LEFT JOIN keeps stock rows whose barcode the catalogue lacks; their NULL name becomes an
    // empty string. Rows come sorted by shop, then barcode.
    if (!run(query, "SELECT stock.shop_id, stock.barcode, goods.name, stock.quantity_scaled,"
                    " stock.updated_at FROM stock LEFT JOIN goods ON goods.barcode = stock.barcode"
                    " ORDER BY stock.shop_id, stock.barcode")) {
        fail(QStringLiteral("cannot read the stock"), query.lastError().text());
        return levels;
    }
    while (query.next()) {
        levels.append({query.value(0).toString(), query.value(1).toString(),
                       query.value(2).toString(), query.value(3).toLongLong(),
                       timeFromText(query.value(4))});
    }
    return levels;
}

} // namespace veltaro::standin
