#pragma once

#include <QString>
#include <QStringView>

namespace veltaro::cli {

// The columns a text takes on a terminal: Chinese, Japanese and Korean characters and full-width
// forms take two, everything else one.
int displayWidth(QStringView text);

// The text cut to `width` columns, its end replaced by "…" when cut, and padded with spaces to
// exactly `width` columns.
QString fitToWidth(const QString &text, int width);

} // namespace veltaro::cli
