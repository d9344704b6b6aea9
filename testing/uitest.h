#pragma once

#include <QApplication>
#include <QLocale>
#include <QTest>

// Helpers shared by the window tests: keys go to whichever control has the focus, as typing does.
namespace uitest {

// The regional settings the price rules are told in: "." as decimal, "," as thousands separator.
inline void useChineseSettings() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

// Shows the window and waits until it is the active one, which gives a control the focus.
inline bool showActive(QWidget &window) {
    window.show();
    return QTest::qWaitForWindowActive(&window);
}

inline QWidget *focused() {
    return QApplication::focusWidget();
}

inline QString focusedName() {
    return focused() ? focused()->objectName() : QString();
}

inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(focused(), key, modifiers);
}

// Types each character as a key of its own; characters beyond ASCII come with no key code, as
// from a keyboard layout or an input method that sends characters.
inline void type(const QString &text) {
    for (const QChar c : text) {
        const Qt::Key key = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, focused(), key, QString(c), Qt::NoModifier);
    }
}

} // namespace uitest
