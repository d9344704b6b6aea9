/*
 * Every way of entering text into this line edit goes through one path: keys, input-method
 * commits, pastes from the clipboard, the selection or the context menu, and enterText. Each
 * character is offered to the key-press handler, which may replace it or clear it to drop it, and
 * what survives is inserted only as far as the input limit leaves room. Enter is swallowed after
 * the handler has seen it, and is forwarded to the focused button when m_forwardsEnter is set.
 * Gaining focus selects all and losing it emits exited, except when a popup or a window switch
 * caused the change.
 */
#include "ui/inputfield.h"

#include "ui/keyrules.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace veltaro {

InputField::InputField(QWidget *parent)
    : QLineEdit(parent) {
    // Dropped text would bypass the limit and the key rules.
    setAcceptDrops(false);
}

// The handler gets each character by reference; a null character drops it. Without a handler every
// character is kept. A handler that clears 'a' turns "abc" into "bc".
QString InputField::passKeyPressHandler(const QString &typed) {
    QString kept;
    for (const QChar c : typed) {
        QChar key = c;
        if (m_keyPressHandler)
            m_keyPressHandler(this, key);
        if (!key.isNull())
            kept += key;
    }
    return kept;
}

void InputField::keyPressEvent(QKeyEvent *event) {
    const QString typed = typedCharacters(event);
    if (!typed.isEmpty()) {
        const QString kept = passKeyPressHandler(typed);
        // The typed text is tested, not what the handler kept, so Enter never reaches QLineEdit,
        // even after the handler cleared it.
        if (typed == QChar(kEnter)) {
            if (m_forwardsEnter)
                pressFocusedButton(event->modifiers());
            event->accept();
            return;
        }
        if (kept.isEmpty()) {
            event->accept();
            return;
        }
        // Only the first kept character is checked. Printable text goes through typeText, so the
        // limit applies to it.
        if (isPrintable(kept.front())) {
            typeText(kept);
            event->accept();
            return;
        }
        // Backspace and the clipboard and undo shortcuts are the field's own editing keys.
    }
    // Pasting is routed through pasteFrom so that pasted text also meets the handler and the
    // limit.
    if (event->matches(QKeySequence::Paste)) {
        pasteFrom(QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void InputField::inputMethodEvent(QInputMethodEvent *event) {
    const QString committed = event->commitString();
    if (committed.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The composition is the field's to show; what it commits is typing.
    QInputMethodEvent composing(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&composing);
    const QString kept = passKeyPressHandler(singleLineText(committed));
    if (!kept.isEmpty())
        typeText(kept);
    event->accept();
}

void InputField::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = createStandardContextMenu();
    for (QAction *action : menu->actions()) {
        // Qt connects the menu's paste by signature in some versions, by pointer in others.
        if (disconnect(action, SIGNAL(triggered()), this, SLOT(paste())) ||
            disconnect(action, &QAction::triggered, this, &QLineEdit::paste))
            connect(action, &QAction::triggered, this,
                    [this] { pasteFrom(QClipboard::Clipboard); });
    }
    // popup() returns at once, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void InputField::mouseReleaseEvent(QMouseEvent *event) {
    // Middle-click pastes the selection only where the platform has one; otherwise the default
    // handling runs.
    if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        pasteFrom(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void InputField::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    if (isFocusChange(event->reason()))
        selectAll();
}

void InputField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    if (isFocusChange(event->reason()))
        Q_EMIT exited();
}

void InputField::enterText(int start, int end, const QString &text) {
    if (isReadOnly())
        return;
    const int length = int(this->text().size());
    // With the text "abcd", enterText(2, 9, "x") bounds the end to 4 and replaces "cd".
    // enterText(3, 1, "x") bounds the end to 3 and only places the cursor there. Empty text
    // deletes the range, if there is one.
    start = qBound(0, start, length);
    end = qBound(start, end, length);
    if (end > start)
        setSelection(start, end - start);
    else
        setCursorPosition(start);
    if (text.isEmpty()) {
        if (end > start)
            del();
        return;
    }
    const QString kept = passKeyPressHandler(singleLineText(text));
    if (!kept.isEmpty())
        typeText(kept);
}

QRect InputField::characterRect(int offset) const {
    const QString shown = displayText();
    if (offset < 0 || offset >= shown.size())
        return {};
    // The caret is the one place in the text whose position the field gives; measure from it.
    const QFontMetrics metrics = fontMetrics();
    // x is the caret's centre shifted by the width difference between the text up to offset and
    // the text up to the caret. The box is centred vertically in the field.
    const int x = cursorRect().center().x() + metrics.horizontalAdvance(shown.left(offset)) -
                  metrics.horizontalAdvance(shown.left(cursorPosition()));
    return QRect(x, (height() - metrics.height()) / 2,
                 metrics.horizontalAdvance(shown.mid(offset, 1)), metrics.height());
}

void InputField::typeText(const QString &text) {
    insertFitting(text);
}

void InputField::pasteText(const QString &text) {
    insertFitting(text);
}

qsizetype InputField::room() const {
    // The room left once the selection is replaced. With a limit of 13 and 10 characters, 4 of
    // them selected, this gives 13 − 6 = 7.
    return m_inputLimit - (text().size() - selectedText().size());
}

void InputField::insertFitting(const QString &text) {
    // Room may be zero or negative when the text already fills the limit; the count > 0 test then
    // inserts nothing.
    qsizetype count = qMin(room(), text.size());
    // Never split a character that takes two code units.
    if (count > 0 && count < text.size() && text.at(count - 1).isHighSurrogate())
        --count;
    if (count > 0)
        insert(text.left(count));
}

bool InputField::isFocusChange(Qt::FocusReason reason) {
    // Opening a context menu or switching windows therefore neither selects all nor emits exited.
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

void InputField::pasteFrom(QClipboard::Mode mode) {
    if (isReadOnly())
        return;
    const QString text = singleLineText(QApplication::clipboard()->text(mode));
    // An empty clipboard or selection inserts nothing.
    if (!text.isEmpty())
        pasteText(text);
}

} // namespace veltaro
