#pragma once

#include "core/endpoints.h"
#include "core/messages.h"

#include <QString>
#include <optional>

namespace veltaro {

class HttpsClient;

// The stock window's four requests: each built from what the window read, posted on the
// window's one connection while the event loop goes on (PostJson), its reply read. It knows no
// control: what a field shows after a reply is the window's to decide.
class StockService {
public:
    StockService(HttpsClient &client, QString serviceBaseUrl);

    // Whether the service accepted the shop and its password.
    bool logIn(const QString &shopId, const QString &password);
    // The goods the service knows by the barcode; nullopt for none, or no readable reply.
    std::optional<BarcodeSearchResult> searchBarcode(const QString &barcode);
    // Whether the service acknowledged the stock-in, or the stock-take of the shop.
    bool addGoods(const GoodsAddInput &goods);
    bool takeStock(const QString &shopId, const QString &barcode, const QString &quantity);

private:
    QString post(Endpoint endpoint, const QString &body);

    HttpsClient &m_client;
    const QString m_serviceBaseUrl;
};

} // namespace veltaro
