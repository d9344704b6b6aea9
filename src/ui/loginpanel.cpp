/*
 * Draws a floating panel's caption bar and border itself, and moves the panel by dragging that
 * bar. A left press inside the caption starts a drag and stores the grab point. Each move then
 * places the panel so that point stays under the cursor, clamped to the parent, and the left
 * release ends the drag. The close button is laid over the caption's right end on every resize,
 * and hiding hands the focus to the window first.
 */
#include "ui/loginpanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace veltaro {

LoginPanel::LoginPanel(QWidget *parent)
    : QWidget(parent)
    , m_closeButton(new QToolButton(this)) {
    setAutoFillBackground(true);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAccessibleName(QStringLiteral("关闭"));
    // Neither a tab stop nor reachable by keyboard: only a click closes the panel.
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setAutoRaise(true);
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_closeButton->setIconSize(QSize(12, 12));
    // hide() goes through the overridden setVisible(false), so a click on the close button also
    // moves the focus out first.
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::hide);
}

void LoginPanel::setVisible(bool visible) {
    // This runs before the widget is hidden, while the focus is still inside it, so the window
    // takes the focus rather than another control.
    if (!visible && isAncestorOf(QApplication::focusWidget()))
        window()->setFocus(Qt::OtherFocusReason);
    QWidget::setVisible(visible);
}

QRect LoginPanel::captionRect() const {
    return QRect(0, 0, width(), kCaptionHeight);
}

void LoginPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect caption = captionRect();
    painter.fillRect(caption, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::HighlightedText));
    // The title starts 8 pixels in and stops one caption height short of the right edge, which
    // keeps the close button's square clear.
    painter.drawText(caption.adjusted(8, 0, -kCaptionHeight, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     windowTitle());
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws a rect one pixel wider and taller than its size, so shrinking it puts
    // the outline on the last row and column.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LoginPanel::resizeEvent(QResizeEvent *) {
    // With the 24-pixel caption the button is 20 pixels square, 2 pixels from the top and from the
    // right edge.
    const int side = kCaptionHeight - 4;
    m_closeButton->setGeometry(width() - side - 2, 2, side, side);
}

void LoginPanel::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !captionRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // The press point in the panel's own coordinates. The move subtracts it from the cursor, so
    // the panel does not jump to put its corner under the cursor.
    m_grabOffset = event->position().toPoint();
    event->accept();
}

void LoginPanel::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragging || !parentWidget()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The panel stays whole inside its parent, so its caption bar can always be reached again.
    const QWidget *area = parentWidget();
    const QPoint wanted = area->mapFromGlobal(event->globalPosition().toPoint()) - m_grabOffset;
    // For a parent 800 wide and a panel 300 wide, x stays within 0..500. A panel wider than its
    // parent gets an upper bound of 0, which pins it at 0.
    move(qBound(0, wanted.x(), qMax(0, area->width() - width())),
         qBound(0, wanted.y(), qMax(0, area->height() - height())));
    // This is set only when a move happens while dragging. A click on the caption alone leaves it
    // false.
    m_wasDragged = true;
    event->accept();
}

void LoginPanel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace veltaro
