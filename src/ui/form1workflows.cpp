/*
 * Runs TForm1's workflows by posting JSON through the window's one HttpsClient. Each handler
 * builds a request from the fields, posts it to an endpoint under m_serviceBaseUrl, judges the
 * reply and reports the outcome in the status line. maySubmit and refuseUnreadablePrice decide
 * whether a press may submit at all. The in-flight flags stay set for the whole request, so the
 * same submission cannot start again before its reply is in. A successful login goes straight on
 * to submit the page in front.
 */
#include "ui/form1.h"

#include "core/messages.h"
#include "net/postjson.h"

#include <QScopedValueRollback>

using namespace veltaro;

namespace {

const QString kLoginDone = QStringLiteral("登录成功!");
const QString kLoginFailed = QStringLiteral("登录失败!");
const QString kStockInDone = QStringLiteral("已提交入库数据到服务器端。收银电脑需保持打开状态");
const QString kStockInFailed = QStringLiteral("提交入库数据错误，请联系客服");
const QString kStockTakeDone = QStringLiteral("已提交盘点数据到服务器端");
const QString kStockTakeFailed = QStringLiteral("提交盘点数据错误，请联系客服");

} // namespace

// Forwards to the free function with the window's own client; the answer is written into reply.
void TForm1::PostJson(const QString &url, const QString &body, QString &reply) {
    veltaro::PostJson(*SslHttpCli1, url, body, reply);
}

bool TForm1::maySubmit(const QLineEdit *barcodeField, bool inFlight) {
    // An empty barcode returns quietly before the login check, so an empty page never brings up
    // the login panel. The in-flight flag is checked only after both of these.
    if (barcodeField->text().isEmpty())
        return false;
    if (m_currentShopId.isEmpty()) {
        loginpanel->show();
        focusControl(shopidEdit);
        return false;
    }
    return !inFlight;
}

bool TForm1::refuseUnreadablePrice() {
    // Stops at the first field that refuses, in the order cost, price, member price, so only one
    // field reacts to each press.
    for (PriceEdit *field : {costpriceEdit, priceEdit, price2Edit}) {
        if (field->refuseUnreadableText())
            return true;
    }
    return false;
}

void TForm1::loginbtnClick() {
    // A successful login submits the page in front at once; only the stock-in page has prices.
    if (activePageIndex() == 0 && refuseUnreadablePrice())
        return;
    // The shop that is remembered is the one the service accepted, not whatever the field holds
    // once the reply is in: the operator may type on while the request waits.
    const QString shopId = shopidEdit->text();
    QString reply;
    PostJson(endpointUrl(m_serviceBaseUrl, Endpoint::ShopLogin),
             BuildLoginRequest(shopId, passEdit->text()), reply);
    if (!IsSuccessReply(reply)) {
        setStatusText(kLoginFailed);
        return;
    }
    loginpanel->hide();
    // Set only after the service accepted the login, so a failed attempt leaves the earlier shop
    // in place.
    m_currentShopId = shopId;
    setStatusText(kLoginDone);
    // The chained handler runs its own checks again. With the shop now set, it submits only if its
    // barcode field holds text.
    if (activePageIndex() == 0)
        saveBtnClick();
    else
        pandianBtnClick();
}

void TForm1::barcodeinputEditExit() {
    const QString barcode = trimmedText(barcodeinputEdit->text());
    // Only a trimmed code of exactly 13 characters is looked up; 12 or 14 characters leave every
    // field as it is.
    if (barcode.size() != 13)
        return;
    QString reply;
    PostJson(endpointUrl(m_serviceBaseUrl, Endpoint::BarcodeSearch),
             BuildBarcodeSearchRequest(barcode), reply);
    const std::optional<BarcodeSearchResult> goods = ReadBarcodeSearchReply(reply);
    // No result leaves the name, size and price fields untouched.
    if (!goods)
        return;
    nameEdit->setText(goods->name);
    sizeEdit->setText(goods->size);
    // A price the field cannot read leaves the field and the focus where they are.
    if (!priceEdit->setPriceText(goods->price))
        return;
    focusControl(nameEdit);
}

void TForm1::saveBtnClick() {
    if (refuseUnreadablePrice())
        return;
    if (!maySubmit(barcodeinputEdit, m_goodsAddInFlight))
        return;
    // Resets the flag on every return path, failure included.
    const QScopedValueRollback inFlight(m_goodsAddInFlight, true);
    GoodsAddInput goods;
    goods.shopId = m_currentShopId;
    goods.barcode = trimmedText(barcodeinputEdit->text());
    goods.name = nameEdit->text();
    goods.goodsNo = goodsNoEdit->text();
    goods.costPrice = costpriceEdit->settleValue();
    goods.price = priceEdit->settleValue();
    goods.memberPrice = price2Edit->settleValue();
    goods.quantity = amountEdit->text();
    goods.size = sizeEdit->text();
    QString reply;
    PostJson(endpointUrl(m_serviceBaseUrl, Endpoint::GoodsAdd), BuildGoodsAddRequest(goods), reply);
    // On failure the fields keep their contents, so the same entry can be sent again.
    if (!IsSuccessReply(reply)) {
        setStatusText(kStockInFailed);
        return;
    }
    setStatusText(kStockInDone);
    barcodeinputEdit->clear();
    nameEdit->clear();
    goodsNoEdit->clear();
    costpriceEdit->clearPrice();
    priceEdit->clearPrice();
    price2Edit->clearPrice();
    amountEdit->clear();
    sizeEdit->clear();
    // The focus goes back to the barcode field, ready for the next item.
    focusControl(barcodeinputEdit);
}

void TForm1::pandianBtnClick() {
    if (!maySubmit(barcodeEdit2, m_stockTakeInFlight))
        return;
    // Same guard as the stock-in flag, but kept separately, so one page's pending request does not
    // block the other's.
    const QScopedValueRollback inFlight(m_stockTakeInFlight, true);
    QString reply;
    PostJson(endpointUrl(m_serviceBaseUrl, Endpoint::StockTake),
             BuildStockTakeRequest(m_currentShopId, trimmedText(barcodeEdit2->text()),
                                   amountEdit2->text()),
             reply);
    if (!IsSuccessReply(reply)) {
        setStatusText(kStockTakeFailed);
        return;
    }
    setStatusText(kStockTakeDone);
    barcodeEdit2->clear();
    amountEdit2->clear();
    focusControl(barcodeEdit2);
}
