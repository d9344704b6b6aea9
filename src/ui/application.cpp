#include "ui/application.h"

#include <QGuiApplication>

namespace veltaro {

QString applicationTitle() {
    return QStringLiteral("Veltaro收银入库盘点");
}

void setUpApplication() {
    QGuiApplication::setApplicationName(applicationTitle());
}

} // namespace veltaro
