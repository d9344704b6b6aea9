#pragma once

#include "standin/passwordhash.h"
#include "standin/records.h"

#include <QSqlDatabase>
#include <QString>

// The stand-in's state in one SQLite file: shops, catalogue, every stock-in and stock-take row
// received, and the stock per shop and barcode. Every change runs in one transaction.
namespace veltaro::standin {

enum class StoreStatus { Ok, NotFound, UnknownShop, Exists, Invalid, OutOfRange, Failed };

enum class LoginCheck { Accepted, Refused, Failed };

enum class ShopMode { AddOnly, ReplacePassword };

struct ImportCounts {
    int added = 0;
    int updated = 0;
};

// Why a shop ID cannot be added, or empty when it can: one to six characters (what the
// client's field takes), none of them blank or a control character.
QString shopIdProblem(const QString &shopId);
// Why a password cannot be set, or empty: one to twenty characters (the client's field).
QString passwordProblem(const QString &password);
// Why catalogue goods cannot be stored, or empty.
QString goodsProblem(const Goods &goods);

class Store {
public:
    explicit Store(int pbkdf2Iterations = kDefaultPbkdf2Iterations);
    ~Store();
    Q_DISABLE_COPY_MOVE(Store)

    // Opens or creates the database file and its tables.
    bool open(const QString &databasePath);
    QString errorString() const;

    StoreStatus addShop(const QString &shopId, const QString &password, ShopMode mode);
    std::optional<PasswordHash> shopPasswordHash(const QString &shopId);
    // All goods or none: a failure leaves the catalogue as it was.
    bool importGoods(const QList<Goods> &goods, ImportCounts *counts = nullptr);

    // An unknown shop costs as much time as a wrong password and gives the same answer.
    LoginCheck checkLogin(const QString &shopId, const QString &password);
    StoreStatus findGoods(const QString &barcode, Goods *goods);
    // Records the row, adds its amount to the shop's stock and, for a barcode the catalogue
    // does not know, adds the goods to the catalogue when the row names them.
    StoreStatus recordStockIn(const StockIn &stockIn, const QDateTime &receivedAt);
    // Records every row and sets the shop's stock of each barcode to the counted amount.
    StoreStatus recordStockTake(const StockTake &stockTake, const QDateTime &receivedAt);

    QList<StockInRecord> latestStockIns(int limit);
    QList<StockTakeRecord> latestStockTakes(int limit);
    QList<StockLevel> stockLevels();

private:
    QSqlDatabase database() const;
    bool fail(const QString &what, const QString &detail);
    StoreStatus failStatus(const QString &what, const QString &detail);

    QString m_connectionName;
    QString m_error;
    int m_iterations;
};

} // namespace veltaro::standin
