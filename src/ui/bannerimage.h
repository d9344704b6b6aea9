#pragma once

#include <QLabel>

namespace veltaro {

// The banner picture, reporting a click: a press and a release of the left button over it.
class BannerImage : public QLabel {
    Q_OBJECT

public:
    explicit BannerImage(QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

} // namespace veltaro
