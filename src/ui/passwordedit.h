#pragma once

#include "ui/inputfield.h"

namespace veltaro {

// The password field: shows dots, holds at most 20 characters, and gives its text to no clipboard.
// A paste that would not fit whole inserts nothing.
class PasswordEdit : public InputField {
    Q_OBJECT

public:
    explicit PasswordEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void pasteText(const QString &text) override;
};

} // namespace veltaro
