/*
 * Keeps a clamped numeric value apart from the edit text and swaps between them as the focus comes
 * and goes. Focus in puts up the plain edit text. Focus out reads that text back into the value;
 * an unreadable text gets a queued call that takes the focus back with the text selected and
 * raises the notice. Each typed character is checked against the price rules before it enters, and
 * a paste whose result cannot be read is undone. A single notice function, shared by every field
 * and replaceable, reports refusals.
 */
#include "ui/priceedit.h"

#include "core/pricenumber.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLocale>
#include <QMessageBox>

namespace veltaro {

namespace {

void showInvalidNumberBox(PriceEdit *field, const QString &message) {
    QMessageBox::critical(field->window(), QGuiApplication::applicationDisplayName(), message);
}

PriceEdit::InvalidNumberNotice &invalidNumberNotice() {
    // A single notice serves every PriceEdit. It is a function-local static, set to the message
    // box the first time it is used.
    static PriceEdit::InvalidNumberNotice notice = showInvalidNumberBox;
    return notice;
}

} // namespace

PriceEdit::PriceEdit(QWidget *parent)
    : InputField(parent) {
    setInputLimit(9);
    showValue();
}

double PriceEdit::settleValue() {
    const std::optional<double> number = readPriceNumber(text());
    // An unreadable text drops the value to kPriceMin; it does not keep the previous value.
    m_value = number ? clampPrice(*number) : kPriceMin;
    return m_value;
}

bool PriceEdit::setPriceText(const QString &text) {
    const std::optional<double> number = readPriceNumber(text);
    if (!number)
        return false;
    m_value = clampPrice(*number);
    // With the focus the field shows the plain edit text; without it, the grouped display text.
    if (hasFocus())
        QLineEdit::setText(priceEditText(m_value));
    else
        showValue();
    return true;
}

void PriceEdit::clearPrice() {
    m_value = 0;
    if (hasFocus())
        QLineEdit::setText(QString());
    else
        showValue();
}

void PriceEdit::setInvalidNumberNotice(InvalidNumberNotice notice) {
    // An empty function brings the message box back, so the notice is never left empty.
    invalidNumberNotice() = notice ? std::move(notice) : showInvalidNumberBox;
}

void PriceEdit::focusInEvent(QFocusEvent *event) {
    // m_keepEditText is true only while refuseUnreadableText takes the focus back. Skipping here
    // keeps the refused text in the field instead of replacing it with the value.
    if (isFocusChange(event->reason()) && !m_keepEditText) {
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QLineEdit::setText(priceEditText(m_value));
    }
    InputField::focusInEvent(event);
}

void PriceEdit::focusOutEvent(QFocusEvent *event) {
    InputField::focusOutEvent(event);
    // When the focus goes to a menu or another window, the edit text stays. A readable text
    // becomes the value here and is shown, which ends the handling.
    if (!isFocusChange(event->reason()) || takeEditText())
        return;
    // The focus has already moved on; take it back once that change is complete. A submission
    // that the same press or keys start refuses the text itself before reading the value.
    QMetaObject::invokeMethod(this, &PriceEdit::refuseOnceLeft, Qt::QueuedConnection);
}

void PriceEdit::enterText(int start, int end, const QString &text) {
    InputField::enterText(start, end, text);
    // With the focus the entered text stays for editing. Without it, a readable text becomes the
    // value and is shown, and an unreadable one stays as entered.
    if (!hasFocus() && !takeEditText())
        showValue();
}

bool PriceEdit::takeEditText() {
    const std::optional<double> number = readPriceNumber(text());
    if (!number)
        return false;
    m_value = clampPrice(*number);
    showValue();
    return true;
}

void PriceEdit::typeText(const QString &text) {
    const QLocale locale;
    for (QChar c : text) {
        // '.', ',' and the locale's group separator all become the locale's decimal point, so the
        // user need not know which one the locale uses.
        if (c == u'.' || c == u',' || c == locale.groupSeparator())
            c = locale.decimalPoint().front();
        // The candidate is the whole text as it would read once this character replaced the
        // selection or went in at the caret. It is checked before the field changes.
        QString candidate = this->text();
        if (hasSelectedText())
            candidate.replace(selectionStart(), selectionLength(), c);
        else
            candidate.insert(cursorPosition(), c);
        if (!isAcceptablePriceInput(candidate, locale))
            beep();
        else if (room() > 0)
            insert(QString(c));
    }
}

void PriceEdit::pasteText(const QString &text) {
    const QString before = this->text();
    insertFitting(text);
    // The text after the paste must read as a number. Otherwise the previous text is put back and
    // selected.
    if (const std::optional<double> number = readPriceNumber(this->text())) {
        m_value = clampPrice(*number);
        return;
    }
    QLineEdit::setText(before);
    selectAll();
    beep();
}

void PriceEdit::showValue() {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QLineEdit::setText(priceDisplayText(m_value));
}

void PriceEdit::beep() {
    QApplication::beep();
    Q_EMIT beeped();
}

void PriceEdit::refuseOnceLeft() {
    // If the user has come back to the field before this queued call runs, nothing is refused.
    if (!hasFocus())
        refuseUnreadableText();
}

bool PriceEdit::refuseUnreadableText() {
    if (readPriceNumber(text()))
        return false;
    const QString message = tr("“%1”不是有效的数字。").arg(text());
    // A hidden or disabled field cannot take the focus, so its value is shown again instead.
    if (isVisibleTo(window()) && isEnabled()) {
        m_keepEditText = true;
        setFocus(Qt::OtherFocusReason);
        m_keepEditText = false;
        selectAll();
    } else {
        // Its page went to the back meanwhile: the value stands and shows again.
        showValue();
    }
    // The notice comes last, after the field already holds the focus with the text selected.
    invalidNumberNotice()(this, message);
    return true;
}

} // namespace veltaro
