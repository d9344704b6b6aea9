#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

namespace veltaro {

// The time that waits are measured by (look-up retries, idle time-outs). The program runs on the
// computer's steady clock; a test moves a clock of its own by hand, so that a sequence of retries
// or a time-out replays exactly, without sleeping and whatever the machine's speed.
class Clock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Since a start of the clock's own; it never goes back.
    virtual std::chrono::milliseconds now() const = 0;
    // woke() once, at `at` or soon after; a later call replaces the earlier one.
    virtual void wakeAt(std::chrono::milliseconds at) = 0;

Q_SIGNALS:
    void woke();
};

// The computer's steady clock, woken by a timer on the event loop.
class SteadyClock : public Clock {
    Q_OBJECT
public:
    explicit SteadyClock(QObject *parent = nullptr);

    std::chrono::milliseconds now() const override;
    void wakeAt(std::chrono::milliseconds at) override;

private:
    QElapsedTimer m_started;
    QTimer m_timer;
};

} // namespace veltaro
