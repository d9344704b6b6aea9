#include "ui/form1.h"

#include "core/messages.h"
#include "net/postjson.h"

using namespace veltaro;

namespace {

const QString kLoginDone = QStringLiteral("登录成功!");
const QString kLoginFailed = QStringLiteral("登录失败!");
const QString kStockInDone = QStringLiteral("已提交入库数据到服务器端。收银电脑需保持打开状态");
const QString kStockInFailed = QStringLiteral("提交入库数据错误，请联系客服");
const QString kStockTakeDone = QStringLiteral("已提交盘点数据到服务器端");
const QString kStockTakeFailed = QStringLiteral("提交盘点数据错误，请联系客服");

// Marks a submission as in flight for the lifetime of the guard.
class InFlight {
public:
    explicit InFlight(bool &flag)
        : m_flag(flag) {
        m_flag = true;
    }
    ~InFlight() { m_flag = false; }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    bool &m_flag;
};

} // namespace

void TForm1::PostJson(const QString &url, const QString &body, QString &reply) {
    veltaro::PostJson(*SslHttpCli1, url, body, reply);
}

QString TForm1::serviceUrl(Endpoint endpoint) const {
    return m_serviceBaseUrl + endpointPath(endpoint);
}

bool TForm1::maySubmit(const QLineEdit *barcodeField, bool inFlight) {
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
    PostJson(serviceUrl(Endpoint::ShopLogin), BuildLoginRequest(shopId, passEdit->text()), reply);
    if (!IsSuccessReply(reply)) {
        setStatusText(kLoginFailed);
        return;
    }
    loginpanel->hide();
    m_currentShopId = shopId;
    setStatusText(kLoginDone);
    if (activePageIndex() == 0)
        saveBtnClick();
    else
        pandianBtnClick();
}

void TForm1::barcodeinputEditExit() {
    const QString barcode = trimmedText(barcodeinputEdit->text());
    if (barcode.size() != 13)
        return;
    QString reply;
    PostJson(serviceUrl(Endpoint::BarcodeSearch), BuildBarcodeSearchRequest(barcode), reply);
    const std::optional<BarcodeSearchResult> goods = ReadBarcodeSearchReply(reply);
    if (!goods)
        return;
    nameEdit->setText(goods->name);
    sizeEdit->setText(goods->guige);
    // A price the field cannot read leaves the field and the focus where they are.
    if (!priceEdit->setText(goods->price))
        return;
    focusControl(nameEdit);
}

void TForm1::saveBtnClick() {
    if (refuseUnreadablePrice())
        return;
    if (!maySubmit(barcodeinputEdit, m_goodsAddInFlight))
        return;
    const InFlight inFlight(m_goodsAddInFlight);
    GoodsAddInput goods;
    goods.shopId = m_currentShopId;
    goods.barcode = trimmedText(barcodeinputEdit->text());
    goods.name = nameEdit->text();
    goods.goodsNo = goodsNoEdit->text();
    goods.costPrice = costpriceEdit->value();
    goods.price = priceEdit->value();
    goods.price2 = price2Edit->value();
    goods.amount = amountEdit->text();
    goods.guige = sizeEdit->text();
    QString reply;
    PostJson(serviceUrl(Endpoint::GoodsAdd), BuildGoodsAddRequest(goods), reply);
    if (!IsSuccessReply(reply)) {
        setStatusText(kStockInFailed);
        return;
    }
    setStatusText(kStockInDone);
    barcodeinputEdit->clear();
    nameEdit->clear();
    goodsNoEdit->clear();
    costpriceEdit->clear();
    priceEdit->clear();
    price2Edit->clear();
    amountEdit->clear();
    sizeEdit->clear();
    focusControl(barcodeinputEdit);
}

void TForm1::pandianBtnClick() {
    if (!maySubmit(barcodeEdit2, m_stockTakeInFlight))
        return;
    const InFlight inFlight(m_stockTakeInFlight);
    QString reply;
    PostJson(serviceUrl(Endpoint::StockTake),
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
