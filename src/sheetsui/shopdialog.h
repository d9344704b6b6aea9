#pragma once

#include "batch/types.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace veltaro::sheetsui {

// Asks which shop a new sheet is for: its shop ID, up to the field's limit of digits, the shop
// last given offered first.
class ShopDialog : public QDialog {
    Q_OBJECT
public:
    ShopDialog(batch::BatchKind kind, const QString &shopId, QWidget *parent = nullptr);

    QString shopId() const;

private:
    QLineEdit *m_shopIdEdit;
    QPushButton *m_okButton;
};

} // namespace veltaro::sheetsui
