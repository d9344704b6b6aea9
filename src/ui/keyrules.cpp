/*
 * Turns key events and pasted text into the characters a single-line field accepts, and presses
 * the focused push button when Enter reaches the window as a dialog key. The functions keep no
 * state; typedCharacters and singleLineText both filter through isPrintable.
 */
#include "ui/keyrules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace veltaro {

bool isPrintable(QChar c) {
    return c.unicode() >= 32 && c.unicode() != 127;
}

QString singleLineText(const QString &text) {
    QString kept;
    for (const QChar c : text) {
        // Everything after the first CR or LF is dropped and other control characters are skipped:
        // "a\tb\r\ncd" gives "ab".
        if (c == u'\n' || c == u'\r')
            break;
        if (isPrintable(c))
            kept += c;
    }
    return kept;
}

QString typedCharacters(const QKeyEvent *event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return ctrl || alt || modifiers.testFlag(Qt::MetaModifier) ? QString() : QString(kEnter);
    if (key == Qt::Key_Backspace)
        return ctrl || alt ? QString() : QString(kBackspace);
    // Ctrl+Alt is AltGr on Windows keyboards and types the key's text.
    if (ctrl && !alt)
        return key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key - Qt::Key_A + 1))
                                                    : QString();
    QString text = event->text();
    // A text holding any control character, such as the one Escape or Tab sends, types nothing at
    // all rather than its printable part.
    for (const QChar c : text) {
        if (!isPrintable(c))
            return {};
    }
    return text;
}

void pressFocusedButton(Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::ShiftModifier))
        return;
    // Only a QPushButton that holds the application's focus is clicked. With the focus anywhere
    // else, nothing happens.
    if (auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget()))
        button->click();
}

} // namespace veltaro
