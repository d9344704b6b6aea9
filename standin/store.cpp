/*
 * Keeps shops, the goods catalogue, the stock-ins and stock-takes received, and each shop's
 * current stock in one SQLite file, through a Qt Sql connection whose name is unique to each
 * Store. open() comes first: it opens the connection, checks the schema version and creates the
 * tables when the file has none. Every change runs inside one WriteTransaction whose destructor
 * rolls back on any early return, undoing what the change had written. Problems are kept in
 * m_error through fail() and failStatus(), which also log them; logins and goods lookups only read
 * and take no transaction.
 */
#include "standin/store.h"

#include "core/result.h"

#include "standin/decimal.h"
#include "standin/logging.h"
#include "standin/sqlsupport.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace veltaro::standin {

using namespace sql;

namespace {

// Kept in SQLite's user_version: a new file reads 0 and gets the schema, a file at this version is
// used as it is, and a higher one is refused.
constexpr int kSchemaVersion = 1;
// Both length limits count QString characters, that is UTF-16 code units.
constexpr int kMaxShopIdLength = 6;
constexpr int kMaxPasswordLength = 20;

// Stock-ins and stock-takes keep each number's text as received beside its scaled integer. The
// three price pairs of stock_ins are the only columns that may be NULL, for prices the request
// left out. The stock table holds one row per shop and barcode.
const char *const kSchema[] = {
    "CREATE TABLE shops ("
    " shop_id TEXT PRIMARY KEY NOT NULL,"
    " salt BLOB NOT NULL,"
    " password_key BLOB NOT NULL,"
    " iterations INTEGER NOT NULL,"
    " created_at TEXT NOT NULL)",
    "CREATE TABLE goods ("
    " barcode TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL,"
    " guige TEXT NOT NULL,"
    " price_cents INTEGER NOT NULL)",
    "CREATE TABLE stock_ins ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " received_at TEXT NOT NULL,"
    " shop_id TEXT NOT NULL REFERENCES shops(shop_id),"
    " fendian TEXT NOT NULL,"
    " barcode TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " goods_no TEXT NOT NULL,"
    " costprice TEXT, costprice_cents INTEGER,"
    " price TEXT, price_cents INTEGER,"
    " price2 TEXT, price2_cents INTEGER,"
    " amount TEXT NOT NULL, amount_scaled INTEGER NOT NULL,"
    " guige TEXT NOT NULL)",
    "CREATE TABLE stock_takes ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " received_at TEXT NOT NULL,"
    " shop_id TEXT NOT NULL REFERENCES shops(shop_id),"
    " fendian TEXT NOT NULL,"
    " barcode TEXT NOT NULL,"
    " amount TEXT NOT NULL, amount_scaled INTEGER NOT NULL)",
    "CREATE TABLE stock ("
    " shop_id TEXT NOT NULL REFERENCES shops(shop_id),"
    " barcode TEXT NOT NULL,"
    " quantity_scaled INTEGER NOT NULL,"
    " updated_at TEXT NOT NULL,"
    " PRIMARY KEY (shop_id, barcode))",
};

QString nextConnectionName() {
    // The atomic counter gives every Store its own connection name, e.g. veltaro-standin-store-0
    // for the first, so two stores in one process never share a connection.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("veltaro-standin-store-%1").arg(counter.fetchAndAddRelaxed(1));
}

bool hasControlCharacter(const QString &text) {
    // Other_Control is the Unicode Cc category, which holds characters such as tab, newline and
    // NUL.
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

QVariant optionalText(const std::optional<ExactNumber> &number) {
    // Unlike textValue, an absent number binds as a typed null QString, which Qt Sql sends as SQL
    // NULL.
    return number ? textValue(number->text) : QVariant(QMetaType(QMetaType::QString));
}

QVariant optionalScaled(const std::optional<ExactNumber> &number) {
    return number ? QVariant(number->scaled) : QVariant(QMetaType(QMetaType::LongLong));
}

// Whether the shop exists; the error when the database cannot say.
Result<bool> shopExists(const QSqlDatabase &db, const QString &shopId) {
    QSqlQuery query(db);
    if (!run(query, "SELECT 1 FROM shops WHERE shop_id = ?", {shopId}))
        return Result<bool>::failure(query.lastError().text());
    // next() tells whether a row came back; only its presence matters, not its value.
    return query.next();
}

// Checks the transaction of a change to a shop's records and that the shop exists.
Result<StoreStatus> beginShopChange(const QSqlDatabase &db, const WriteTransaction &transaction,
                                    const QString &shopId) {
    if (!transaction.isActive())
        return Result<StoreStatus>::failure(transaction.errorString());
    const Result<bool> known = shopExists(db, shopId);
    if (!known)
        return Result<StoreStatus>::failure(known.error());
    // Ok here only means the change may go on; callers return any other status before writing.
    return *known ? StoreStatus::Ok : StoreStatus::UnknownShop;
}

// The shop's stock of a barcode (0 when none is recorded); the error when the database cannot
// say.
Result<qint64> stockOf(const QSqlDatabase &db, const QString &shopId, const QString &barcode) {
    QSqlQuery query(db);
    if (!run(query, "SELECT quantity_scaled FROM stock WHERE shop_id = ? AND barcode = ?",
             {shopId, barcode}))
        return Result<qint64>::failure(query.lastError().text());
    // No row yet counts as 0, so the first stock-in of a barcode starts from nothing.
    return query.next() ? query.value(0).toLongLong() : 0;
}

Result<> setStock(const QSqlDatabase &db, const QString &shopId, const QString &barcode,
                  qint64 quantity, const QString &time) {
    QSqlQuery query(db);
    // The upsert overwrites quantity_scaled rather than adding to it, so callers pass the final
    // quantity.
    if (run(query,
            "INSERT INTO stock (shop_id, barcode, quantity_scaled, updated_at)"
            " VALUES (?, ?, ?, ?) ON CONFLICT (shop_id, barcode) DO UPDATE SET"
            " quantity_scaled = excluded.quantity_scaled, updated_at = excluded.updated_at",
            {shopId, barcode, quantity, time}))
        return {};
    return Result<>::failure(query.lastError().text());
}

} // namespace

// An empty result means the ID is acceptable: "A1" passes, "A 1" fails the blank check and
// "ABCDEFG" fails the length check.
QString shopIdProblem(const QString &shopId) {
    if (shopId.isEmpty() || shopId.size() > kMaxShopIdLength)
        return QStringLiteral("a shop ID has 1 to %1 characters").arg(kMaxShopIdLength);
    if (hasControlCharacter(shopId) ||
        std::any_of(shopId.cbegin(), shopId.cend(), [](QChar c) { return c.isSpace(); }))
        return QStringLiteral("a shop ID holds no blanks or control characters");
    return {};
}

QString passwordProblem(const QString &password) {
    // Unlike a shop ID, a password may hold blanks.
    if (password.isEmpty() || password.size() > kMaxPasswordLength)
        return QStringLiteral("a password has 1 to %1 characters").arg(kMaxPasswordLength);
    if (hasControlCharacter(password))
        return QStringLiteral("a password holds no control characters");
    return {};
}

QString goodsProblem(const Goods &goods) {
    if (goods.barcode.isEmpty())
        return QStringLiteral("the barcode is empty");
    // Lookups compare barcodes exactly, so a stored barcode with blanks around it would only be
    // found by a request carrying the same blanks.
    if (hasControlCharacter(goods.barcode) || goods.barcode.trimmed() != goods.barcode)
        return QStringLiteral("the barcode has blanks around it or control characters");
    if (goods.name.isEmpty())
        return QStringLiteral("the name is empty");
    // A zero price is accepted, and the guige may be empty.
    if (goods.priceCents < 0)
        return QStringLiteral("the price is negative");
    return {};
}

Store::Store(int pbkdf2Iterations)
    : m_connectionName(nextConnectionName())
    , m_iterations(pbkdf2Iterations) {}

Store::~Store() {
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    // The temporary QSqlDatabase from database() is gone by the end of this statement, so this
    // method holds no copy when removeDatabase runs.
    database().close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Store::database() const {
    // Passing false keeps the lookup from opening the connection again once it is closed.
    return QSqlDatabase::database(m_connectionName, false);
}

QString Store::errorString() const {
    return m_error;
}

bool Store::fail(const QString &what, const QString &detail) {
    // An empty detail leaves just the summary, e.g. "the store is already open".
    m_error = detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
    qCWarning(lcStandin).noquote() << "database:" << m_error;
    // Returning false lets bool methods end with return fail(...).
    return false;
}

StoreStatus Store::failStatus(const QString &what, const QString &detail) {
    fail(what, detail);
    return StoreStatus::Failed;
}

bool Store::open(const QString &databasePath) {
    // A second open() on the same Store is refused rather than replacing its connection.
    if (QSqlDatabase::contains(m_connectionName))
        return fail(QStringLiteral("the store is already open"), {});
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!db.isValid())
        return fail(QStringLiteral("the SQLite driver of Qt Sql is missing"), {});
    db.setDatabaseName(databasePath);
    // A statement waits up to 5 seconds for a lock held by another connection before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    const QString cannotOpen = QStringLiteral("cannot open %1").arg(databasePath);
    if (!db.open())
        return fail(cannotOpen, db.lastError().text());

    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(cannotOpen, query.lastError().text());
    const int version = query.value(0).toInt();
    query.finish();
    if (version > kSchemaVersion)
        return fail(cannotOpen, QStringLiteral("it was made by a newer veltaro-standin"));
    // Lets `show` read while the service writes; an in-memory database stays as it is.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
        !query.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
        return fail(cannotOpen, query.lastError().text());
    if (version == kSchemaVersion)
        return true;

    // The tables and the new version are written in one transaction, so a failed creation leaves
    // the file's version unchanged.
    WriteTransaction transaction(db);
    if (!transaction.isActive())
        return fail(cannotOpen, transaction.errorString());
    for (const char *statement : kSchema) {
        if (!query.exec(QLatin1String(statement)))
            return fail(cannotOpen, query.lastError().text());
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)))
        return fail(cannotOpen, query.lastError().text());
    // Returns true once committed; a failed commit records the error and returns false.
    return transaction.commit() || fail(cannotOpen, transaction.errorString());
}

