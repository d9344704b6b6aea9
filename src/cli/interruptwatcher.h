#pragma once

#include <QObject>

class QSocketNotifier;

namespace veltaro::cli {

// Turns the first Ctrl+C (SIGINT) into a Qt signal, so that the run can end its rows in flight
// and stop; a second one ends the program as usual.
class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

    bool wasInterrupted() const { return m_interrupted; }

Q_SIGNALS:
    void interrupted();

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
    bool m_interrupted = false;
};

} // namespace veltaro::cli
