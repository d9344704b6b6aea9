#pragma once

#include <QWidget>

namespace veltaro {

// The window's status bar: two panels with a divider between them, the status line on the left
// (400 pixels) and a fixed notice in the rest, right-aligned. Each text stays inside its own
// panel: the status line is cut at its end, the notice at its start. Each new status text is
// announced to assistive technology, also when it repeats the one before.
class StatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kStatusLineWidth = 400;
    static constexpr int kStatusLinePanel = 0;
    static constexpr int kNoticePanel = 1;
    static constexpr int kPanelCount = 2;

    explicit StatusBar(QWidget *parent = nullptr);

    QString statusText() const { return m_statusText; }
    void setStatusText(const QString &text);
    QString noticeText() const { return m_noticeText; }
    void setNoticeText(const QString &text);

    // A panel's extent, in the bar's coordinates.
    QRect panelRect(int panel) const;
    // Where each text is drawn, in the bar's coordinates, and what is drawn there.
    QRect statusTextRect() const;
    QRect noticeTextRect() const;
    QString shownStatusText() const;
    QString shownNoticeText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void announcePanel(int panel);
    // The room for a panel's text: inside its edges and clear of the divider.
    QRect textArea(int panel) const;

    QString m_statusText;
    QString m_noticeText;
};

} // namespace veltaro
