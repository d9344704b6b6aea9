/*
 * Exposes the status bar's panels to assistive technology as children of a QAccessibleWidget.
 * StatusBarInterface creates a StatusPanelInterface for a panel index only when child() is first
 * asked for it, registers it with QAccessible and keeps just its id in m_panelIds; the destructor
 * deletes the ids that were registered. Each panel holds a guarded pointer to the bar and reads
 * its name, rectangle and visibility from the bar on every query. Once the bar is destroyed, a
 * panel reports itself invalid and returns empty text and an empty rectangle.
 */
#include "ui/accessible/accessiblestatusbar.h"

#include <QPointer>

namespace veltaro {

namespace {

class StatusPanelInterface : public QAccessibleInterface {
public:
    StatusPanelInterface(StatusBar *bar, int index)
        : m_bar(bar)
        , m_index(index) {}

    bool isValid() const override { return !m_bar.isNull(); }
    // The panel has no QObject of its own, so it is reached only through its parent's child().
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override {
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    // Only the name is answered: the status-line index gives the status text, and any other index
    // gives the notice text.
    QString text(QAccessible::Text type) const override {
        if (type != QAccessible::Name || !m_bar)
            return QString();
        return m_index == StatusBar::kStatusLinePanel ? m_bar->statusText() : m_bar->noticeText();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override {
        if (!m_bar || !m_bar->isVisible())
            return QRect();
        const QRect panel = m_bar->panelRect(m_index);
        // The panel's rectangle is in bar coordinates and is moved to the screen. A panel at
        // (10,2) in a bar whose top-left is at (100,500) on screen gives (110,502).
        return QRect(m_bar->mapToGlobal(panel.topLeft()), panel.size());
    }

    QAccessible::Role role() const override { return QAccessible::StaticText; }

    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !m_bar || !m_bar->isVisible();
        return state;
    }

private:
    // Becomes null when the bar is destroyed, which is what isValid and the other queries test.
    QPointer<StatusBar> m_bar;
    int m_index;
};

} // namespace

StatusBarInterface::StatusBarInterface(StatusBar *bar)
    : QAccessibleWidget(bar, QAccessible::StatusBar) {}

StatusBarInterface::~StatusBarInterface() {
    // A zero id marks a panel that was never asked for, so there is nothing to delete for it.
    for (const QAccessible::Id id : m_panelIds) {
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    }
}

int StatusBarInterface::childCount() const {
    return StatusBar::kPanelCount;
}

QAccessibleInterface *StatusBarInterface::child(int index) const {
    if (index < 0 || index >= StatusBar::kPanelCount)
        return nullptr;
    // A reference, so a newly registered id is stored back into the array; the array is mutable
    // because child() is const.
    QAccessible::Id &id = m_panelIds[std::size_t(index)];
    if (!id) {
        auto *panel = new StatusPanelInterface(static_cast<StatusBar *>(widget()), index);
        id = QAccessible::registerAccessibleInterface(panel);
    }
    return QAccessible::accessibleInterface(id);
}

int StatusBarInterface::indexOfChild(const QAccessibleInterface *child) const {
    for (int index = 0; index < StatusBar::kPanelCount; ++index) {
        const QAccessible::Id id = m_panelIds[std::size_t(index)];
        // Only panels already created can match, so an interface that is not one of them gives -1.
        if (id && QAccessible::accessibleInterface(id) == child)
            return index;
    }
    return -1;
}

QAccessibleInterface *StatusBarInterface::childAt(int x, int y) const {
    for (int index = 0; index < StatusBar::kPanelCount; ++index) {
        // x and y are screen coordinates, as rect() returns. Asking child() here creates any panel
        // not yet created. While the bar is hidden every rectangle is empty, so the result is
        // nullptr.
        QAccessibleInterface *panel = child(index);
        if (panel->rect().contains(x, y))
            return panel;
    }
    return nullptr;
}

} // namespace veltaro
