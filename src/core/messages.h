#pragma once

#include <QString>
#include <optional>

// The four service messages: request builders and reply readers. Plain functions, no state.
namespace veltaro {

struct GoodsAddInput {
    QString shopId;
    QString barcode;
    QString name;
    QString goodsNo;
    double costPrice = 0;
    double price = 0;
    double memberPrice = 0;
    QString quantity;
    QString size;
};

struct BarcodeSearchResult {
    QString name;
    QString size;
    QString price;
};

// A member whose value is empty is left out; barcodes are trimmed (trimmedText) first.
QString BuildLoginRequest(const QString &shopId, const QString &password);
QString BuildBarcodeSearchRequest(const QString &barcode);
QString BuildGoodsAddRequest(const GoodsAddInput &goods);
QString BuildStockTakeRequest(const QString &shopId, const QString &barcode,
                              const QString &quantity);

// A price as it travels: plain notation, 15 significant digits, "." whatever the regional settings.
QString PriceText(double value);

// Yes exactly when the reply is an object whose first "success" reads as the text "true".
bool IsSuccessReply(const QString &reply);

// What a reply's first "success" says, read as IsSuccessReply reads it: true, false, or nullopt
// when the reply is no JSON object, has no such member, or its text is neither "true" nor "false".
// Only a clear answer decides whether the service booked a request.
std::optional<bool> ReadSuccessMember(const QString &reply);

// The service's own words in a reply object: its first "msg", else its first "message"; empty
// when it has neither or is no JSON object.
QString ReadReplyMessage(const QString &reply);

// Found when the reply contains "true" and is an object with "name", "guige" and "price".
std::optional<BarcodeSearchResult> ReadBarcodeSearchReply(const QString &reply);

// Every leading and trailing character at or below U+0020 removed.
QString trimmedText(const QString &text);

} // namespace veltaro
