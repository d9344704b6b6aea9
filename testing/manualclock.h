#pragma once

#include "net/clock.h"

#include <algorithm>
#include <optional>

namespace veltaro::test {

// A clock that moves only when the test moves it: what waits on it is woken by advance(), in
// the test's own order, never by the event loop.
class ManualClock : public Clock {
public:
    std::chrono::milliseconds now() const override { return m_now; }
    void wakeAt(std::chrono::milliseconds at) override { m_wakeAt = at; }

    // When the clock was last asked to wake, if it has not yet.
    std::optional<std::chrono::milliseconds> wakeTime() const { return m_wakeAt; }

    // Moves on by `step`, waking whoever waits for a time it reaches.
    void advance(std::chrono::milliseconds step) {
        m_now += step;
        while (m_wakeAt && *m_wakeAt <= m_now) {
            m_wakeAt.reset();
            Q_EMIT woke();
        }
    }
    // Moves on to the time the clock was asked to wake at; false when nothing waits.
    bool advanceToWake() {
        if (!m_wakeAt)
            return false;
        advance(std::max(*m_wakeAt - m_now, std::chrono::milliseconds(0)));
        return true;
    }

private:
    std::chrono::milliseconds m_now{0};
    std::optional<std::chrono::milliseconds> m_wakeAt;
};

} // namespace veltaro::test
