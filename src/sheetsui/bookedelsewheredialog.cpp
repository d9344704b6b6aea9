#include "sheetsui/bookedelsewheredialog.h"

#include "sheets/sheetwords.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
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
    doNotSend->setDefault(true);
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
    // Keys reach the focused button before the dialog sees them.
    installEventFilter(this);
    for (QPushButton *button : {onlyTheRest, allOfThem, doNotSend})
        button->installEventFilter(this);
    doNotSend->setFocus();
}

bool BookedElsewhereDialog::eventFilter(QObject *object, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(object, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const qint64 at = qint64(key->timestamp());
    const std::optional<qint64> before = std::exchange(m_lastKeyAt, at);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) {
        // The end of a scan, or a key right behind another: no person's answer.
        const bool scanned =
            m_detector.isScan() || (before && at - *before <= sheets::ScanDetector::kBurstGapMs);
        m_detector.reset();
        return scanned;
    }
    if (key->isAutoRepeat() || key->text().size() != 1 || !key->text().at(0).isPrint())
        return QDialog::eventFilter(object, event);
    // A scan's characters press no button (a space would).
    return m_detector.feed(key->text().at(0), at) || key->text() != u" ";
}

} // namespace veltaro::sheetsui
