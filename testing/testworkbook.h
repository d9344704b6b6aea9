#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// .xlsx workbooks made by tests and benches: XML parts zipped with minizip, so that each case
// shows the cells it is about and nothing of a spreadsheet program's own.
namespace veltaro::test {

using WorkbookPart = std::pair<QString, QByteArray>; // its name in the zip, its bytes

// A zip of the parts, in order; `compressed` false stores them as they are, a `password`
// encrypts them as an archiver does.
QByteArray zipParts(const QList<WorkbookPart> &parts, bool compressed = true,
                    const char *password = nullptr);

struct TestWorkbook {
    // Each sheet's name and the XML inside its <sheetData>.
    QList<std::pair<QString, QByteArray>> sheets;
    QByteArray afterSheetData; // in every sheet, e.g. its <mergeCells>
    QStringList sharedStrings; // none: no shared strings part
    // The number formats of the styles, <numFmt> elements, and each style's numFmtId.
    QByteArray numberFormats;
    QList<int> styleFormats;

    // The parts of a workbook as a spreadsheet writes them, in the zip's order.
    QList<WorkbookPart> parts() const;
    QByteArray zipped() const { return zipParts(parts()); }
};

// The parts with the one named `name` given other bytes.
QList<WorkbookPart> withPart(QList<WorkbookPart> parts, const QString &name,
                             const QByteArray &bytes);

// A <row> of inline strings, from column A; an empty text leaves its cell out.
QByteArray inlineStringRow(int line, const QStringList &cells);

// The rows of a CSV text without quotes, as a one-sheet workbook of shared strings.
TestWorkbook workbookOfLines(const QStringList &lines);

} // namespace veltaro::test
