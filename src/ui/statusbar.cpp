#include "ui/statusbar.h"

#include <QAccessible>
#include <QPainter>
#include <QStyleOption>
#include <qdrawutil.h>

namespace veltaro {

namespace {

constexpr int kInset = 2;
// A sunken line, two pixels wide, at the start of the notice panel.
constexpr int kDividerWidth = 2;

// The text, or as much of it as the width holds with an ellipsis where it is cut.
QString fitted(const QFontMetrics &metrics, const QString &text, Qt::TextElideMode mode,
               int width) {
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, mode, width);
}

} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QWidget(parent) {}

void StatusBar::setStatusText(const QString &text) {
    m_statusText = text;
    update();
    announcePanel(kStatusLinePanel);
}

// The tooltip and assistive technology always have the whole notice, however it is cut on screen.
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

QRect StatusBar::textArea(int panel) const {
    const int divider = panel == kNoticePanel ? kDividerWidth : 0;
    const QRect area = panelRect(panel).adjusted(divider + kInset, 0, -kInset, 0);
    return area.isValid() ? area : QRect(area.topLeft(), QSize(0, height()));
}

QRect StatusBar::statusTextRect() const {
    const QRect area = textArea(kStatusLinePanel);
    const int needed = fontMetrics().horizontalAdvance(m_statusText);
    return QRect(area.left(), 0, qMin(needed, area.width()), height());
}

QRect StatusBar::noticeTextRect() const {
    const QRect area = textArea(kNoticePanel);
    const int shown = qMin(fontMetrics().horizontalAdvance(m_noticeText), area.width());
    return QRect(area.right() + 1 - shown, 0, shown, height());
}

QString StatusBar::shownStatusText() const {
    return fitted(fontMetrics(), m_statusText, Qt::ElideRight, statusTextRect().width());
}

// At the window's font the notice is wider than its panel, so the cut is what every operator
// reads: its start goes, and its end, which says what to do, stays.
QString StatusBar::shownNoticeText() const {
    return fitted(fontMetrics(), m_noticeText, Qt::ElideLeft, noticeTextRect().width());
}

void StatusBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    const int divider = panelRect(kNoticePanel).left();
    qDrawShadeLine(&painter, QPoint(divider, kInset), QPoint(divider, height() - 1 - kInset),
                   palette(), true, 1, 0);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(statusTextRect(), Qt::AlignLeft | Qt::AlignVCenter, shownStatusText());
    painter.drawText(noticeTextRect(), Qt::AlignRight | Qt::AlignVCenter, shownNoticeText());
}

} // namespace veltaro
