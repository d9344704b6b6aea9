#include "ui/passwordedit.h"

#include "core/fieldrules.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTextLayout>

namespace veltaro {

PasswordEdit::PasswordEdit(QWidget *parent)
    : InputField(parent) {
    setEchoMode(QLineEdit::Password);
    setInputLimit(kPasswordLimit);
    setForwardsEnter(false);
}

void PasswordEdit::keyPressEvent(QKeyEvent *event) {
    // Undo in password mode can empty the whole field.
    const bool refused = event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
                         event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
    if (refused || moveByWord(event)) {
        event->accept();
        return;
    }
    InputField::keyPressEvent(event);
}

// Password mode sends Ctrl+Left and Ctrl+Right to the ends of the text; this field steps by the
// words of the real text, as the other fields do, without showing them.
bool PasswordEdit::moveByWord(const QKeyEvent *event) {
    const bool selectNext = event->matches(QKeySequence::SelectNextWord);
    const bool selectPrevious = event->matches(QKeySequence::SelectPreviousWord);
    const bool next = selectNext || event->matches(QKeySequence::MoveToNextWord);
    if (!next && !selectPrevious && !event->matches(QKeySequence::MoveToPreviousWord))
        return false;
    const bool mark = selectNext || selectPrevious;
    QTextLayout words(text(), font());
    const int from = cursorPosition();
    if (next)
        cursorForward(mark, words.nextCursorPosition(from, QTextLayout::SkipWords) - from);
    else
        cursorBackward(mark, from - words.previousCursorPosition(from, QTextLayout::SkipWords));
    return true;
}

void PasswordEdit::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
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
