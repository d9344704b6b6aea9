#include "ui/bannerimage.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>

namespace veltaro {

BannerImage::BannerImage(QWidget *parent)
    : QLabel(parent) {
    // Read before the first paint, so cheaply: a bitmap needs no decoding, and with its format
    // named the reader does not load every image plugin to ask it first.
    QImageReader reader(QStringLiteral(":/veltaro/banner.bmp"), "bmp");
    reader.setAutoDetectImageFormat(false);
    setPixmap(QPixmap::fromImage(reader.read()));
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
