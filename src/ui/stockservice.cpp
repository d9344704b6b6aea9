/*
 * Sends each shop operation as a JSON POST through a shared HTTPS client and turns the reply text
 * into a result. Each public method builds its request body, post() sends it to the endpoint's URL
 * under the base URL, and a reply reader judges the text. The service holds the client by
 * reference and keeps no other state.
 */
#include "ui/stockservice.h"

#include "net/postjson.h"

namespace veltaro {

StockService::StockService(HttpsClient &client, QString serviceBaseUrl)
    : m_client(client)
    , m_serviceBaseUrl(std::move(serviceBaseUrl)) {}

bool StockService::logIn(const QString &shopId, const QString &password) {
    return IsSuccessReply(post(Endpoint::ShopLogin, BuildLoginRequest(shopId, password)));
}

std::optional<BarcodeSearchResult> StockService::searchBarcode(const QString &barcode) {
    return ReadBarcodeSearchReply(
        post(Endpoint::BarcodeSearch, BuildBarcodeSearchRequest(barcode)));
}

bool StockService::addGoods(const GoodsAddInput &goods) {
    return IsSuccessReply(post(Endpoint::GoodsAdd, BuildGoodsAddRequest(goods)));
}

bool StockService::takeStock(const QString &shopId, const QString &barcode,
                             const QString &quantity) {
    return IsSuccessReply(
        post(Endpoint::StockTake, BuildStockTakeRequest(shopId, barcode, quantity)));
}

QString StockService::post(Endpoint endpoint, const QString &body) {
    QString reply;
    // PostJson's return is not used. The reply starts empty and is returned as PostJson leaves it,
    // so the readers decide what an empty or failed reply means.
    PostJson(m_client, endpointUrl(m_serviceBaseUrl, endpoint), body, reply);
    return reply;
}

} // namespace veltaro
