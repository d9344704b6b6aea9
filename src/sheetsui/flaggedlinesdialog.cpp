/*
 * Lists one worded entry per flagged line under a count and asks in two steps. 仍然发送 swaps the list
 * for what each line will book and shows the confirm button, which accepts. 回到单据改正 rejects at
 * either step. ScannerKeys watches the list and all three buttons, and focus starts on the reject
 * button.
 */
#include "sheetsui/flaggedlinesdialog.h"

#include "sheets/sheetwords.h"
#include "sheetsui/scannerkeys.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltaro::sheetsui {

FlaggedLinesDialog::FlaggedLinesDialog(sheets::BatchKind kind,
                                       const QList<sheets::SheetLine> &lines,
                                       const QList<sheets::FlaggedLine> &flagged, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("flaggedLinesDialog"));
    setWindowTitle(QStringLiteral("提交前请看看这些行"));
    // This count is of flags, so a line with two flags counts twice, while confirmFlaggedText
    // later counts booked lines.
    auto *text = new QLabel(sheets::flaggedSummaryText(int(flagged.size())), this);
    text->setObjectName(QStringLiteral("flaggedText"));
    text->setWordWrap(true);
    auto *list = new QListWidget(this);
    list->setObjectName(QStringLiteral("flaggedList"));
    list->setAccessibleName(windowTitle());
    // The cure is at the end of a long line: it wraps rather than ends in "…".
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    for (const sheets::FlaggedLine &line : flagged)
        list->addItem(sheets::flaggedLineText(kind, line));

    auto *buttons = new QDialogButtonBox(this);
    auto *sendAnyway =
        buttons->addButton(QStringLiteral("仍然发送…"), QDialogButtonBox::ActionRole);
    sendAnyway->setObjectName(QStringLiteral("sendAnywayButton"));
    auto *confirm =
        buttons->addButton(QStringLiteral("确认照原样发送"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirmSendButton"));
    // The confirm button can only be reached after 仍然发送 shows it, so accepting always takes that
    // second step.
    confirm->hide();
    auto *back = buttons->addButton(QStringLiteral("回到单据改正"), QDialogButtonBox::RejectRole);
    back->setObjectName(QStringLiteral("backToSheetButton"));
    back->setDefault(true);
    // The second question lists what each line will book, in place of what is wrong with it.
    connect(sendAnyway, &QPushButton::clicked, this, [=] {
        const QStringList booked = sheets::bookedAsText(kind, lines, flagged);
        text->setText(sheets::confirmFlaggedText(int(booked.size())));
        list->clear();
        list->addItems(booked);
        sendAnyway->hide();
        confirm->show();
        // Focus goes back to the reject button because the clicked button has just been hidden.
        back->setFocus();
    });
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    auto *keys = new ScannerKeys(this);
    for (QWidget *control : std::initializer_list<QWidget *>{list, sendAnyway, confirm, back})
        keys->watch(control);
    // Sets a size of about 80 average characters wide and 20 lines tall in the dialog's font.
    resize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 20);
    back->setFocus();
}

} // namespace veltaro::sheetsui
