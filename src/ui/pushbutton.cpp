/*
 * Lets Enter click the focused button directly, without going through QPushButton's default-button
 * handling.
 */
#include "ui/pushbutton.h"

#include <QKeyEvent>

namespace veltaro {

PushButton::PushButton(QWidget *parent)
    : QPushButton(parent) {
    // The button never becomes a dialog's default on gaining the focus.
    setAutoDefault(false);
}

void PushButton::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only the keypad modifier is let through, so keypad Enter clicks as well. Shift+Enter and
    // Ctrl+Enter go to QPushButton.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace veltaro
