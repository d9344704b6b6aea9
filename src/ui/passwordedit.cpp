#include "ui/passwordedit.h"

#include "core/fieldrules.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace veltaro {

PasswordEdit::PasswordEdit(QWidget *parent)
    : InputField(parent) {
    setEchoMode(QLineEdit::Password);
    setInputLimit(kPasswordLimit);
    setForwardsEnter(false);
}

void PasswordEdit::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        event->accept();
        return;
    }
    InputField::keyPressEvent(event);
}

void PasswordEdit::focusInEvent(QFocusEvent *event) {
    InputField::focusInEvent(event);
    if (isFocusChange(event->reason())) {
        // Caret at the start, the whole text selected.
        const int length = int(text().size());
        setSelection(length, -length);
    }
}

void PasswordEdit::pasteText(const QString &text) {
    if (text.size() <= room())
        insert(text);
}

} // namespace veltaro
