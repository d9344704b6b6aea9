/*
 * Builds .xlsx files byte by byte for tests. parts() turns a TestWorkbook's fields into a list of
 * named XML parts, and zipParts packs them with minizip into an in-memory buffer. withPart swaps
 * one part's bytes so a test can replace it, and inlineStringRow and workbookOfLines make the
 * sheet XML that goes into a TestWorkbook.
 */
#include "testing/testworkbook.h"

#include "batch/zipdevice.h"

#include <QBuffer>
#include <minizip/zip.h>

namespace veltaro::test {

namespace {

QByteArray escaped(const QString &text) {
    return text.toHtmlEscaped().toUtf8();
}

// Turns a zero-based column into letters in bijective base 26. 0 gives A and 25 gives Z; 26
// becomes 27, where (27-1)%26 = 0 yields A and (27-1)/26 = 1 yields another A, giving AA.
QByteArray columnName(int column) {
    QByteArray name;
    for (++column; column > 0; column = (column - 1) / 26)
        name.prepend(char('A' + (column - 1) % 26));
    return name;
}

const QByteArray kXmlHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                            "\n";

} // namespace

QByteArray zipParts(const QList<WorkbookPart> &parts, bool compressed, const char *password) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    zlib_filefunc64_def functions{};
    // fillDeviceFunctions lets minizip write through the QBuffer passed as its file handle, so the
    // archive lands in bytes.
    batch::fillDeviceFunctions(&functions);
    zipFile zip = zipOpen2_64(&buffer, APPEND_STATUS_CREATE, nullptr, &functions);
    if (zip == nullptr)
        qFatal("cannot make a zip");
    for (const auto &[name, content] : parts) {
        const zip_fileinfo info{};
        // The CRC is computed up front because minizip's traditional encryption takes it before
        // the data is written.
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size()));
        // Method 0 stores a part as it is, while Z_DEFLATED with a negative window size writes raw
        // deflate data. Any failure aborts the test through qFatal.
        if (zipOpenNewFileInZip3_64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0,
                                    nullptr, compressed ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, password, crc,
                                    0) != ZIP_OK ||
            zipWriteInFileInZip(zip, content.constData(), unsigned(content.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK)
            qFatal("cannot zip a part");
    }
    if (zipClose(zip, nullptr) != ZIP_OK)
        qFatal("cannot finish a zip");
    return bytes;
}

QList<WorkbookPart> TestWorkbook::parts() const {
    QByteArray types =
        kXmlHead + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                   R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
    QByteArray workbook =
        kXmlHead +
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    QByteArray relationships =
        kXmlHead +
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    const QByteArray type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QList<WorkbookPart> sheetParts;
    // Sheet i is declared with sheetId and rId i+1 and stored under the same number, so the second
    // sheet is sheetId 2, rId2, xl/worksheets/sheet2.xml.
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const QByteArray number = QByteArray::number(i + 1);
        workbook += R"(<sheet name=")" + escaped(sheets.at(i).first) + R"(" sheetId=")" + number +
                    R"(" r:id="rId)" + number + R"("/>)";
        relationships += R"(<Relationship Id="rId)" + number + R"(" Type=")" + type +
                         R"(worksheet" Target="worksheets/sheet)" + number + R"(.xml"/>)";
        sheetParts.append(
            {QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
             kXmlHead +
                 R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                 "<sheetData>" +
                 sheets.at(i).second + "</sheetData>" + afterSheetData + "</worksheet>"});
    }
    workbook += "</sheets></workbook>";
    QList<WorkbookPart> all{
        {QStringLiteral("[Content_Types].xml"), types},
        {QStringLiteral("_rels/.rels"),
         kXmlHead +
             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
             R"(<Relationship Id="rId1" Type=")" +
             type + R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {QStringLiteral("xl/workbook.xml"), workbook}};
    if (!sharedStrings.isEmpty()) {
        QByteArray strings =
            kXmlHead + R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
        for (const QString &text : sharedStrings)
            strings += "<si><t xml:space=\"preserve\">" + escaped(text) + "</t></si>";
        all.append({QStringLiteral("xl/sharedStrings.xml"), strings + "</sst>"});
        // rIdS here and rIdT below cannot collide with the numbered sheet ids.
        relationships += R"(<Relationship Id="rIdS" Type=")" + type +
                         R"(sharedStrings" Target="sharedStrings.xml"/>)";
    }
    if (!styleFormats.isEmpty()) {
        QByteArray styles =
            kXmlHead +
            R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
            "<numFmts>" +
            numberFormats + "</numFmts><cellStyleXfs><xf numFmtId=\"0\"/></cellStyleXfs><cellXfs>";
        // Each styleFormats entry becomes one cellXfs entry in order, so a cell with style index s
        // gets the numFmtId styleFormats[s]; numberFormats is inserted as given.
        for (const int format : styleFormats)
            styles += R"(<xf numFmtId=")" + QByteArray::number(format) + R"(" xfId="0"/>)";
        all.append({QStringLiteral("xl/styles.xml"), styles + "</cellXfs></styleSheet>"});
        relationships +=
            R"(<Relationship Id="rIdT" Type=")" + type + R"(styles" Target="styles.xml"/>)";
    }
    all.append({QStringLiteral("xl/_rels/workbook.xml.rels"), relationships + "</Relationships>"});
    // The resulting order is [Content_Types].xml, _rels/.rels, xl/workbook.xml, then shared
    // strings and styles when present, the workbook relationships, and last the sheets.
    return all + sheetParts;
}

QList<WorkbookPart> withPart(QList<WorkbookPart> parts, const QString &name,
                             const QByteArray &bytes) {
    // Every part with that name is replaced; a name that is not present leaves the list unchanged,
    // and nothing is added.
    for (WorkbookPart &part : parts) {
        if (part.first == name)
            part.second = bytes;
    }
    return parts;
}

QByteArray inlineStringRow(int line, const QStringList &cells) {
    QByteArray row = R"(<row r=")" + QByteArray::number(line) + R"(">)";
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (!cells.at(i).isEmpty())
            row += R"(<c r=")" + columnName(int(i)) + QByteArray::number(line) +
                   R"(" t="inlineStr"><is><t>)" + escaped(cells.at(i)) + "</t></is></c>";
    }
    return row + "</row>";
}

TestWorkbook workbookOfLines(const QStringList &lines) {
    TestWorkbook workbook;
    QByteArray rows;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        rows += R"(<row r=")" + QByteArray::number(line + 1) + R"(">)";
        const QStringList cells = lines.at(line).split(u',');
        for (qsizetype i = 0; i < cells.size(); ++i) {
            // Each cell gets a new shared string, repeats included, indexed by the count before
            // appending. Lines "x,y" and "z" give A1=0, B1=1, A2=2, and an empty line still makes
            // one empty cell in column A.
            rows += R"(<c r=")" + columnName(int(i)) + QByteArray::number(line + 1) +
                    R"(" t="s"><v>)" + QByteArray::number(workbook.sharedStrings.size()) +
                    "</v></c>";
            workbook.sharedStrings.append(cells.at(i));
        }
        rows += "</row>";
    }
    workbook.sheets.append({QStringLiteral("Sheet1"), rows});
    return workbook;
}

} // namespace veltaro::test
