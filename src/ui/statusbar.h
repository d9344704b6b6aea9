#pragma once

#include <QWidget>

namespace veltaro {

// The window's status bar: the status line on the left (400 pixels) and a fixed notice ending at
// the right edge. A notice wider than its panel may use the room that the status line leaves
// free; beyond that each text is cut with an ellipsis, the status line at its end and the notice
// at its start. Each new status text is announced to assistive technology, also when it repeats
// the one before.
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
    // Where each text is drawn, in the bar's coordinates.
    QRect statusTextRect() const;
    QRect noticeTextRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void announcePanel(int panel);

    QString m_statusText;
    QString m_noticeText;
};

} // namespace veltaro
