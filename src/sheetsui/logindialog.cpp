/*
 * Builds the shop login form and runs one ServiceLogin through it. logIn() checks that a shop ID
 * was given, disables the buttons, starts the request and empties the password field. loginEnded()
 * enables the buttons again, then either accepts with the shop that was sent or shows the failure
 * and returns the focus to the password field.
 */
#include "sheetsui/logindialog.h"

#include "batch/servicelogin.h"
#include "batch/words.h"
#include "core/fieldrules.h"
#include "ui/keyrules.h"
#include "ui/passwordedit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace veltaro::sheetsui {

LoginDialog::LoginDialog(const batch::Service &service, const QString &shopId, QWidget *parent)
    : QDialog(parent)
    , m_login(new batch::ServiceLogin(service, this))
    , m_shopIdEdit(new QLineEdit(shopId, this))
    , m_passwordEdit(new PasswordEdit(this))
    , m_status(new QLabel(this))
    , m_buttons(new QDialogButtonBox(this)) {
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(QStringLiteral("登录店铺"));
    m_shopIdEdit->setObjectName(QStringLiteral("shopIdEdit"));
    // The length cap and a digits-only validator keep anything but digits out of the shop ID. An
    // empty field still passes the validator and is caught in logIn().
    m_shopIdEdit->setMaxLength(kShopIdLimit);
    m_shopIdEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_status->setObjectName(QStringLiteral("loginStatus"));
    m_status->setWordWrap(true);
    // The accept role ties this button to the box's accepted signal, which the constructor
    // connects to logIn().
    QPushButton *logIn = m_buttons->addButton(QStringLiteral("登录"), QDialogButtonBox::AcceptRole);
    logIn->setObjectName(QStringLiteral("logInButton"));
    // Enter in a field logs in: the platform's button order would otherwise make 取消 the default.
    logIn->setDefault(true);
    m_buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("店铺ID"), m_shopIdEdit);
    form->addRow(QStringLiteral("密码（同手机APP登录密码）"), m_passwordEdit);
    form->addRow(m_status);
    form->addRow(m_buttons);
    // Each field's row label becomes its buddy and lends it its accessible name. The cast is
    // checked because labelForField() returns a plain widget.
    for (QWidget *field :
         {static_cast<QWidget *>(m_shopIdEdit), static_cast<QWidget *>(m_passwordEdit)}) {
        if (auto *label = qobject_cast<QLabel *>(form->labelForField(field))) {
            label->setBuddy(field);
            field->setAccessibleName(label->text());
        }
    }
    (shopId.isEmpty() ? static_cast<QWidget *>(m_shopIdEdit) : m_passwordEdit)->setFocus();

    // The password field keeps Enter from the dialog; here it logs in, as in the shop ID field.
    m_passwordEdit->setKeyPressHandler([this](InputField *, QChar &key) {
        // While a request is under way the buttons are disabled, so Enter does nothing and cannot
        // start a second request.
        if (key == QChar(kEnter) && m_buttons->isEnabled())
            this->logIn();
    });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &LoginDialog::logIn);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The outcome reaches loginEnded() as an int and is turned back into a LoginOutcome there.
    connect(m_login, &batch::ServiceLogin::finished, this,
            [this](batch::LoginOutcome outcome) { loginEnded(int(outcome)); });
}

void LoginDialog::logIn() {
    if (m_shopIdEdit->text().isEmpty()) {
        m_status->setText(QStringLiteral("请输入店铺ID"));
        m_shopIdEdit->setFocus();
        return;
    }
    // Only the ID the request carried becomes shopId(). The field may change before the answer
    // comes.
    m_sentShop = m_shopIdEdit->text();
    m_buttons->setEnabled(false);
    m_status->setText(QStringLiteral("正在登录…"));
    m_login->start(m_sentShop, m_passwordEdit->text());
    // Sent: the password is needed nowhere else.
    m_passwordEdit->clear();
}

void LoginDialog::loginEnded(int outcome) {
    // The buttons come back on every outcome, so a failed login can be tried again.
    m_buttons->setEnabled(true);
    const auto result = batch::LoginOutcome(outcome);
    if (result == batch::LoginOutcome::Accepted) {
        m_loggedInShop = m_sentShop;
        accept();
        return;
    }
    // A failure keeps the dialog open. The password was cleared on sending, so the focus goes
    // there for a new entry.
    m_status->setText(batch::loginFailureText(result));
    m_passwordEdit->setFocus();
}

} // namespace veltaro::sheetsui
