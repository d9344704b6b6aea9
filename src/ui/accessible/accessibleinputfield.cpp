/*
 * Exposes an InputField through Qt's text and editable-text interfaces. Reads use displayText(),
 * so offsets, counts and substrings match what is shown on screen. Every write goes through the
 * field's enterText() with a range and the replacement text. Selection is reported as at most one
 * range, at index 0.
 */
#include "ui/accessible/accessibleinputfield.h"

#include "ui/inputfield.h"

namespace veltaro {

AccessibleInputField::AccessibleInputField(InputField *field)
    : QAccessibleWidget(field, QAccessible::EditableText) {}

InputField *AccessibleInputField::field() const {
    return static_cast<InputField *>(widget());
}

// Qt reaches the text interfaces only through this cast; each static_cast picks the matching base
// subobject of this object.
void *AccessibleInputField::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

// readOnly and editable are set as alternatives. Any echo mode other than Normal is reported as a
// password edit.
QAccessible::State AccessibleInputField::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    if (field()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    state.passwordEdit = field()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
}

QString AccessibleInputField::text(QAccessible::Text type) const {
    if (type == QAccessible::Value)
        return field()->displayText();
    return QAccessibleWidget::text(type);
}

// Setting the value replaces the whole text, from 0 to text().size(): over "123", setting "45"
// enters "45" across 0..3.
void AccessibleInputField::setText(QAccessible::Text type, const QString &text) {
    if (type == QAccessible::Value)
        field()->enterText(0, int(field()->text().size()), text);
    else
        QAccessibleWidget::setText(type, text);
}

// Both offsets are zeroed first, so any index but 0, or no selection, reads as 0,0.
void AccessibleInputField::selection(int selectionIndex, int *startOffset, int *endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !field()->hasSelectedText())
        return;
    *startOffset = field()->selectionStart();
    *endOffset = field()->selectionEnd();
}

int AccessibleInputField::selectionCount() const {
    return field()->hasSelectedText() ? 1 : 0;
}

void AccessibleInputField::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void AccessibleInputField::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        field()->deselect();
}

// QLineEdit takes a start and a length: offsets 2..5 select three characters from 2.
void AccessibleInputField::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0)
        field()->setSelection(startOffset, endOffset - startOffset);
}

int AccessibleInputField::cursorPosition() const {
    return field()->cursorPosition();
}

void AccessibleInputField::setCursorPosition(int position) {
    field()->setCursorPosition(position);
}

// A reversed range gives an empty string instead of a negative length.
QString AccessibleInputField::text(int startOffset, int endOffset) const {
    if (startOffset > endOffset)
        return {};
    return field()->displayText().mid(startOffset, endOffset - startOffset);
}

int AccessibleInputField::characterCount() const {
    return int(field()->displayText().size());
}

// The field gives the rectangle in its own coordinates; a valid one is moved to screen
// coordinates.
QRect AccessibleInputField::characterRect(int offset) const {
    QRect rect = field()->characterRect(offset);
    if (rect.isValid())
        rect.moveTopLeft(field()->mapToGlobal(rect.topLeft()));
    return rect;
}

int AccessibleInputField::offsetAtPoint(const QPoint &point) const {
    return field()->cursorPositionAt(field()->mapFromGlobal(point));
}

// The cursor goes to the end and then to the start. The last move leaves the cursor, and the line
// edit's scroll, at the start.
void AccessibleInputField::scrollToSubstring(int startIndex, int endIndex) {
    field()->setCursorPosition(endIndex);
    field()->setCursorPosition(startIndex);
}

// The field has no text attributes, so the range collapses to the offset.
QString AccessibleInputField::attributes(int offset, int *startOffset, int *endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}

// Deleting is entering empty text over the range, so the field's rules still apply.
void AccessibleInputField::deleteText(int startOffset, int endOffset) {
    field()->enterText(startOffset, endOffset, QString());
}

void AccessibleInputField::insertText(int offset, const QString &text) {
    field()->enterText(offset, offset, text);
}

void AccessibleInputField::replaceText(int startOffset, int endOffset, const QString &text) {
    field()->enterText(startOffset, endOffset, text);
}

} // namespace veltaro
