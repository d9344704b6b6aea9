#include "waituntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTimer>
#include <rapidcheck.h>

namespace veltaro::property {

void waitUntil(const std::function<bool()> &done, const char *what) {
    using namespace std::chrono_literals;
    // A guard against a hang only, which is a fault of its own.
    const QDeadlineTimer deadline(30s);
    QTimer wake;
    wake.start(100ms);
    while (true) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return;
        if (deadline.hasExpired())
            RC_FAIL(std::string("still ") + what + " after 30 s");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace veltaro::property
