#include "ui/bannerimage.h"

#include "ui/accessibility.h"

#include <QMouseEvent>

namespace veltaro {

BannerImage::BannerImage(QWidget *parent)
    : QLabel(parent) {
    installAccessibleInterfaces();
}

void BannerImage::mousePressEvent(QMouseEvent *event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void BannerImage::mouseReleaseEvent(QMouseEvent *event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT clicked();
}

} // namespace veltaro
