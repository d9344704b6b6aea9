#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;

namespace veltaro {

inline constexpr char16_t kBackspace = 8;
inline constexpr char16_t kEnter = 13;

// The characters a key press types, as a character message carries them: Enter gives "\r",
// Backspace "\b", Ctrl with a letter its control code (Ctrl+V gives 22), any other key its
// printable text. Keys that type nothing (arrows, Delete, Tab, function keys) give an empty text.
QString typedCharacters(const QKeyEvent *event);

// Code 32 and above, except DEL.
bool isPrintable(QChar c);

// What of a text pasted or inserted in one piece may enter a single-line field: what comes before
// its first line break, without the other control characters (tabs).
QString singleLineText(const QString &text);

// Enter reaching the window as a dialog key: presses the push button that has the focus, unless
// Shift is held.
void pressFocusedButton(Qt::KeyboardModifiers modifiers);

} // namespace veltaro
