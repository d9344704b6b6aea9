#pragma once

namespace veltaro {

// Qt's own texts (the buttons of its dialogs, the fields' context menus, the file dialog) in
// Chinese, whatever the system's language: the operators read Chinese. Where the translations
// are not installed, Qt's English stays.
void installChineseQtTexts();

} // namespace veltaro
