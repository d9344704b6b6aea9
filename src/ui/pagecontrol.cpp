#include "ui/pagecontrol.h"

#include <QTabBar>

namespace veltaro {

namespace {

class PageButtonBar : public QTabBar {
public:
    explicit PageButtonBar(QWidget *parent)
        : QTabBar(parent) {
        setObjectName(QStringLiteral("pageButtons"));
        setDrawBase(false);
        setExpanding(false);
    }

protected:
    QSize tabSizeHint(int index) const override {
        return QSize(QTabBar::tabSizeHint(index).width(), PageControl::kTabHeight);
    }
};

} // namespace

PageControl::PageControl(QWidget *parent)
    : QTabWidget(parent) {
    setTabBar(new PageButtonBar(this));
    setDocumentMode(true);
}

} // namespace veltaro
