#pragma once

#include <QString>

// Where the service lives; fixed when the program is built.
namespace veltaro {

enum class Endpoint { ShopLogin, BarcodeSearch, GoodsAdd, StockTake };

QString ServiceBaseUrl();
QString VendorHomeUrl();

// The path of an endpoint, e.g. "/app/shop/login".
QString endpointPath(Endpoint endpoint);

// ServiceBaseUrl() followed by the endpoint's path.
QString endpointUrl(Endpoint endpoint);

} // namespace veltaro