StoreStatus Store::addShop(const QString &shopId, const QString &password, ShopMode mode) {
    // Inputs are checked before any hashing or database work, and the first problem found wins,
    // the shop ID before the password.
    for (const QString &problem : {shopIdProblem(shopId), passwordProblem(password)}) {
        if (!problem.isEmpty()) {
            m_error = problem;
            return StoreStatus::Invalid;
        }
    }
    // The costly key derivation runs before the transaction starts, so the write lock is not held
    // while it works.
    const PasswordHash hash = hashPassword(password, m_iterations);
    const QSqlDatabase db = database();
    WriteTransaction transaction(db);
    if (!transaction.isActive())
        return failStatus(QStringLiteral("cannot add the shop"), transaction.errorString());
    const Result<bool> exists = shopExists(db, shopId);
    if (!exists)
        return failStatus(QStringLiteral("cannot add the shop"), exists.error());
    // In any other mode an existing shop keeps its row and created_at and only gets a new salt,
    // key and iteration count.
    if (*exists && mode == ShopMode::AddOnly) {
        m_error = QStringLiteral("the shop exists already");
        return StoreStatus::Exists;
    }
    QSqlQuery query(db);
    const bool written =
        *exists ? run(query,
                      "UPDATE shops SET salt = ?, password_key = ?, iterations = ?"
                      " WHERE shop_id = ?",
                      {hash.salt, hash.key, hash.iterations, shopId})
                : run(query,
                      "INSERT INTO shops (shop_id, salt, password_key, iterations, created_at)"
                      " VALUES (?, ?, ?, ?, ?)",
                      {shopId, hash.salt, hash.key, hash.iterations,
                       timeText(QDateTime::currentDateTimeUtc())});
    if (!written)
        return failStatus(QStringLiteral("cannot add the shop"), query.lastError().text());
    if (!transaction.commit())
        return failStatus(QStringLiteral("cannot add the shop"), transaction.errorString());
    return StoreStatus::Ok;
}

