#pragma once

#include <QWidget>

class QToolButton;

namespace veltaro {

// A panel floating over the window with a caption bar that shows its window title and a close
// button. Dragging the caption bar moves the panel within its parent; the close button hides it.
// When it hides while holding the focus, the focus rests on the window.
class LoginPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCaptionHeight = 24;

    explicit LoginPanel(QWidget *parent = nullptr);

    void setVisible(bool visible) override;
    QToolButton *closeButton() const { return m_closeButton; }
    // Whether the operator has dragged the panel; the program leaves its place alone from then on.
    bool wasDragged() const { return m_wasDragged; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect captionRect() const;

    QToolButton *m_closeButton;
    QPoint m_grabOffset;
    bool m_dragging = false;
    bool m_wasDragged = false;
};

} // namespace veltaro
