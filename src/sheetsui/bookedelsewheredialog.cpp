/*
 * Shows the question in a wrapped label above three buttons and keeps the answer in m_choice: the
 * first two set Continue or NewBatch and then accept, while 不发送 rejects and leaves m_choice empty.
 * ScannerKeys watches each button.
 */
#include "sheetsui/bookedelsewheredialog.h"

#include "sheets/sheetwords.h"
#include "sheetsui/scannerkeys.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltaro::sheetsui {

BookedElsewhereDialog::BookedElsewhereDialog(const QString &question, int otherLines,
                                             QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("bookedElsewhereDialog"));
    setWindowTitle(QStringLiteral("可能重复入库"));
    auto *text = new QLabel(question, this);
    text->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(this);
    auto *onlyTheRest =
        buttons->addButton(sheets::onlyTheRestText(otherLines), QDialogButtonBox::AcceptRole);
    onlyTheRest->setObjectName(QStringLiteral("onlyTheRestButton"));
    auto *allOfThem = buttons->addButton(sheets::allOfThemText(), QDialogButtonBox::AcceptRole);
    allOfThem->setObjectName(QStringLiteral("allOfThemButton"));
    auto *doNotSend = buttons->addButton(sheets::doNotSendText(), QDialogButtonBox::RejectRole);
    doNotSend->setObjectName(QStringLiteral("doNotSendButton"));
    // With both the default and the focus on 不发送, a stray Enter chooses not to send.
    doNotSend->setDefault(true);
    // m_choice is set before accept, so a caller that sees Accepted can read choice() at once.
    connect(onlyTheRest, &QPushButton::clicked, this, [this] {
        m_choice = batch::BatchChoice::Continue;
        accept();
    });
    connect(allOfThem, &QPushButton::clicked, this, [this] {
        m_choice = batch::BatchChoice::NewBatch;
        accept();
    });
    connect(doNotSend, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
    auto *keys = new ScannerKeys(this);
    for (QPushButton *button : {onlyTheRest, allOfThem, doNotSend})
        keys->watch(button);
    doNotSend->setFocus();
}

} // namespace veltaro::sheetsui
