#pragma once

#include <QSettings>
#include <QString>

namespace veltaro::sheetsui {

// The name under which the desktop shows the sheets window: its menu entry, its task-bar entry.
QString sheetsApplicationTitle();

// Where the window keeps its size and place: ~/.config/Veltaro/veltaro-sheets.conf on Linux.
QSettings windowSettings();

// Names the application and makes the widgets it shares with the stock
// window known to assistive technology; once, after the application object exists.
void setUpSheetsApplication();

} // namespace veltaro::sheetsui
