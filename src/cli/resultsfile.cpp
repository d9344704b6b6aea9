#include "cli/resultsfile.h"

#include "batch/csvwriter.h"
#include "batch/words.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace veltaro::cli {

namespace {

constexpr qsizetype kReplyChars = 200;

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
    QString text = batch::csvRecord((stockIn ? QStringLiteral("行号,条码,名称,数量,结果,说明")
                                             : QStringLiteral("行号,条码,盘点数量,结果,说明"))
                                        .split(u','));
    for (const batch::RowResult &result : results) {
        QStringList cells{QString::number(result.line), result.barcode};
        if (stockIn)
            cells << result.name;
        cells << result.quantity << batch::outcomeText(result.outcome)
              << batch::rowDetailText(result.outcome, result.detail.left(kReplyChars),
                                      batch::Teller::CommandLine);
        text += batch::csvRecord(cells);
    }
    return batch::writeCsvFile(path, batch::csvBytes(text));
}

} // namespace veltaro::cli
