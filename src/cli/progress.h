#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

namespace veltaro::cli {

// Rows done of the total, the rate and the time left: on a terminal one line redrawn in place,
// elsewhere (a log, a pipe) a plain line every few seconds.
class Progress {
public:
    Progress(QTextStream &out, bool terminal, int total);

    void rowDone();
    // Ends the updating line.
    void finish();

    // "已完成 12/300 行，每秒 4.0 行，约剩 72 秒" for the counts and the seconds passed.
    static QString line(int done, int total, double seconds);

private:
    void print();

    QTextStream &m_out;
    bool m_terminal;
    int m_total;
    int m_done = 0;
    QElapsedTimer m_clock;
    qint64 m_lastPrint = -1;
};

} // namespace veltaro::cli
