#pragma once

#include <QTabWidget>

namespace veltaro {

// A tab control whose pages are chosen by a row of flat page buttons 27 pixels high, the page in
// front shown pressed. Underneath it is a tab bar (objectName "pageButtons"), so keyboard and
// assistive technology treat it as one.
class PageControl : public QTabWidget {
    Q_OBJECT

public:
    static constexpr int kTabHeight = 27;

    explicit PageControl(QWidget *parent = nullptr);
};

} // namespace veltaro
