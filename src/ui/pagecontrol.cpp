/*
 * Gives a QTabWidget a tab bar that paints every tab as a flat push button. The bar keeps
 * QTabBar's layout, keyboard handling and selection; only the tab height and the painting change.
 * The current index decides which button is drawn pressed and whether it shows the focus.
 */
#include "ui/pagecontrol.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabBar>

namespace veltaro {

namespace {

class PageButtonBar : public QTabBar {
public:
    explicit PageButtonBar(QWidget *parent)
        : QTabBar(parent) {
        setObjectName(QStringLiteral("pageButtons"));
        // There is no base line under the tabs and no stretching, so each button keeps the width
        // of its text.
        setDrawBase(false);
        setExpanding(false);
    }

protected:
    QSize tabSizeHint(int index) const override {
        // The width is the one QTabBar computes from the tab's text; only the height is fixed.
        return QSize(QTabBar::tabSizeHint(index).width(), PageControl::kTabHeight);
    }

    // Each tab is drawn as the style draws a flat push button; the bar's own geometry, keys and
    // accessible tabs stay as they are.
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        for (int index = 0; index < count(); ++index)
            painter.drawControl(QStyle::CE_PushButton, buttonOption(index));
    }

private:
    QStyleOptionButton buttonOption(int index) const {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = tabRect(index);
        option.text = tabText(index);
        option.features = QStyleOptionButton::Flat;
        // The focus and hover state copied from the bar are cleared, so no button shows hover and
        // only the current one can show the focus.
        option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        if (index == currentIndex()) {
            option.state |= QStyle::State_Sunken | QStyle::State_On;
            if (hasFocus())
                option.state |= QStyle::State_HasFocus;
        } else {
            // The tabs behind are drawn raised, against the sunken, checked look of the tab in
            // front.
            option.state |= QStyle::State_Raised;
        }
        return option;
    }
};

} // namespace

PageControl::PageControl(QWidget *parent)
    : QTabWidget(parent) {
    setTabBar(new PageButtonBar(this));
    // In document mode QTabWidget draws no frame around the pages.
    setDocumentMode(true);
}

} // namespace veltaro
