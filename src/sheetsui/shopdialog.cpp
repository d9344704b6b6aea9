/*
 * Asks for the shop ID of a new sheet of the given kind. The field starts with the ID passed in,
 * selected so that typing replaces it. A length limit and a digits-only validator hold the text to
 * between one and kShopIdLimit digits. The relabelled OK button is enabled only while that text is
 * acceptable, and shopId() reads the result.
 */
#include "sheetsui/shopdialog.h"

#include "core/fieldrules.h"
#include "sheets/sheetwords.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace veltaro::sheetsui {

ShopDialog::ShopDialog(batch::BatchKind kind, const QString &shopId, QWidget *parent)
    : QDialog(parent)
    , m_shopIdEdit(new QLineEdit(shopId, this)) {
    setObjectName(QStringLiteral("shopDialog"));
    setWindowTitle(QStringLiteral("新建%1").arg(sheets::sheetKindText(kind)));
    m_shopIdEdit->setObjectName(QStringLiteral("newSheetShopEdit"));
    m_shopIdEdit->setMaxLength(kShopIdLimit);
    // The validator's parent is the edit, so it is deleted with it. An empty text only partly
    // matches the pattern, so it never counts as acceptable input.
    m_shopIdEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{1,%1}").arg(kShopIdLimit)), m_shopIdEdit));
    m_shopIdEdit->selectAll();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    m_okButton->setText(QStringLiteral("新建"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The check runs once right away, so the button already fits the prefilled ID before any edit;
    // an empty ID starts with it disabled.
    const auto check = [this] { m_okButton->setEnabled(m_shopIdEdit->hasAcceptableInput()); };
    connect(m_shopIdEdit, &QLineEdit::textChanged, this, check);
    check();

    auto *layout = new QFormLayout(this);
    auto *hint = new QLabel(QStringLiteral("单据属于一个店铺，提交时用这个店铺登录。"), this);
    hint->setWordWrap(true);
    layout->addRow(hint);
    layout->addRow(QStringLiteral("店铺ID："), m_shopIdEdit);
    layout->addRow(buttons);
}

QString ShopDialog::shopId() const {
    return m_shopIdEdit->text();
}

} // namespace veltaro::sheetsui
