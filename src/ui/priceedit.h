#pragma once

#include "ui/inputfield.h"

namespace veltaro {

// A money field holding a number from 0 to 999999 with at most two decimals. Without the focus it
// shows the value grouped with two decimals, right-aligned; with the focus it shows the plain edit
// text, left-aligned. Refused characters and undone pastes beep.
class PriceEdit : public InputField {
    Q_OBJECT

public:
    // Tells the user that the field was left holding a text that is not a number.
    using InvalidNumberNotice = std::function<void(PriceEdit *field, const QString &message)>;

    explicit PriceEdit(QWidget *parent = nullptr);

    // Settles the value: the current text read as a number and clamped, 0 when unreadable,
    // becomes the value, which is returned.
    double settleValue();
    // Sets the value from a text; false, with the field unchanged, when the text is unreadable.
    // Named apart from QLineEdit::setText, which sets the text as it stands.
    [[nodiscard]] bool setPriceText(const QString &text);
    // The value 0, shown as 0.00. Named apart from QLineEdit::clear, which leaves no text.
    void clearPrice();
    // Refuses a text that cannot be read: the field takes the focus back with the text selected
    // (or, out of sight, shows its value again) and the user is told. False for a readable text.
    bool refuseUnreadableText();
    // Outside the keyboard, the field takes up the entered text at once, as on leaving it.
    void enterText(int start, int end, const QString &text) override;

    // Replaces the message box shown for an unreadable text (tests record the message instead).
    static void setInvalidNumberNotice(InvalidNumberNotice notice);

Q_SIGNALS:
    void beeped();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void typeText(const QString &text) override;
    void pasteText(const QString &text) override;

private:
    void showValue();
    // The edit text read and clamped becomes the value, which is then shown; false when the text
    // cannot be read.
    bool takeEditText();
    void refuseOnceLeft();
    void beep();

    double m_value = 0;
    bool m_keepEditText = false;
};

} // namespace veltaro
