#pragma once

#include "standin/records.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Catalogue files: UTF-8 CSV (RFC 4180 quoting, optional byte-order mark) with the header row
// barcode,name,guige,price and one goods per row; the price has at most two decimals.
namespace veltaro::standin {

struct CsvProblem {
    int line = 0;
    QString message;
};

struct GoodsCsv {
    QList<Goods> goods;
    QList<CsvProblem> problems; // every bad row; the goods are to be used only when empty
};

GoodsCsv readGoodsCsv(const QByteArray &data);

} // namespace veltaro::standin
