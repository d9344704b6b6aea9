#include "ui/form1.h"

#include "core/endpoints.h"
#include "core/fieldrules.h"
#include "core/messages.h"
#include "net/builtinca.h"
#include "net/httpsclient.h"
#include "ui/accessible/accessibility.h"
#include "ui/fonts.h"
#include "ui/keyrules.h"

#include <QDesktopServices>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QUrl>
#include <QWindow>

using veltaro::InputField;
using veltaro::PriceEdit;

namespace {

const QString kLoginDone = QStringLiteral("登录成功!");
const QString kLoginFailed = QStringLiteral("登录失败!");
const QString kStockInDone = QStringLiteral("已提交入库数据到服务器端。收银电脑需保持打开状态");
const QString kStockInFailed = QStringLiteral("提交入库数据错误，请联系客服");
const QString kStockTakeDone = QStringLiteral("已提交盘点数据到服务器端");
const QString kStockTakeFailed = QStringLiteral("提交盘点数据错误，请联系客服");

} // namespace

TForm1::TForm1(const QString &serviceBaseUrl, QWidget *parent)
    : QWidget(parent)
    , SslHttpCli1(new veltaro::HttpsClient(std::chrono::seconds(10), this))
    , m_service(*SslHttpCli1, serviceBaseUrl) {
    SslHttpCli1->addCaCertificates(veltaro::builtInCaCertificates());
    Q_INIT_RESOURCE(ui);
    applyWindowLook();
    setupUi(this);
    // The panel floats over everything else, the status bar included, wherever it is dragged.
    loginpanel->raise();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(625, 557);
    applyLook();
    applyLimits();
    describeControls();
    StatusBar1->setNoticeText(QStringLiteral("*需配合Veltaro收银V2023版使用，电脑端需打开运行"));
    connectHandlers();
    shopidEdit->setFocus();
}

TForm1::~TForm1() {
    // Children outlive this part of the object; none of their signals may reach it any more.
    barcodeinputEdit->disconnect(this);
}

QString TForm1::statusText() const {
    return StatusBar1->statusText();
}

void TForm1::setStatusText(const QString &text) {
    StatusBar1->setStatusText(text);
}

int TForm1::activePageIndex() const {
    return PageControl1->currentIndex();
}

void TForm1::focusControl(QWidget *control) {
    if (control->isVisibleTo(this) && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}

QMargins TForm1::windowFrameMargins() const {
    const QWindow *window = windowHandle();
    return window ? window->frameMargins() : QMargins();
}

void TForm1::showEvent(QShowEvent *event) {
    if (!m_created && !event->spontaneous()) {
        m_created = true;
        FormCreate();
        if (QWindow *window = windowHandle())
            window->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

// The window's first exposure comes before its first paint.
bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Expose && watched == windowHandle())
        takeFrameOnce();
    return QWidget::eventFilter(watched, event);
}

// A window system that frames the window after it is shown moves the client area into the frame.
void TForm1::moveEvent(QMoveEvent *event) {
    takeFrameOnce();
    QWidget::moveEvent(event);
}

void TForm1::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    // The TLS set-up would hold back the first paint; once the window is on screen it is done
    // while the operator reads it, long before the first request.
    if (!std::exchange(m_painted, true))
        QMetaObject::invokeMethod(SslHttpCli1, &veltaro::HttpsClient::prepareTls,
                                  Qt::QueuedConnection);
}

void TForm1::FormCreate() {
    placeByFrame();
    PageControl1->setCurrentIndex(0);
}

// Centres the window on the screen and the login panel on the window's outer width, frame
// included, as the window has always placed it. Most window systems tell the frame only after the
// window is shown: at its first exposure, before the first paint, or with the first move into the
// frame, so both are placed again then, once. Where no frame is ever told (some Wayland compositors
// draw it and keep its size to themselves) the window counts as unframed and the panel stands
// centred in the client area; Qt's offscreen platform tells its own 2-pixel frame at once. A panel
// that the operator has dragged is never moved.
void TForm1::placeByFrame() {
    const QMargins frame = windowFrameMargins();
    m_frameTaken = !frame.isNull();
    const QSize outer = size().grownBy(frame);
    const QRect available = screen()->availableGeometry();
    move(available.x() + (available.width() - outer.width()) / 2,
         available.y() + (available.height() - outer.height()) / 2);
    if (!loginpanel->wasDragged())
        loginpanel->move((outer.width() - loginpanel->width()) / 2, loginpanel->y());
}

void TForm1::takeFrameOnce() {
    if (m_created && !m_frameTaken && !windowFrameMargins().isNull())
        placeByFrame();
}

