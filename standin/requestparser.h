#pragma once

#include "standin/records.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Reads the four request bodies. A request is taken only when it is one JSON object whose
// members have the types the messages define; anything else is refused with a reason.
namespace veltaro::standin {

template <typename T> struct Parsed {
    std::optional<T> value;
    QString problem; // why the request is refused; never repeats text from the request
};

struct LoginRequest {
    QString shopId;
    QString password;
};

Parsed<LoginRequest> parseLoginRequest(const QByteArray &body);
// The barcode to look up.
Parsed<QString> parseBarcodeSearchRequest(const QByteArray &body);
Parsed<StockIn> parseGoodsAddRequest(const QByteArray &body);
Parsed<StockTake> parseStockTakeRequest(const QByteArray &body);

} // namespace veltaro::standin
