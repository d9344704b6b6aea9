#include "standin/loginlimiter.h"

namespace veltaro::standin {

namespace {

// Beyond this many tracked shop IDs, IDs whose failures have all expired are dropped, so that
// guesses at many made-up IDs cannot grow the table without bound.
constexpr qsizetype kSweepThreshold = 1024;

} // namespace

LoginLimiter::LoginLimiter(int maxFailures, std::chrono::seconds window)
    : m_maxFailures(maxFailures)
    , m_window(window) {}

void LoginLimiter::forgetExpired(QList<QDateTime> &failures, const QDateTime &now) const {
    const QDateTime oldestKept = now.addSecs(-m_window.count());
    failures.removeIf([&oldestKept](const QDateTime &time) { return time <= oldestKept; });
}

void LoginLimiter::forgetIdleShops(const QDateTime &now) {
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        forgetExpired(it.value(), now);
        it = it.value().isEmpty() ? m_failures.erase(it) : std::next(it);
    }
}

bool LoginLimiter::isBlocked(const QString &shopId, const QDateTime &now) {
    const auto it = m_failures.find(shopId);
    if (it == m_failures.end())
        return false;
    forgetExpired(it.value(), now);
    return it.value().size() >= m_maxFailures;
}

void LoginLimiter::recordFailure(const QString &shopId, const QDateTime &now) {
    if (m_failures.size() >= kSweepThreshold)
        forgetIdleShops(now);
    QList<QDateTime> &failures = m_failures[shopId];
    forgetExpired(failures, now);
    failures.append(now);
}

void LoginLimiter::recordSuccess(const QString &shopId) {
    m_failures.remove(shopId);
}

} // namespace veltaro::standin
