/*
 * Reads a workbook the program wrote back in two ways for tests. workbookRows walks
 * batch::XlsxReader record by record and flattens each record into a "line:field|field" string,
 * ending with a "problem N" entry when opening or reading fails. readWithOpenpyxl runs the
 * embedded Python script under each python3 found on the PATH until one can import openpyxl, then
 * rebuilds that script's JSON output into an OpenpyxlSheet through sheetOf.
 */
#include "testing/workbookcheck.h"

#include "batch/xlsxreader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace veltaro::test {

namespace {

// The script exits with this code when openpyxl cannot be imported, and readWithOpenpyxl then
// tries the next python3; any other nonzero code is taken as a failure to read the workbook.
constexpr int kNoOpenpyxl = 3;

// The script takes the workbook path as sys.argv[1] and reads only the first worksheet. It prints
// one JSON object holding "frozen", "rows" (each cell's value, data_type, number_format and fill)
// and "columns" (number format by column letter).
const char *const kScript = R"(
import json, sys
try:
    import openpyxl
except ImportError:
    sys.exit(3)
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def fill(cell):
    return str(cell.fill.fgColor.rgb) if cell.fill is not None and cell.fill.fill_type else ""
rows = [[{"value": "" if c.value is None else str(c.value), "type": c.data_type,
          "format": c.number_format, "fill": fill(c)} for c in row] for row in sheet.iter_rows()]
columns = {letter: d.number_format for letter, d in sheet.column_dimensions.items()}
print(json.dumps({"frozen": sheet.freeze_panes or "", "rows": rows, "columns": columns}))
)";

// Every python3 on the PATH, in order: the first one may be a version manager's without the
// system's packages.
QStringList pythons() {
    QStringList found;
    // Each PATH folder is searched on its own so that every python3 is found, not only the first
    // one; a folder listed twice yields the same path, which is kept once.
    for (const QString &folder : qEnvironmentVariable("PATH").split(QDir::listSeparator())) {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {folder});
        if (!python.isEmpty() && !found.contains(python))
            found.append(python);
    }
    return found;
}

// Missing keys read as empty strings, arrays or objects, so output that did not parse as JSON (an
// empty object) gives an empty sheet rather than an error.
OpenpyxlSheet sheetOf(const QJsonObject &json) {
    OpenpyxlSheet sheet;
    sheet.frozen = json.value(u"frozen").toString();
    for (const auto &row : json.value(u"rows").toArray()) {
        QList<OpenpyxlCell> cells;
        for (const auto &cell : row.toArray()) {
            const QJsonObject object = cell.toObject();
            // The braces follow OpenpyxlCell's field order: value, type, numberFormat, fill.
            cells.append({object.value(u"value").toString(), object.value(u"type").toString(),
                          object.value(u"format").toString(), object.value(u"fill").toString()});
        }
        sheet.rows.append(cells);
    }
    const QJsonObject columns = json.value(u"columns").toObject();
    for (auto column = columns.begin(); column != columns.end(); ++column)
        sheet.columnFormats.insert(column.key(), column.value().toString());
    return sheet;
}

} // namespace

QStringList workbookRows(const QString &path) {
    QFile file(path);
    // A file that cannot be opened gives a one-entry list naming it, so a failed comparison shows
    // the reason.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot open %1").arg(path)};
    batch::XlsxReader reader(file);
    if (!reader.open())
        return {QStringLiteral("problem %1").arg(int(reader.problem().kind))};
    QStringList rows;
    batch::WorkbookRecord record;
    while (true) {
        // Records read before an Error stay in the list, followed by the problem's kind as a
        // number.
        switch (reader.next(&record)) {
        case batch::XlsxReader::Status::Record:
            rows.append(QString::number(record.line) + u':' + record.fields.join(u'|'));
            continue;
        case batch::XlsxReader::Status::End:
            return rows;
        case batch::XlsxReader::Status::Error:
            return rows << QStringLiteral("problem %1").arg(int(reader.problem().kind));
        }
    }
}

Result<OpenpyxlSheet> readWithOpenpyxl(const QString &path) {
    for (const QString &python : pythons()) {
        QProcess process;
        process.start(python, {QStringLiteral("-c"), QString::fromUtf8(kScript), path});
        // waitForFinished(-1) waits with no time limit; an interpreter that fails to start or
        // crashes is skipped, like one without openpyxl.
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
            continue;
        if (process.exitCode() == kNoOpenpyxl)
            continue;
        if (process.exitCode() != 0)
            return Result<OpenpyxlSheet>::failure(
                QStringLiteral("openpyxl cannot read the workbook: ") +
                QString::fromUtf8(process.readAllStandardError()));
        // Exit code 0: standard output holds the script's single JSON line.
        return sheetOf(QJsonDocument::fromJson(process.readAllStandardOutput()).object());
    }
    return Result<OpenpyxlSheet>::failure(
        QStringLiteral("no python3 on the PATH has openpyxl (Debian: python3-openpyxl)"));
}

} // namespace veltaro::test
