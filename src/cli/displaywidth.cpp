/*
 * Measures and fits text in terminal columns: a code point in a wide range counts two, any other
 * one, and fitToWidth uses that same count to pad or cut.
 */
#include "cli/displaywidth.h"

#include <QList>

namespace veltaro::cli {

namespace {

// East Asian wide and full-width code points, as terminals draw them.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

int widthOf(char32_t c) {
    return isWide(c) ? 2 : 1;
}

} // namespace

int displayWidth(QStringView text) {
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += widthOf(c);
    return width;
}

QString fitToWidth(const QString &text, int width) {
    if (displayWidth(text) <= width)
        return text + QString(width - displayWidth(text), u' ');
    // Room for "…", one column wide.
    QString cut;
    int used = 0;
    for (const char32_t c : text.toUcs4()) {
        // Stops one column short so the one-column ellipsis fits, and a wide character that would
        // cross into that column is dropped. E.g. width 4 and three wide characters: one fits
        // (used 2), the next would reach 4 > 3, giving that character, "…" and one space.
        if (used + widthOf(c) > width - 1)
            break;
        used += widthOf(c);
        cut += QString::fromUcs4(&c, 1);
    }
    return cut + u'…' + QString(width - 1 - used, u' ');
}

} // namespace veltaro::cli
