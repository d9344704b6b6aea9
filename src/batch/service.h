#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <chrono>

namespace veltaro::batch {

// The service a run talks to and where it keeps its journal: what a program is built against;
// tests give their own.
struct Service {
    QString baseUrl;
    QList<QSslCertificate> extraCaCertificates;
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(10);
    QString journalPath;
};

} // namespace veltaro::batch
