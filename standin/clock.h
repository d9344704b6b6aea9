#pragma once

#include <QDateTime>
#include <functional>

namespace veltaro::standin {

// Where the stand-in reads the time; tests hand in a clock they move themselves.
using Clock = std::function<QDateTime()>;

inline QDateTime systemClock() {
    return QDateTime::currentDateTimeUtc();
}

} // namespace veltaro::standin
