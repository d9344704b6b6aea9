#pragma once

#include "core/endpoints.h"
#include "ui/stockservice.h"
#include "ui_form1.h"

#include <QWidget>

namespace veltaro {
class HttpsClient;
} // namespace veltaro

// The program's one window: the stock-in and stock-take pages, the floating login panel and the
// status line where the workflows report their outcome. Its controls are public members named as
// in the layout (form1.ui).
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    // The service is the one the program was built for; tests name a local one.
    explicit TForm1(const QString &serviceBaseUrl = veltaro::ServiceBaseUrl(),
                    QWidget *parent = nullptr);
    ~TForm1() override;

    // The shop that logged in, empty while none has.
    const QString &CurrentShopId() const { return m_currentShopId; }

    // The one connection to the service, owned by the window.
    veltaro::HttpsClient *const SslHttpCli1;

    QString statusText() const;
    void setStatusText(const QString &text);
    // 0 while "远程入库" is in front, 1 for "远程盘点".
    int activePageIndex() const;
    // Gives the keyboard focus to a control that can take it; a request for one that is hidden
    // (its page at the back, its panel closed) or disabled is ignored.
    void focusControl(QWidget *control);

public Q_SLOTS:
    // The workflows: what the fields hold goes to the service (StockService) and its answer to
    // the fields and the status line. barcodeinputEditExit runs from the event loop as soon as
    // the focus has left barcodeinputEdit, and always before a button's click handler that the
    // same mouse press or key led to.
    virtual void loginbtnClick();
    virtual void barcodeinputEditExit();
    virtual void saveBtnClick();
    virtual void pandianBtnClick();

protected:
    // The window frame's thickness on each side as the window system tells it, empty while it has
    // not told it.
    virtual QMargins windowFrameMargins() const;

    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void barcodeinputEditKeyPress(veltaro::InputField *sender, QChar &key);
    void amountEditKeyPress(veltaro::InputField *sender, QChar &key);
    void Image1Click();

    void applyWindowLook();
    void applyLook();
    void applyLimits();
    void describeControls();
    void connectHandlers();
    void placeByFrame();
    void takeFrameOnce();
    void scheduleBarcodeExit();
    void runPendingBarcodeExit();

    // A submission starts only with a barcode typed and a shop logged in (else the login panel
    // comes up), and not while the same submission still waits for its reply.
    bool maySubmit(const QLineEdit *barcodeField, bool inFlight);
    // A price that cannot be read would go out as 0: its field refuses it instead (focus back,
    // message) and the press that would submit it is dropped.
    bool refuseUnreadablePrice();

    veltaro::StockService m_service;
    QString m_currentShopId;
    // A submission still waiting for its reply is not sent a second time.
    bool m_goodsAddInFlight = false;
    bool m_stockTakeInFlight = false;
    bool m_created = false;
    bool m_frameTaken = false;
    bool m_painted = false;
    bool m_barcodeExitPending = false;
};
