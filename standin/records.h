#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What the stand-in keeps: the catalogue, what shops send, and the resulting stock.
namespace veltaro::standin {

// A number as it arrived (its text) with its exact value scaled by its fraction digits.
struct ExactNumber {
    QString text;
    qint64 scaled = 0;
};

struct Goods {
    QString barcode;
    QString name;
    QString guige;
    qint64 priceCents = 0;
};

// One goods add request. Absent texts are empty; absent prices are nullopt.
struct StockIn {
    QString shopId;
    QString fendian;
    QString barcode;
    QString name;
    QString goodsNo;
    std::optional<ExactNumber> costPrice;
    std::optional<ExactNumber> price;
    std::optional<ExactNumber> price2;
    ExactNumber amount;
    QString guige;
};

// One row of a stock-take push.
struct StockCount {
    QString barcode;
    ExactNumber amount;
};

struct StockTake {
    QString shopId;
    QString fendian;
    QList<StockCount> rows;
};

struct StockInRecord {
    qint64 id = 0;
    QDateTime receivedAt;
    StockIn stockIn;
};

struct StockTakeRecord {
    qint64 id = 0;
    QDateTime receivedAt;
    QString shopId;
    QString fendian;
    StockCount count;
};

struct StockLevel {
    QString shopId;
    QString barcode;
    QString goodsName; // from the catalogue; empty for goods it does not know
    qint64 quantityScaled = 0;
    QDateTime updatedAt;
};

} // namespace veltaro::standin
