#include "ui/statusbar.h"

#include <QAccessible>
#include <QPainter>
#include <QStyleOption>

namespace veltaro {

namespace {

constexpr int kInset = 2;

// The text, or as much of it as the width holds with an ellipsis where it is cut.
QString fitted(const QFontMetrics &metrics, const QString &text, Qt::TextElideMode mode,
               int width) {
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, mode, width);
}

} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QWidget(parent) {
}

void StatusBar::setStatusText(const QString &text) {
    m_statusText = text;
    update();
    announcePanel(kStatusLinePanel);
}

void StatusBar::setNoticeText(const QString &text) {
    m_noticeText = text;
    setToolTip(m_noticeText);
    update();
    announcePanel(kNoticePanel);
}

// Tells assistive technology that a panel's text changed, so that a screen reader can speak a new
// outcome while the focus is elsewhere.
void StatusBar::announcePanel(int panel) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    event.setChild(panel);
    QAccessible::updateAccessibility(&event);
}

QRect StatusBar::panelRect(int panel) const {
    const int split = qMin(kStatusLineWidth, width());
    return panel == kStatusLinePanel ? QRect(0, 0, split, height())
                                     : QRect(split, 0, width() - split, height());
}

QRect StatusBar::statusTextRect() const {
    const int available = qMin(kStatusLineWidth, width()) - 2 * kInset;
    const int needed = fontMetrics().horizontalAdvance(m_statusText);
    return QRect(kInset, 0, qMax(0, qMin(needed, available)), height());
}

QRect StatusBar::noticeTextRect() const {
    const int right = width() - kInset;
    const int panelLeft = qMin(kStatusLineWidth, width()) + kInset;
    const int freeLeft = statusTextRect().right() + 1 + 2 * kInset;
    const int needed = fontMetrics().horizontalAdvance(m_noticeText);
    const int left = qMax(qMin(panelLeft, right - needed), qMin(panelLeft, freeLeft));
    return QRect(left, 0, qMax(0, right - left), height());
}

void StatusBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics = fontMetrics();
    const QRect status = statusTextRect();
    painter.drawText(status, Qt::AlignLeft | Qt::AlignVCenter,
                     fitted(metrics, m_statusText, Qt::ElideRight, status.width()));
    const QRect notice = noticeTextRect();
    painter.drawText(notice, Qt::AlignRight | Qt::AlignVCenter,
                     fitted(metrics, m_noticeText, Qt::ElideLeft, notice.width()));
}

} // namespace veltaro
