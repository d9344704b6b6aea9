#pragma once

#include <QFont>

namespace veltaro {

// "宋体" (SimSun) at a pixel height, with CJK serif faces in its place where it is not installed.
QFont songFont(int pixelSize);

// "微软雅黑" (Microsoft YaHei) at a pixel height, with CJK sans faces in its place.
QFont yaheiFont(int pixelSize);

} // namespace veltaro
