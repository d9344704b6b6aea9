#pragma once

#include <QString>

// Where the service and the vendor live; fixed when the program is built.
namespace veltaro {

enum class Endpoint { ShopLogin, BarcodeSearch, GoodsAdd, StockTake };

QString ServiceBaseUrl();
// The vendor's page, which a click on the window's banner opens.
QString VendorHomeUrl();

// The path of an endpoint, e.g. "/app/shop/login".
QString endpointPath(Endpoint endpoint);

// A service's base URL (ServiceBaseUrl() for the one built in) followed by the endpoint's path.
QString endpointUrl(const QString &baseUrl, Endpoint endpoint);

} // namespace veltaro
