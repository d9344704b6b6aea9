#pragma once

#include <QPushButton>

namespace veltaro {

// A push button that Enter presses while it has the focus, as Space does; Shift+Enter does not.
class PushButton : public QPushButton {
    Q_OBJECT

public:
    explicit PushButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace veltaro
