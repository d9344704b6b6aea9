#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>

// Slows down password guessing: after maxFailures failed logins for one shop within the window,
// that shop's logins are refused until the oldest of those failures is older than the window.
// A successful login clears the shop's failures.
namespace veltaro::standin {

class LoginLimiter {
public:
    explicit LoginLimiter(int maxFailures = 5,
                          std::chrono::seconds window = std::chrono::minutes(15));

    bool isBlocked(const QString &shopId, const QDateTime &now);
    void recordFailure(const QString &shopId, const QDateTime &now);
    void recordSuccess(const QString &shopId);

private:
    void forgetExpired(QList<QDateTime> &failures, const QDateTime &now) const;
    void forgetIdleShops(const QDateTime &now);

    int m_maxFailures;
    std::chrono::seconds m_window;
    QHash<QString, QList<QDateTime>> m_failures;
};

} // namespace veltaro::standin
