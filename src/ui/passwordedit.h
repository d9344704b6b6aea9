#pragma once

#include "ui/inputfield.h"

namespace veltaro {

// The password field: shows dots, holds at most 20 characters, and gives its text to no clipboard.
// A paste that would not fit whole inserts nothing. It has no context menu and no undo: the text
// changes only by what is typed, pasted or deleted.
class PasswordEdit : public InputField {
    Q_OBJECT

public:
    explicit PasswordEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void pasteText(const QString &text) override;

private:
    bool moveByWord(const QKeyEvent *event);
};

} // namespace veltaro
