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

QString defaultResultsPath(const QString &inputPath) {
    const QFileInfo input(inputPath);
    return input.dir().filePath(input.completeBaseName() + QStringLiteral(".results.csv"));
}

Result<> checkWritable(const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result<>::failure(file.errorString());
    file.cancelWriting();
    return {};
}

Result<> writeResults(const QString &path, QList<batch::RowResult> results) {
    std::stable_sort(results.begin(), results.end(),
                     [](const auto &a, const auto &b) { return a.line < b.line; });
    QString text = QStringLiteral("\uFEFF行号,条码,结果,回复\r\n");
    for (const batch::RowResult &result : results) {
        text += QString::number(result.line) + u',' + csvField(result.barcode) + u',' +
                batch::outcomeText(result.outcome) + u',' +
                csvField(result.detail.left(kReplyChars)) + QStringLiteral("\r\n");
    }
    // Written whole or not at all: a results file cut short would misreport the rows it lacks.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return Result<>::failure(file.errorString());
    return {};
}

} // namespace veltaro::cli
