#pragma once

#include "net/httpsclient.h"
#include "testing/testcerts.h"
#include "testing/uitest.h"
#include "ui/form1.h"
#include "ui/priceedit.h"

#include <QApplication>
#include <QLocale>
#include <QTest>

// Drives the real window as an operator does: typing into fields, leaving them, pressing buttons.
namespace e2e {

// The window against a service at `baseUrl`, trusting the test CA, shown and active.
struct FormDriver {
    explicit FormDriver(const QString &baseUrl)
        : form(baseUrl) {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        form.SslHttpCli1->addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
        form.show();
        active = QTest::qWaitForWindowActive(&form);
    }

    // Types into a field after giving it the focus, as a click into it would. Leaving the
    // barcode field runs its lookup on the next pass of the event loop; that pass is run here,
    // so the lookup is over before typing goes on.
    void type(QLineEdit *field, const QString &text) {
        field->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        uitest::type(text);
    }

    // Fills the stock-in page; prices are typed as the operator would.
    void fillStockIn(const QString &barcode, const QString &name, const QString &goodsNo,
                     const QString &size, const QString &cost, const QString &price,
                     const QString &price2, const QString &amount) {
        type(form.barcodeinputEdit, barcode);
        type(form.nameEdit, name);
        type(form.goodsNoEdit, goodsNo);
        type(form.sizeEdit, size);
        type(form.costpriceEdit, cost);
        type(form.priceEdit, price);
        type(form.price2Edit, price2);
        type(form.amountEdit, amount);
    }

    void login(const QString &shopId, const QString &password) {
        form.shopidEdit->setText(shopId);
        form.passEdit->setText(password);
        QTest::mouseClick(form.loginbtn, Qt::LeftButton);
    }

    QString focusedName() const {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    TForm1 form;
    bool active = false;
};

} // namespace e2e
