/*
 * SteadyClock counts from its construction and wakes through one single-shot QTimer.
 */
#include "net/clock.h"

#include <algorithm>

namespace veltaro {

SteadyClock::SteadyClock(QObject *parent)
    : Clock(parent) {
    m_started.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Clock::woke);
}

std::chrono::milliseconds SteadyClock::now() const {
    return std::chrono::milliseconds(m_started.elapsed());
}

void SteadyClock::wakeAt(std::chrono::milliseconds at) {
    // A time already past waits 0 ms; restarting the timer replaces any earlier wait.
    m_timer.start(std::max(at - now(), std::chrono::milliseconds(0)));
}

} // namespace veltaro
