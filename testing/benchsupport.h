#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

// What every benchmark program shares: printing figures and the rows of the one table that
// `./dev bench` gathers, and measuring one side of a comparison in a child process of its own.
namespace veltaro::bench {

QTextStream &out();

// A row of the summary table: the figure, its value, the value it is set beside, their ratio
// and what the value should ideally be. Printed as "row" and tab-separated fields.
void tableRow(const QString &figure, const QString &measured, const QString &beside,
              const QString &ratio, const QString &ideal);

QString fixed(double value, int decimals);
double median(QList<double> values);

// The most memory this process has held so far, in KiB, since it started its program.
qint64 peakMemoryKiB();
// The processor time that this process has used so far, in seconds.
double processorSeconds();
// The processor time of the calling thread alone, and of the child processes that have ended.
double threadProcessorSeconds();
double childProcessorSeconds();

// Runs this program again with `arguments` and returns the last line it printed; empty when it
// failed. A child process measures one side alone, with nothing of the other in its memory.
QByteArray runSelf(const QStringList &arguments);

// Makes the test certificates (testcerts.h) unless they are there already; says so when it
// cannot.
bool ensureCertificates();

} // namespace veltaro::bench
