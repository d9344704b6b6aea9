/*
 * Builds fonts at a pixel height from an ordered list of families. Qt tries the families in order,
 * and the style hint picks a generic serif or sans face when none of them is installed.
 */
#include "ui/fonts.h"

#include <QStringList>

namespace veltaro {

namespace {

QFont fontOf(const QStringList &families, QFont::StyleHint hint, int pixelSize) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    // A pixel size, not a point size, so the height does not change with the screen's DPI.
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

QFont songFont(int pixelSize) {
    return fontOf(QStringList{QStringLiteral("SimSun"), QStringLiteral("宋体"),
                              QStringLiteral("Noto Serif CJK SC"),
                              QStringLiteral("Noto Sans CJK SC")},
                  QFont::Serif, pixelSize);
}

QFont yaheiFont(int pixelSize) {
    return fontOf(QStringList{QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"),
                              QStringLiteral("Noto Sans CJK SC")},
                  QFont::SansSerif, pixelSize);
}

} // namespace veltaro