bool Store::importGoods(const QList<Goods> &goods, ImportCounts *counts) {
    for (const Goods &item : goods) {
        // Every item is checked before the transaction begins, so one bad item refuses the whole
        // list with nothing written.
        const QString problem = goodsProblem(item);
        if (!problem.isEmpty())
            return fail(QStringLiteral("goods %1").arg(item.barcode), problem);
    }
    const QSqlDatabase db = database();
    WriteTransaction transaction(db);
    if (!transaction.isActive())
        return fail(QStringLiteral("cannot import goods"), transaction.errorString());
    ImportCounts done;
    QSqlQuery query(db);
    for (const Goods &item : goods) {
        if (!run(query, "SELECT 1 FROM goods WHERE barcode = ?", {item.barcode}))
            return fail(QStringLiteral("cannot import goods"), query.lastError().text());
        // The lookup runs before the upsert to tell added from updated. A barcode listed twice
        // counts once as added and then as updated, because the first write is already visible
        // inside the transaction.
        ++(query.next() ? done.updated : done.added);
        if (!run(query,
                 "INSERT INTO goods (barcode, name, guige, price_cents) VALUES (?, ?, ?, ?)"
                 " ON CONFLICT (barcode) DO UPDATE SET name = excluded.name,"
                 " guige = excluded.guige, price_cents = excluded.price_cents",
                 {item.barcode, item.name, textValue(item.guige), item.priceCents}))
            return fail(QStringLiteral("cannot import goods"), query.lastError().text());
    }
    if (!transaction.commit())
        return fail(QStringLiteral("cannot import goods"), transaction.errorString());
    // Counts are reported only after a successful commit, and a null counts pointer is allowed.
    if (counts)
        *counts = done;
    return true;
}

