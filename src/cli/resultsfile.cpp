/*
 * Turns row results into a results table and writes it. resultsBytes sorts rows by line and picks
 * the stock-in or stock-take columns. It fills a TableWriter whose result column is toned by
 * outcome. writeResults writes to a path whose name picks CSV or workbook. writeResultsBeside puts
 * a CSV beside the input under a fresh timestamped name. checkWritable tests a path by opening and
 * discarding it.
 */
#include "cli/resultsfile.h"

#include "batch/tablewriter.h"
#include "batch/words.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>

namespace veltaro::cli {

namespace {

// Each detail is cut to its first 200 UTF-16 units before rowDetailText words it.
constexpr qsizetype kReplyChars = 200;

batch::CellTone toneOf(batch::Outcome outcome) {
    switch (outcome) {
    case batch::Outcome::Acknowledged:
    case batch::Outcome::AcknowledgedBefore:
        return batch::CellTone::Good;
    case batch::Outcome::Unknown:
        return batch::CellTone::Doubtful;
    case batch::Outcome::Refused:
    case batch::Outcome::Failed:
    case batch::Outcome::Invalid:
        return batch::CellTone::Bad;
    // Waiting and NotSent fall through to the plain tone.
    case batch::Outcome::Waiting:
    case batch::Outcome::NotSent:
        break;
    }
    return batch::CellTone::Plain;
}

// The same columns and words in either form; the path's name decides which.
Result<QByteArray> resultsBytes(batch::TableFormat format, batch::BatchKind kind,
                                QList<batch::RowResult> results) {
    // stable_sort keeps the given order among results with the same line.
    std::stable_sort(results.begin(), results.end(),
                     [](const auto &a, const auto &b) { return a.line < b.line; });
    const bool stockIn = kind == batch::BatchKind::StockIn;
    const QStringList header = (stockIn ? QStringLiteral("行号,条码,名称,数量,结果,说明")
                                        : QStringLiteral("行号,条码,盘点数量,结果,说明"))
                                   .split(u',');
    const std::unique_ptr<batch::TableWriter> table =
        batch::makeTableWriter(format, {.barcodeColumn = 1,
                                        .tonedColumn = int(header.indexOf(QStringLiteral("结果"))),
                                        .quoteFormulas = true});
    table->addHeader(header);
    for (const batch::RowResult &result : std::as_const(results)) {
        QStringList cells{QString::number(result.line), result.barcode};
        if (stockIn)
            cells << result.name;
        cells << result.quantity << batch::outcomeText(result.outcome)
              << batch::rowDetailText(result.outcome, result.detail.left(kReplyChars),
                                      batch::Teller::CommandLine);
        table->addRow(cells, toneOf(result.outcome));
    }
    return table->finish();
}

} // namespace

QString defaultResultsPath(const QString &inputPath, const QDateTime &startedAt) {
    const QFileInfo input(inputPath);
    const QString stem = input.completeBaseName() + QStringLiteral(".results-") +
                         startedAt.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = input.dir().filePath(stem + QStringLiteral(".csv"));
    // Adds -2, -3 and so on until the name is free: orders.csv gives orders.results-<stamp>.csv,
    // then orders.results-<stamp>-2.csv.
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = input.dir().filePath(stem + QStringLiteral("-%1.csv").arg(number));
    return path;
}

Result<> checkWritable(const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result<>::failure(batch::fileErrorText(path, true));
    // cancelWriting discards the temporary file, so an existing file at path is left as it was and
    // no new file remains.
    file.cancelWriting();
    return {};
}

Result<> writeResults(const QString &path, batch::BatchKind kind, QList<batch::RowResult> results) {
    const Result<QByteArray> bytes =
        resultsBytes(batch::tableFormatOf(path), kind, std::move(results));
    if (!bytes)
        return Result<>::failure(bytes.error());
    return batch::writeTableFile(path, *bytes);
}

Result<QString> writeResultsBeside(const QString &inputPath, const QDateTime &startedAt,
                                   batch::BatchKind kind, QList<batch::RowResult> results) {
    // Beside the input always as CSV, which cannot fail to be made: --results names a workbook.
    const QByteArray bytes = *resultsBytes(batch::TableFormat::Csv, kind, std::move(results));
    // Written whole under a name of its own, then given its name, which fails where a file has it.
    QTemporaryFile file(QFileInfo(inputPath).dir().filePath(QStringLiteral(".results-XXXXXX")));
    // A failed write is reported with the name the file would have had.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return Result<QString>::failure(
            batch::fileErrorText(defaultResultsPath(inputPath, startedAt), true));
    while (true) {
        const QString path = defaultResultsPath(inputPath, startedAt);
        // rename does not replace an existing file. When it fails because the name is taken, the
        // loop asks defaultResultsPath for the next free one. It gives up only when the name is
        // still free, i.e. another cause.
        if (file.rename(path)) {
            // Otherwise the renamed file would be deleted when file is destroyed.
            file.setAutoRemove(false);
            return path;
        }
        if (!QFileInfo::exists(path))
            return Result<QString>::failure(batch::fileErrorText(path, true));
    }
}

} // namespace veltaro::cli
