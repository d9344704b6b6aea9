#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <functional>

namespace veltaro {

// A single-line field of the window. Every typed character passes the window's key-press handler
// first; what the user types or pastes stops at the input limit, while text that the program sets
// is taken whole. The field selects its text when it gains the focus.
class InputField : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int inputLimit READ inputLimit WRITE setInputLimit)

public:
    // Sees each typed character before the field does; setting it to the null character drops it.
    using KeyPressHandler = std::function<void(InputField *sender, QChar &key)>;

    explicit InputField(QWidget *parent = nullptr);

    int inputLimit() const { return m_inputLimit; }
    void setInputLimit(int limit) { m_inputLimit = limit; }
    void setKeyPressHandler(KeyPressHandler handler) { m_keyPressHandler = std::move(handler); }

    // Text entered from outside the keyboard (assistive technology): replaces the characters from
    // `start` up to `end` as if the user had selected them and typed `text`, which then passes the
    // key-press handler, the limit and the field's own rules; an empty text deletes them.
    virtual void enterText(int start, int end, const QString &text);
    // Where a character of the shown text is drawn, in the field's coordinates.
    QRect characterRect(int offset) const;

Q_SIGNALS:
    // The focus went to another control of the window (not to a menu or another application).
    void exited();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // Enters characters that passed the key-press handler; by default as much as fits the limit.
    virtual void typeText(const QString &text);
    // Enters pasted text; by default as much as fits the limit.
    virtual void pasteText(const QString &text);

    // Whether Enter, once the key-press handler has seen it, also reaches the window as a dialog
    // key that presses a focused push button.
    void setForwardsEnter(bool forwards) { m_forwardsEnter = forwards; }
    // How many characters the user may still add, the selection counting as free.
    qsizetype room() const;
    void insertFitting(const QString &text);
    // A move of the focus between controls, as opposed to a menu opening or the window changing.
    static bool isFocusChange(Qt::FocusReason reason);

private:
    QString passKeyPressHandler(const QString &typed);
    void pasteFrom(QClipboard::Mode mode);

    KeyPressHandler m_keyPressHandler;
    int m_inputLimit = 32767;
    bool m_forwardsEnter = true;
};

} // namespace veltaro