LoginCheck Store::checkLogin(const QString &shopId, const QString &password) {
    // A login only reads, so it takes no write transaction.
    QSqlQuery query(database());
    if (!run(query, "SELECT salt, password_key, iterations FROM shops WHERE shop_id = ?",
             {shopId})) {
        fail(QStringLiteral("cannot check a login"), query.lastError().text());
        return LoginCheck::Failed;
    }
    if (!query.next()) {
        // The same work as for a known shop, so that timing does not tell which shops exist.
        passwordMatches({QByteArray(16, '\0'), QByteArray(32, '\0'), m_iterations}, password);
        // Either way an unknown shop gets Refused, the same answer as a wrong password.
        return LoginCheck::Refused;
    }
    // The row's own iteration count is passed on, not m_iterations.
    const PasswordHash stored{query.value(0).toByteArray(), query.value(1).toByteArray(),
                              query.value(2).toInt()};
    return passwordMatches(stored, password) ? LoginCheck::Accepted : LoginCheck::Refused;
}

StoreStatus Store::findGoods(const QString &barcode, Goods *goods) {
    QSqlQuery query(database());
    // *goods is written only when a row is found, so on NotFound or a failure the caller's Goods
    // stays as it was; goods must not be null.
    if (!run(query, "SELECT name, guige, price_cents FROM goods WHERE barcode = ?", {barcode}))
        return failStatus(QStringLiteral("cannot look up goods"), query.lastError().text());
    if (!query.next())
        return StoreStatus::NotFound;
    *goods = {barcode, query.value(0).toString(), query.value(1).toString(),
              query.value(2).toLongLong()};
    return StoreStatus::Ok;
}

