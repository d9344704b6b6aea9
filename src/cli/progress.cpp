/*
 * Reports sending progress. rowDone counts each finished row and prints the first row at once,
 * then at most every 200 ms on a terminal or every 5 s elsewhere. line formats the counts, rate
 * and time left. finish ends a terminal's in-place line.
 */
#include "cli/progress.h"

#include <cmath>

namespace veltaro::cli {

namespace {

constexpr qint64 kTerminalIntervalMs = 200;
constexpr qint64 kPlainIntervalMs = 5000;

} // namespace

Progress::Progress(QTextStream &out, bool terminal, int total)
    : m_out(out)
    , m_terminal(terminal)
    , m_total(total) {
    m_clock.start();
}

QString Progress::line(int done, int total, double seconds) {
    QString text = QStringLiteral("已完成 %1/%2 行").arg(done).arg(total);
    if (done > 0 && seconds > 0) {
        // E.g. 12 rows in 3 s: rate 4.0; 288 left of 300 gives ceil(72) = 72 seconds. Both parts
        // are skipped before any time or rows have passed.
        const double rate = done / seconds;
        text += QStringLiteral("，每秒 %1 行").arg(rate, 0, 'f', 1);
        if (done < total)
            text += QStringLiteral("，约剩 %1 秒").arg(std::ceil((total - done) / rate), 0, 'f', 0);
    }
    return text;
}

void Progress::rowDone() {
    ++m_done;
    const qint64 now = m_clock.elapsed();
    const qint64 interval = m_terminal ? kTerminalIntervalMs : kPlainIntervalMs;
    // On a terminal the last row always prints, so the line ends at total/total; plain output may
    // skip the final count.
    if (m_lastPrint < 0 || now - m_lastPrint >= interval || (m_terminal && m_done == m_total)) {
        m_lastPrint = now;
        print();
    }
}

void Progress::print() {
    const QString text = line(m_done, m_total, double(m_clock.elapsed()) / 1000.0);
    if (m_terminal)
        // Clears what a longer earlier line left behind.
        m_out << "\r\x1b[K" << text << Qt::flush;
    else
        m_out << text << Qt::endl;
}

void Progress::finish() {
    if (m_terminal && m_lastPrint >= 0)
        m_out << Qt::endl;
}

} // namespace veltaro::cli
