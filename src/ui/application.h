#pragma once

#include <QString>

namespace veltaro {

// The name under which the desktop shows the running program (its task-bar entry).
QString applicationTitle();

// Names the application and makes the window's widgets known to assistive technology; once, after
// the application object exists and before the window is built. The title goes in as the
// application name, not the display name, which the platform would append to every window caption.
void setUpApplication();

} // namespace veltaro
