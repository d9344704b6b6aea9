#pragma once

#include "ui/statusbar.h"

#include <QAccessibleWidget>
#include <array>

namespace veltaro {

// The status bar as assistive technology sees it: a status bar whose two panels, the status line
// and the notice, are texts named by what they show.
class StatusBarInterface : public QAccessibleWidget {
public:
    explicit StatusBarInterface(StatusBar *bar);
    ~StatusBarInterface() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    // The panels have no object of their own; they live as long as this interface.
    mutable std::array<QAccessible::Id, StatusBar::kPanelCount> m_panelIds{};
};

} // namespace veltaro