StoreStatus Store::recordStockIn(const StockIn &in, const QDateTime &receivedAt) {
    const QString what = QStringLiteral("cannot record a stock-in");
    const QSqlDatabase db = database();
    WriteTransaction transaction(db);
    // An unknown shop returns UnknownShop here, and the destructor rolls back the transaction,
    // which has written nothing.
    const Result<StoreStatus> begun = beginShopChange(db, transaction, in.shopId);
    if (!begun)
        return failStatus(what, begun.error());
    if (*begun != StoreStatus::Ok)
        return *begun;
    const Result<qint64> stock = stockOf(db, in.shopId, in.barcode);
    if (!stock)
        return failStatus(what, stock.error());
    // The comparison is written as a subtraction so the sum is only formed once it is known to
    // fit: with the stock 5 below the limit, an amount of 6 is refused and 5 is accepted, before
    // any row is written.
    if (in.amount.scaled > maxScaledQuantity() - *stock)
        return StoreStatus::OutOfRange;

    const QString time = timeText(receivedAt);
    QSqlQuery query(db);
    // The stock-in row keeps the amount text exactly as sent beside its scaled value.
    if (!run(query,
             "INSERT INTO stock_ins (received_at, shop_id, fendian, barcode, name, goods_no,"
             " costprice, costprice_cents, price, price_cents, price2, price2_cents,"
             " amount, amount_scaled, guige) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {time, in.shopId, textValue(in.fendian), in.barcode, textValue(in.name),
              textValue(in.goodsNo), optionalText(in.costPrice), optionalScaled(in.costPrice),
              optionalText(in.price), optionalScaled(in.price), optionalText(in.price2),
              optionalScaled(in.price2), in.amount.text, in.amount.scaled, textValue(in.guige)}))
        return failStatus(what, query.lastError().text());
    // The new stock is the old stock plus this amount, which the check above keeps within the
    // limit.
    if (const Result<> set = setStock(db, in.shopId, in.barcode, *stock + in.amount.scaled, time);
        !set)
        return failStatus(what, set.error());
    // Goods booked in under a new barcode become known to the lookup; goods the catalogue
    // already holds are left as they are, so one shop cannot rename another shop's goods.
    if (!in.name.isEmpty() &&
        !run(query,
             "INSERT INTO goods (barcode, name, guige, price_cents) VALUES (?, ?, ?, ?)"
             " ON CONFLICT (barcode) DO NOTHING",
             {in.barcode, in.name, textValue(in.guige), in.price ? in.price->scaled : 0}))
        return failStatus(what, query.lastError().text());
    // Only the commit makes the log row, the new stock and any new catalogue entry visible
    // together; a new entry takes the scaled value of price, or 0 when price was absent.
    if (!transaction.commit())
        return failStatus(what, transaction.errorString());
    return StoreStatus::Ok;
}

StoreStatus Store::recordStockTake(const StockTake &take, const QDateTime &receivedAt) {
    const QString what = QStringLiteral("cannot record a stock-take");
    const QSqlDatabase db = database();
    WriteTransaction transaction(db);
    const Result<StoreStatus> begun = beginShopChange(db, transaction, take.shopId);
    if (!begun)
        return failStatus(what, begun.error());
    if (*begun != StoreStatus::Ok)
        return *begun;
    const QString time = timeText(receivedAt);
    QSqlQuery query(db);
    // Each row replaces the shop's stock of its barcode with the counted amount instead of adding
    // to it, so a barcode listed twice ends at its last count.
    for (const StockCount &row : take.rows) {
        // One row over the limit refuses the whole take, and the rollback drops the rows already
        // written.
        if (row.amount.scaled > maxScaledQuantity())
            return StoreStatus::OutOfRange;
        if (!run(query,
                 "INSERT INTO stock_takes (received_at, shop_id, fendian, barcode, amount,"
                 " amount_scaled) VALUES (?, ?, ?, ?, ?, ?)",
                 {time, take.shopId, textValue(take.fendian), row.barcode, row.amount.text,
                  row.amount.scaled}))
            return failStatus(what, query.lastError().text());
        if (const Result<> set = setStock(db, take.shopId, row.barcode, row.amount.scaled, time);
            !set)
            return failStatus(what, set.error());
    }
    if (!transaction.commit())
        return failStatus(what, transaction.errorString());
    return StoreStatus::Ok;
}

} // namespace veltaro::standin
