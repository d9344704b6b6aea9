#pragma once

#include "batch/service.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace veltaro {
class PasswordEdit;
}

namespace veltaro::batch {
class ServiceLogin;
}

namespace veltaro::sheetsui {

// Logs a shop in as the stock window's login panel does: shop ID and the password of the shop's
// mobile app. The password leaves its field for the request only and is kept nowhere; accepted,
// the dialog holds the shop that logged in.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(const batch::Service &service, const QString &shopId, QWidget *parent = nullptr);

    QString shopId() const { return m_loggedInShop; }

private:
    void logIn();
    void loginEnded(int outcome);

    batch::ServiceLogin *m_login;
    QLineEdit *m_shopIdEdit;
    PasswordEdit *m_passwordEdit;
    QLabel *m_status;
    QDialogButtonBox *m_buttons;
    QString m_sentShop;
    QString m_loggedInShop;
};

} // namespace veltaro::sheetsui
