// Importing a file that veltaro-batch reads (CSV or .xlsx) into a sheet, and exporting a sheet as
// one.
#include "sheetsui/sheetlist.h"

#include "batch/words.h"
#include "sheets/sheetexport.h"
#include "sheets/sheetimport.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetwords.h"
#include "sheetsui/problemsdialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>

namespace veltaro::sheetsui {

namespace {

// Qt's own file dialog, in Chinese like the rest: a desktop's native one ignores the window's
// translations.
constexpr QFileDialog::Options kOwnDialog = QFileDialog::DontUseNativeDialog;

// Either form, told apart by the file's name as veltaro-batch tells them.
QString openFilter() {
    return QStringLiteral(
        "CSV 文件或 .xlsx 工作簿 (*.csv *.txt *.xlsx);;CSV 文件 (*.csv *.txt);;.xlsx 工作簿 "
        "(*.xlsx);;所有文件 (*)");
}

// Choosing the other form changes the suffix of the name in Qt's own dialog, which decides it.
QString saveFilter() {
    return QStringLiteral("CSV 文件 (*.csv);;.xlsx 工作簿 (*.xlsx)");
}

} // namespace

void SheetList::importFile(std::optional<batch::BatchKind> newSheetKind) {
    if (!newSheetKind && m_lines->sheet().id == 0)
        return;
    const batch::BatchKind kind = newSheetKind.value_or(m_lines->sheet().kind);
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("导入%1").arg(sheets::sheetKindText(kind)), {}, openFilter(), nullptr,
        kOwnDialog);
    // The next scan goes where it always goes, also after the list of problems.
    const auto scanning = qScopeGuard([this] { Q_EMIT scanningWanted(); });
    if (path.isEmpty())
        return;
    const Result<sheets::ImportedLines, batch::Problem> imported = sheets::importSheet(path, kind);
    if (!imported) {
        Q_EMIT told(batch::problemMessage(imported.error()), true);
        return;
    }
    if (newSheetKind) {
        // The lines go into the new sheet or nowhere, never into the one open before it.
        const std::optional<qint64> created = newSheet(kind, QFileInfo(path).completeBaseName());
        if (!created || m_lines->sheet().id != *created)
            return;
    }
    QList<batch::Problem> problems = imported->problems;
    const int added = m_lines->appendLines(imported->lines, imported->fileLines, &problems);
    if (added < 0)
        return;
    Q_EMIT linesAdded();
    const QString summary = sheets::importedText(added, problems);
    if (problems.isEmpty())
        Q_EMIT told(summary, false);
    else
        ProblemsDialog(QStringLiteral("导入时发现的问题"), summary, problems,
                       ProblemsDialog::Purpose::Import, this)
            .exec();
}

void SheetList::exportFile() {
    const sheets::SheetInfo &sheet = m_lines->sheet();
    if (sheet.id == 0)
        return;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("导出%1").arg(sheets::sheetKindText(sheet.kind)),
        sheets::fileNameOf(sheet.title) + QStringLiteral(".csv"), saveFilter(), nullptr,
        kOwnDialog);
    Q_EMIT scanningWanted();
    if (path.isEmpty())
        return;
    QList<sheets::SheetLine> lines;
    lines.reserve(m_lines->rowCount());
    for (int row = 0; row < m_lines->rowCount(); ++row)
        lines.append(m_lines->line(row));
    const Result<> written = sheets::exportSheet(path, sheet.kind, lines);
    Q_EMIT told(written ? sheets::exportedText(int(lines.size()), path) : written.error(),
                !written);
}

} // namespace veltaro::sheetsui