namespace {

void setLook(QWidget *widget, const QFont &font, QPalette::ColorRole role, const QColor &color) {
    widget->setFont(font);
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace

// Before the controls exist, so that they are laid out in the window's font once rather than in
// the default font first and again for this one.
void TForm1::applyWindowLook() {
    setLook(this, veltaro::songFont(15), QPalette::Window, palette().color(QPalette::Button));
    setAutoFillBackground(true);
}

void TForm1::applyLook() {
    using veltaro::songFont;
    using veltaro::yaheiFont;
    Label1->setFont(songFont(14));
    Label6->setFont(songFont(14));
    const QList<QLineEdit *> textFields{barcodeinputEdit, nameEdit,   goodsNoEdit,
                                        sizeEdit,         amountEdit, barcodeEdit2,
                                        amountEdit2,      shopidEdit, passEdit};
    for (QLineEdit *field : textFields)
        setLook(field, yaheiFont(15), QPalette::Text, Qt::black);
    for (QLineEdit *field : QList<QLineEdit *>{costpriceEdit, priceEdit, price2Edit})
        setLook(field, yaheiFont(16), QPalette::Text, QColor(0x80, 0x00, 0x00));
    setLook(StatusBar1, songFont(13), QPalette::WindowText, Qt::red);

    const QSize iconSize(16, 16);
    saveBtn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    saveBtn->setIconSize(iconSize);
    pandianBtn->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    pandianBtn->setIconSize(iconSize);
}

void TForm1::applyLimits() {
    using namespace veltaro;
    barcodeinputEdit->setInputLimit(kBarcodeLimit);
    nameEdit->setInputLimit(kNameLimit);
    goodsNoEdit->setInputLimit(kGoodsNoLimit);
    sizeEdit->setInputLimit(kSizeLimit);
    amountEdit->setInputLimit(kQuantityLimit);
    barcodeEdit2->setInputLimit(kBarcodeLimit);
    amountEdit2->setInputLimit(kQuantityLimit);
    shopidEdit->setInputLimit(kShopIdLimit);
}

// What a screen reader says for the controls whose captions are drawn beside them or not at all.
void TForm1::describeControls() {
    veltaro::nameFieldsAfterLabels(this);
    Image1->setAccessibleName(veltaro::VendorHomeUrl());
    for (int index = 0; index < PageControl1->count(); ++index)
        PageControl1->widget(index)->setAccessibleName(PageControl1->tabText(index));
}

void TForm1::connectHandlers() {
    const QList<InputField *> enterRuleFields{
        barcodeinputEdit, nameEdit,   goodsNoEdit,  sizeEdit,   costpriceEdit,
        priceEdit,        price2Edit, barcodeEdit2, shopidEdit, passEdit};
    for (InputField *field : enterRuleFields)
        field->setKeyPressHandler(
            [this](InputField *sender, QChar &key) { barcodeinputEditKeyPress(sender, key); });
    for (InputField *field : {amountEdit, amountEdit2})
        field->setKeyPressHandler(
            [this](InputField *sender, QChar &key) { amountEditKeyPress(sender, key); });

    connect(barcodeinputEdit, &InputField::exited, this, &TForm1::scheduleBarcodeExit);
    const auto clickRunsAfterExit = [this](QPushButton *button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            runPendingBarcodeExit();
            (this->*handler)();
        });
    };
    clickRunsAfterExit(saveBtn, &TForm1::saveBtnClick);
    clickRunsAfterExit(pandianBtn, &TForm1::pandianBtnClick);
    clickRunsAfterExit(loginbtn, &TForm1::loginbtnClick);
    connect(Image1, &veltaro::BannerImage::clicked, this, &TForm1::Image1Click);
}

void TForm1::barcodeinputEditKeyPress(InputField *, QChar &key) {
    if (key != QChar(veltaro::kEnter))
        return;
    key = QChar();
    focusNextPrevChild(true);
}

void TForm1::amountEditKeyPress(InputField *sender, QChar &key) {
    const char16_t code = key.unicode();
    const bool passes =
        code == veltaro::kBackspace || code == veltaro::kEnter || veltaro::isQuantityCharacter(key);
    if (!passes)
        key = QChar();
    else
        barcodeinputEditKeyPress(sender, key);
}

void TForm1::Image1Click() {
    QDesktopServices::openUrl(QUrl(veltaro::VendorHomeUrl()));
}

// The exit handler may wait for the service with the event loop running; it must not run inside
// the focus change of a mouse press, or the button under the mouse would miss its release.
void TForm1::scheduleBarcodeExit() {
    m_barcodeExitPending = true;
    QMetaObject::invokeMethod(this, &TForm1::runPendingBarcodeExit, Qt::QueuedConnection);
}

void TForm1::runPendingBarcodeExit() {
    if (!std::exchange(m_barcodeExitPending, false))
        return;
    barcodeinputEditExit();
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
    if (!m_service.logIn(shopId, passEdit->text())) {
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
    const QString barcode = veltaro::trimmedText(barcodeinputEdit->text());
    if (barcode.size() != 13)
        return;
    const std::optional<veltaro::BarcodeSearchResult> goods = m_service.searchBarcode(barcode);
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
    const QScopedValueRollback inFlight(m_goodsAddInFlight, true);
    veltaro::GoodsAddInput goods;
    goods.shopId = m_currentShopId;
    goods.barcode = veltaro::trimmedText(barcodeinputEdit->text());
    goods.name = nameEdit->text();
    goods.goodsNo = goodsNoEdit->text();
    goods.costPrice = costpriceEdit->settleValue();
    goods.price = priceEdit->settleValue();
    goods.memberPrice = price2Edit->settleValue();
    goods.quantity = amountEdit->text();
    goods.size = sizeEdit->text();
    if (!m_service.addGoods(goods)) {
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
    focusControl(barcodeinputEdit);
}

void TForm1::pandianBtnClick() {
    if (!maySubmit(barcodeEdit2, m_stockTakeInFlight))
        return;
    const QScopedValueRollback inFlight(m_stockTakeInFlight, true);
    if (!m_service.takeStock(m_currentShopId, veltaro::trimmedText(barcodeEdit2->text()),
                             amountEdit2->text())) {
        setStatusText(kStockTakeFailed);
        return;
    }
    setStatusText(kStockTakeDone);
    barcodeEdit2->clear();
    amountEdit2->clear();
    focusControl(barcodeEdit2);
}
