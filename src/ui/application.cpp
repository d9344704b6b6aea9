#include "ui/application.h"

#include "ui/accessible/accessibility.h"
#include "ui/qttranslations.h"

#include <QGuiApplication>

namespace veltaro {

QString applicationTitle() {
    return QStringLiteral("Veltaro收银入库盘点");
}

void setUpApplication() {
    QGuiApplication::setApplicationName(applicationTitle());
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELTARO_APP_ID));
    installAccessibleInterfaces();
    installChineseQtTexts();
}

} // namespace veltaro
