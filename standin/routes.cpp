/*
 * Turns each endpoint's body into a Reply. handle() dispatches to one method per endpoint; each
 * parses the body, answers a parse problem with 400, and maps the store's answer to an HTTP status
 * and a JSON body. A login passes the per-shop limiter before the store checks its password. Both
 * store changes map their outcome through stored(), and every refusal carries its message into
 * both the reply body and the log note.
 */
#include "standin/routes.h"

#include "standin/replies.h"
#include "standin/requestparser.h"
#include "standin/store.h"

namespace veltaro::standin {

namespace {

// HTTP status codes used by the replies in this file.
enum Status {
    Ok = 200,
    BadRequest = 400,
    Unauthorized = 401,
    Forbidden = 403,
    NotFound = 404,
    UnprocessableEntity = 422,
    TooManyRequests = 429,
    InternalServerError = 500,
};

// The default argument gives the plain success body; searchBarcode passes the goods reply instead.
Reply success(const QByteArray &body = successReply()) {
    return {Ok, body, QStringLiteral("ok")};
}

// The outcome of a store change that the request was valid for.
Reply stored(StoreStatus status) {
    switch (status) {
    case StoreStatus::Ok:
        return success();
    case StoreStatus::UnknownShop:
        // The messages name the shop by "shopid" alone, without a session; an ID that no shop
        // has is refused and nothing is stored.
        return refusal(Forbidden, QStringLiteral("unknown shop"));
    case StoreStatus::OutOfRange:
        return refusal(UnprocessableEntity, QStringLiteral("the stock would exceed its limit"));
    // Failed and every other status, such as NotFound, Invalid or Exists, end here as a database
    // failure.
    default:
        return refusal(InternalServerError, QStringLiteral("the database failed"));
    }
}

} // namespace

Reply refusal(int status, const QString &message) {
    return {status, failureReply(message), message};
}

Routes::Routes(Store &store, Clock clock)
    : m_store(store)
    , m_clock(std::move(clock)) {}

Reply Routes::handle(Endpoint endpoint, const QByteArray &body) {
    switch (endpoint) {
    case Endpoint::ShopLogin:
        return login(body);
    case Endpoint::BarcodeSearch:
        return searchBarcode(body);
    case Endpoint::GoodsAdd:
        return addGoods(body);
    case Endpoint::StockTake:
        return takeStock(body);
    }
    // Reached only for an Endpoint value outside the four cases, since each case returns.
    return refusal(NotFound, QStringLiteral("no such endpoint"));
}

Reply Routes::login(const QByteArray &body) {
    const Parsed<LoginRequest> request = parseLoginRequest(body);
    if (!request.value)
        return refusal(BadRequest, request.problem);
    const QString &shopId = request.value->shopId;
    // One clock reading serves both the block check and any failure recorded below.
    const QDateTime now = m_clock();
    // A blocked shop is refused before its password is checked, so the attempt costs no key
    // derivation and is not recorded as a failure.
    if (m_limiter.isBlocked(shopId, now))
        return refusal(TooManyRequests, QStringLiteral("too many failed logins, try later"));
    switch (m_store.checkLogin(shopId, request.value->password)) {
    case LoginCheck::Accepted:
        m_limiter.recordSuccess(shopId);
        return success();
    case LoginCheck::Refused:
        m_limiter.recordFailure(shopId, now);
        return refusal(Unauthorized, QStringLiteral("wrong shop ID or password"));
    case LoginCheck::Failed:
        // A database failure leaves the limiter untouched and falls through to the 500 reply
        // below.
        break;
    }
    return refusal(InternalServerError, QStringLiteral("the database failed"));
}

// Needs no login: the client looks goods up before any shop has logged in.
Reply Routes::searchBarcode(const QByteArray &body) {
    const Parsed<QString> barcode = parseBarcodeSearchRequest(body);
    if (!barcode.value)
        return refusal(BadRequest, barcode.problem);
    Goods goods;
    switch (m_store.findGoods(*barcode.value, &goods)) {
    case StoreStatus::Ok:
        return success(goodsReply(goods));
    case StoreStatus::NotFound:
        return refusal(NotFound, QStringLiteral("no goods with this barcode"));
    default:
        return refusal(InternalServerError, QStringLiteral("the database failed"));
    }
}

Reply Routes::addGoods(const QByteArray &body) {
    const Parsed<StockIn> stockIn = parseGoodsAddRequest(body);
    if (!stockIn.value)
        return refusal(BadRequest, stockIn.problem);
    // The receipt time comes from the injected clock, not from the request.
    return stored(m_store.recordStockIn(*stockIn.value, m_clock()));
}

Reply Routes::takeStock(const QByteArray &body) {
    const Parsed<StockTake> stockTake = parseStockTakeRequest(body);
    if (!stockTake.value)
        return refusal(BadRequest, stockTake.problem);
    // An unknown shop, a row over the stock limit or a database failure all come back through
    // stored().
    return stored(m_store.recordStockTake(*stockTake.value, m_clock()));
}

} // namespace veltaro::standin
