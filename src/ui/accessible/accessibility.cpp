#include "ui/accessible/accessibility.h"

#include "ui/accessible/accessibleinputfield.h"
#include "ui/accessible/accessiblestatusbar.h"
#include "ui/bannerimage.h"
#include "ui/inputfield.h"
#include "ui/loginpanel.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace veltaro {

namespace {

// The banner opens the vendor page, so it reads as a link that can be followed.
class BannerInterface : public QAccessibleWidget {
public:
    explicit BannerInterface(BannerImage *banner)
        : QAccessibleWidget(banner, QAccessible::Link) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override {
        if (actionName == pressAction())
            Q_EMIT static_cast<BannerImage *>(widget())->clicked();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

// The login panel draws its caption itself; a screen reader names the group after it.
class LoginPanelInterface : public QAccessibleWidget {
public:
    explicit LoginPanelInterface(LoginPanel *panel)
        : QAccessibleWidget(panel, QAccessible::Grouping) {}

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->windowTitle();
        return QAccessibleWidget::text(type);
    }
};

QAccessibleInterface *createInterface(const QString &className, QObject *object) {
    // Qt asks once for each class from the most derived up, so a window reaches "QWidget" only
    // when no class of its own was known; as a plain top level it would read as a filler.
    if (className == QLatin1String("QWidget")) {
        auto *widget = static_cast<QWidget *>(object);
        return widget->isWindow() ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
    }
    if (auto *banner = qobject_cast<BannerImage *>(object))
        return new BannerInterface(banner);
    if (auto *panel = qobject_cast<LoginPanel *>(object))
        return new LoginPanelInterface(panel);
    if (auto *bar = qobject_cast<StatusBar *>(object))
        return new StatusBarInterface(bar);
    if (auto *field = qobject_cast<InputField *>(object))
        return new AccessibleInputField(field);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() {
    QAccessible::installFactory(createInterface);
}

void nameFieldsAfterLabels(QWidget *window) {
    const QString requiredMark = QStringLiteral("(*)");
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        QWidget *field = label->buddy();
        if (!field)
            continue;
        QString caption = label->text();
        const bool required = caption.contains(requiredMark);
        caption.remove(requiredMark);
        while (caption.endsWith(u':') || caption.endsWith(u'：'))
            caption.chop(1);
        field->setAccessibleName(caption.trimmed());
        if (required)
            field->setAccessibleDescription(QStringLiteral("必填"));
    }
}

} // namespace veltaro
