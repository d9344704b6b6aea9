/*
 * Maps each endpoint to its fixed path and prefixes it with a base URL; the built-in URLs come
 * from macros defined at build time.
 */
#include "core/endpoints.h"

namespace veltaro {

QString ServiceBaseUrl() {
    return QStringLiteral(VELTARO_SERVICE_BASE_URL);
}

QString VendorHomeUrl() {
    return QStringLiteral(VELTARO_VENDOR_HOME_URL);
}

QString endpointPath(Endpoint endpoint) {
    switch (endpoint) {
    case Endpoint::ShopLogin:
        return QStringLiteral("/app/shop/login");
    case Endpoint::BarcodeSearch:
        return QStringLiteral("/sh/code/search");
    case Endpoint::GoodsAdd:
        return QStringLiteral("/app/goods/add");
    case Endpoint::StockTake:
        return QStringLiteral("/push/msg/check_goods");
    }
    // Reached only for a value outside the four enumerators, and gives an empty path.
    return {};
}

QString endpointUrl(const QString &baseUrl, Endpoint endpoint) {
    return baseUrl + endpointPath(endpoint);
}

} // namespace veltaro
