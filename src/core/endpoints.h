#pragma once

#include <QString>

// Where the service lives; fixed when the program is built.
namespace veltaro {

enum class Endpoint { ShopLogin, BarcodeSearch, GoodsAdd, StockTake };

QString ServiceBaseUrl();

// The path of an endpoint, e.g. "/app/shop/login".
QString endpointPath(Endpoint endpoint);

// A service's base URL (ServiceBaseUrl() for the one built in) followed by the endpoint's path.
QString endpointUrl(const QString &baseUrl, Endpoint endpoint);

} // namespace veltaro
