#include "cli/resultsfile.h"

#include "batch/words.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace veltaro::cli {

namespace {

constexpr qsizetype kReplyChars = 200;

QString csvField(const QString &text) {
    const bool quote =
        text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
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
    std::stable_sort(results.begin(), results.end(),
                     [](const auto &a, const auto &b) { return a.line < b.line; });
    const bool stockIn = kind == batch::BatchKind::StockIn;
    QString text = stockIn ? QStringLiteral("\uFEFF行号,条码,名称,数量,结果,说明\r\n")
                           : QStringLiteral("\uFEFF行号,条码,盘点数量,结果,说明\r\n");
    for (const batch::RowResult &result : results) {
        QStringList cells{QString::number(result.line), result.barcode};
        if (stockIn)
            cells << result.name;
        cells << result.quantity << batch::outcomeText(result.outcome)
              << result.detail.left(kReplyChars);
        for (QString &cell : cells)
            cell = csvField(cell);
        text += cells.join(u',') + QStringLiteral("\r\n");
    }
    // Written whole or not at all: a results file cut short would misreport the rows it lacks.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return Result<>::failure(batch::fileErrorText(path, true));
    return {};
}

} // namespace veltaro::cli
