#include "sheetsui/sheetsapplication.h"

#include "ui/accessible/accessibility.h"
#include "ui/qttranslations.h"

#include <QGuiApplication>

namespace veltaro::sheetsui {

QString sheetsApplicationTitle() {
    return QStringLiteral("Veltaro入库单与盘点单");
}

QSettings windowSettings() {
    return QSettings(QStringLiteral("Veltaro"), QStringLiteral("veltaro-sheets"));
}

void setUpSheetsApplication() {
    // The title goes in as the application name: the platform would append a display name to
    // every caption.
    QGuiApplication::setApplicationName(sheetsApplicationTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral(VELTARO_SHEETS_ID));
    installAccessibleInterfaces();
    installChineseQtTexts();
}

} // namespace veltaro::sheetsui
