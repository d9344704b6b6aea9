/*
 * Helpers shared by the benchmark programs: one stdout stream for everything they print, number
 * formatting, a median, and readings of memory and processor time for this process, its thread and
 * its finished children. runSelf starts the same executable with other arguments so each side of a
 * comparison runs in a fresh process, and takes the last line that child printed as its result.
 */
#include "testing/benchsupport.h"

#include "testing/buildpaths.h"
#include "testing/testcerts.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <ctime>
#include <sys/resource.h>

namespace veltaro::bench {

// Created on first use and shared by every caller, so all output keeps one buffer and one order.
QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

void tableRow(const QString &figure, const QString &measured, const QString &beside,
              const QString &ratio, const QString &ideal) {
    out() << "row\t" << figure << '\t' << measured << '\t' << beside << '\t' << ratio << '\t'
          << ideal << Qt::endl;
}

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

double median(QList<double> values) {
    if (values.isEmpty())
        return 0;
    // values is a copy, so sorting leaves the caller's list alone. Example: {4, 1, 3, 2} sorts to
    // 1 2 3 4, middle is 2, giving (2 + 3) / 2 = 2.5; an odd count returns the middle element
    // itself.
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

qint64 peakMemoryKiB() {
    // The high-water mark of this process image alone. getrusage's maximum would also hold the
    // parent's at the fork that started this child, which is the other side of a comparison.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    // Reached without a readable /proc status or without its VmHWM line.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

double processorSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

double threadProcessorSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

double childProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &time) {
        return double(time.tv_sec) + double(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QByteArray runSelf(const QStringList &arguments) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // Waits at most ten minutes; a timeout, a crash or a nonzero exit code all return empty.
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        // Its messages only matter when it failed; otherwise they are the platform's chatter.
        out() << "child " << arguments.join(u' ') << " failed:\n"
              << child.readAllStandardError() << Qt::endl;
        return {};
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    // A child that printed nothing gives an empty line here too.
    return lines.last().trimmed();
}

bool ensureCertificates() {
    // The generator runs only when server.pem is missing, and counts as success only when it exits
    // with 0.
    if (QFile::exists(test::certificateDir() + u"/server.pem") ||
        QProcess::execute(veltaro::test::buildPath("VELTARO_MAKE_CERTS"),
                          {test::certificateDir()}) == 0)
        return true;
    out() << "cannot make the test certificates in " << test::certificateDir() << Qt::endl;
    return false;
}

} // namespace veltaro::bench
