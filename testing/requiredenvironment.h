#pragma once

#include <QStringList>
#include <QTest>

namespace veltaro::test {

// Whether the developer named this check in VELTARO_TEST_SKIP (a comma-separated list), saying
// that this machine cannot give it what it needs.
inline bool skipRequested(QLatin1String check) {
    const QStringList checks =
        qEnvironmentVariable("VELTARO_TEST_SKIP").split(u',', Qt::SkipEmptyParts);
    for (const QString &name : checks) {
        if (name.trimmed() == check)
            return true;
    }
    return false;
}

inline QString reasonText(const QString &reason) {
    return reason;
}
inline QString reasonText(const char *reason) {
    return QString::fromUtf8(reason);
}

} // namespace veltaro::test

// For a check whose environment is missing: it fails with the reason, so that a machine that
// cannot run it never reports it as passed, unless VELTARO_TEST_SKIP names it.
#define VELTARO_ENVIRONMENT_MISSING(check, reason)                                                 \
    do {                                                                                           \
        const QString missing = veltaro::test::reasonText(reason);                                 \
        if (veltaro::test::skipRequested(QLatin1String(check)))                                    \
            QSKIP(qPrintable(missing));                                                            \
        QFAIL(qPrintable(QString(missing + u" (VELTARO_TEST_SKIP=" check " skips this check)")));  \
    } while (false)
