/*
 * Escapes control characters in text bound for a terminal, so that each one shows as a visible
 * backslash sequence instead of acting on the terminal.
 */
#include "cli/terminaltext.h"

#include <algorithm>

namespace veltaro::cli {

namespace {

bool isControl(QChar c) {
    const char16_t code = c.unicode();
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

} // namespace

QString terminalText(const QString &text) {
    // Text without any control character, the usual case, is returned as it is, with no copy made.
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!isControl(c)) {
            shown += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\n':
            shown += QStringLiteral("\\n");
            break;
        case u'\r':
            shown += QStringLiteral("\\r");
            break;
        case u'\t':
            shown += QStringLiteral("\\t");
            break;
        default:
            // Other controls get two uppercase hex digits: 0x1B gives "\x1B", and 0x7 is padded to
            // "\x07".
            shown += QStringLiteral("\\x") +
                     QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        }
    }
    return shown;
}

} // namespace veltaro::cli
