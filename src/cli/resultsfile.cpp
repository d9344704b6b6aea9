#include "cli/resultsfile.h"

#include "batch/csvwriter.h"
#include "batch/words.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>

namespace veltaro::cli {

namespace {

constexpr qsizetype kReplyChars = 200;

// A cell that a spreadsheet would run as a formula (=, +, -, @, or a tab or line end before
// them) is shown as the text it is: the file's and the service's words are no one's commands.
QString spreadsheetText(const QString &cell) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (cell.isEmpty() || !formulaStarts.contains(cell.front()))
        return cell;
    return u'\'' + cell;
}

QByteArray resultsBytes(batch::BatchKind kind, QList<batch::RowResult> results) {
    std::stable_sort(results.begin(), results.end(),
                     [](const auto &a, const auto &b) { return a.line < b.line; });
    const bool stockIn = kind == batch::BatchKind::StockIn;
    QString text = batch::csvRecord((stockIn ? QStringLiteral("行号,条码,名称,数量,结果,说明")
                                             : QStringLiteral("行号,条码,盘点数量,结果,说明"))
                                        .split(u','));
    for (const batch::RowResult &result : std::as_const(results)) {
        QStringList cells{result.barcode};
        if (stockIn)
            cells << result.name;
        cells << result.quantity << batch::outcomeText(result.outcome)
              << batch::rowDetailText(result.outcome, result.detail.left(kReplyChars),
                                      batch::Teller::CommandLine);
        for (QString &cell : cells)
            cell = spreadsheetText(cell);
        text += batch::csvRecord(QStringList{QString::number(result.line)} + cells);
    }
    return batch::csvBytes(text);
}

} // namespace

QString defaultResultsPath(const QString &inputPath, const QDateTime &startedAt) {
    const QFileInfo input(inputPath);
    const QString stem = input.completeBaseName() + QStringLiteral(".results-") +
                         startedAt.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = input.dir().filePath(stem + QStringLiteral(".csv"));
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = input.dir().filePath(stem + QStringLiteral("-%1.csv").arg(number));
    return path;
}

Result<> checkWritable(const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result<>::failure(batch::fileErrorText(path, true));
    file.cancelWriting();
    return {};
}

Result<> writeResults(const QString &path, batch::BatchKind kind, QList<batch::RowResult> results) {
    return batch::writeCsvFile(path, resultsBytes(kind, std::move(results)));
}

Result<QString> writeResultsBeside(const QString &inputPath, const QDateTime &startedAt,
                                   batch::BatchKind kind, QList<batch::RowResult> results) {
    const QByteArray bytes = resultsBytes(kind, std::move(results));
    // Written whole under a name of its own, then given its name, which fails where a file has it.
    QTemporaryFile file(QFileInfo(inputPath).dir().filePath(QStringLiteral(".results-XXXXXX")));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return Result<QString>::failure(
            batch::fileErrorText(defaultResultsPath(inputPath, startedAt), true));
    while (true) {
        const QString path = defaultResultsPath(inputPath, startedAt);
        if (file.rename(path)) {
            file.setAutoRemove(false);
            return path;
        }
        if (!QFileInfo::exists(path))
            return Result<QString>::failure(batch::fileErrorText(path, true));
    }
}

} // namespace veltaro::cli
