/*
 * Streams the rows of one worksheet out of an xlsx package, read through minizip from the caller's
 * device. open() checks the zip's entries against the limits, follows the root relationships to
 * the workbook and picks the sheet. It then loads the styles' digit counts and the shared strings,
 * and leaves the sheet part open just inside sheetData. next() yields one nonblank row per call,
 * and restart() reopens the sheet from its first row. Every part is unpacked through a size-capped
 * ZipPart and parsed by the one shared XML reader, so only one part is open at a time. The first
 * failure is kept in m_problem and ends every later read.
 */
#include "batch/xlsxreader.h"

#include "batch/xlsxcells.h"

#include "batch/zipdevice.h"

#include <QDir>
#include <minizip/unzip.h>

#include <limits>
#include <vector>

namespace veltaro::batch {

// A part's unpacked bytes, never more than its entry declares nor than the limit: a zip that
// lies about its sizes unpacks no further than a truthful one.
class ZipPart : public QIODevice {
public:
    // start() opens whichever entry minizip is positioned on, so the caller must locate the entry
    // first.
    ZipPart(void *zip, qint64 limit)
        : m_zip(zip)
        , m_limit(limit) {}
    // Closes an entry left open when the part is dropped unfinished, as when a read fails or
    // restart() reopens the sheet.
    ~ZipPart() override {
        if (m_entryOpen)
            unzCloseCurrentFile(m_zip);
    }
    Q_DISABLE_COPY_MOVE(ZipPart)

    bool start() {
        m_entryOpen = unzOpenCurrentFile(m_zip) == UNZ_OK;
        return m_entryOpen && open(QIODevice::ReadOnly);
    }
    // Unpacked data cannot be seeked, so the XML reader reads it strictly forward.
    bool isSequential() const override { return true; }
    bool overLimit() const { return m_overLimit; }

    // Reads what the XML left unread and closes the entry; false when its checksum is wrong,
    // which is all that tells a part stored without compression from one with a digit changed.
    bool finish() {
        // Draining to the end is what lets the close compare the checksum, since minizip checks it
        // only once every byte has been read.
        char rest[16384];
        while (read(rest, sizeof rest) > 0) {
        }
        m_entryOpen = false;
        const int closed = unzCloseCurrentFile(m_zip);
        return !m_overLimit && !m_broken && closed == UNZ_OK;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 wanted =
            std::min({maxSize, m_limit - m_read + 1, qint64(std::numeric_limits<int>::max())});
        const int read = unzReadCurrentFile(m_zip, data, unsigned(wanted));
        // A negative result is a zip or inflate error. Returning -1 ends the XML reader's input,
        // and m_broken makes finish() fail.
        if (read < 0) {
            m_broken = true;
            return -1;
        }
        m_read += read;
        if (m_read > m_limit) {
            m_overLimit = true;
            // The XML reader then sees truncated input; xmlFailed() reports the size instead of
            // the XML error this causes.
            return -1;
        }
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // The minizip handle belongs to XlsxReader; the part only reads and closes its current entry.
    void *m_zip;
    qint64 m_limit;
    qint64 m_read = 0;
    bool m_entryOpen = false;
    bool m_overLimit = false;
    bool m_broken = false;
};

namespace {

const QString kRootRelationships = QStringLiteral("_rels/.rels");

// "xl/worksheets/sheet1.xml" for "worksheets/sheet1.xml" in a relationship of
// "xl/workbook.xml"; a target from the root starts with "/".
QString resolvedTarget(const QString &source, const QString &target) {
    // A leading slash means from the package root: "/xl/styles.xml" gives "xl/styles.xml".
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.sliced(1));
    const qsizetype slash = source.lastIndexOf(u'/');
    // With no slash in source, as for the root, slash + 1 is 0 and the target stands alone.
    // cleanPath folds "..", so "../media/a.xml" from "xl/workbook.xml" gives "media/a.xml".
    return QDir::cleanPath(source.first(slash + 1) + target);
}

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString relationshipsOf(const QString &part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.first(slash + 1) + QStringLiteral("_rels/") + part.sliced(slash + 1) +
           QStringLiteral(".rels");
}

// A relationship id, whatever its namespace's prefix (r:id in transitional and strict files).
QString relationshipId(const QXmlStreamAttributes &attributes) {
    for (const QXmlStreamAttribute &attribute : attributes) {
        // An id attribute without a namespace is not the relationship id and is passed over.
        if (attribute.name() == u"id" && !attribute.namespaceUri().isEmpty())
            return attribute.value().toString();
    }
    return {};
}

// The plain text of a shared string or an inline string: its runs of rich text joined, the
// phonetic guides left out, as a spreadsheet shows the cell. Ends on the element's end.
QString stringItemText(QXmlStreamReader &xml) {
    QString text;
    // depth counts open elements, with the item itself at 1; the loop ends when the item's end
    // brings it back to 0.
    int depth = 1;
    int phonetic = 0; // depth inside <rPh>
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.name() == u"rPh")
                phonetic = phonetic > 0 ? phonetic : depth;
            else if (xml.name() == u"t" && phonetic == 0) {
                text += xml.readElementText(QXmlStreamReader::SkipChildElements);
                --depth; // its end is read
            }
            break;
        case QXmlStreamReader::EndElement:
            // Reaching the end of the recorded <rPh> resumes taking text.
            if (depth == phonetic)
                phonetic = 0;
            --depth;
            break;
        default:
            break;
        }
    }
    // Escapes are undone on the joined text, after the XML reader has already resolved entities.
    return unescapedCellText(text);
}

} // namespace

XlsxReader::XlsxReader(QIODevice &device, const WorkbookLimits &limits)
    : m_device(device)
    , m_limits(limits) {}

XlsxReader::~XlsxReader() {
    // The open entry is closed before the zip it belongs to; in the other order ZipPart's
    // destructor would close an entry of a freed handle.
    m_part.reset();
    if (m_zip != nullptr)
        unzClose(m_zip);
}

bool XlsxReader::fail(Problem::Kind kind, const QString &value, const QStringList &context) {
    m_failed = true;
    m_problem = Problem(kind, 0, std::nullopt, value, context);
    return false;
}

bool XlsxReader::broken(const QString &part, const QString &what) {
    return fail(Problem::Kind::WorkbookBroken, part, {what});
}

bool XlsxReader::open(const QString &sheet) {
    zlib_filefunc64_def functions{};
    // The zip is read through m_device by these callbacks, not through a file name.
    fillDeviceFunctions(&functions);
    m_zip = unzOpen2_64(&m_device, &functions);
    unz_global_info64 global{};
    if (m_zip == nullptr || unzGetGlobalInfo64(m_zip, &global) != UNZ_OK)
        return fail(Problem::Kind::NotAWorkbook);
    // The count from the central directory is checked before any entry is visited.
    if (global.number_entry > ZPOS64_T(m_limits.entries))
        return fail(Problem::Kind::WorkbookTooLarge, {},
                    {QStringLiteral("entries"), QString::number(m_limits.entries)});
    qint64 unpacked = 0;
    // A zip name's length is a 16-bit field, so 65536 bytes hold the longest name.
    std::vector<char> name(std::numeric_limits<quint16>::max() + 1); // a zip's longest name
    int listed = unzGoToFirstFile(m_zip);
    for (; listed == UNZ_OK; listed = unzGoToNextFile(m_zip)) {
        unz_file_info64 entry{};
        if (unzGetCurrentFileInfo64(m_zip, &entry, name.data(), uLong(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            return fail(Problem::Kind::NotAWorkbook);
        // The first bit of the flags marks an encrypted entry.
        if ((entry.flag & 1U) != 0)
            return fail(Problem::Kind::WorkbookEncrypted);
        // Each entry adds at most limit + 1, and the loop stops once the sum passes the limit. The
        // sum therefore stays below twice the limit plus two, even when entries declare huge
        // sizes.
        unpacked +=
            qint64(std::min<quint64>(entry.uncompressed_size, quint64(m_limits.unpackedBytes) + 1));
        if (unpacked > m_limits.unpackedBytes)
            return fail(Problem::Kind::WorkbookTooLarge, {},
                        {QStringLiteral("bytes"), QString::number(m_limits.unpackedBytes)});
        // Names are kept in lower case so openPart() finds a part whatever letter case a
        // relationship's target uses. These declared sizes later bound each ZipPart.
        m_partSizes.insert(QString::fromUtf8(name.data(), qsizetype(entry.size_filename)).toLower(),
                           qint64(entry.uncompressed_size));
    }
    // Any other result means the central directory could not be walked to its end.
    if (listed != UNZ_END_OF_LIST_OF_FILE)
        return fail(Problem::Kind::NotAWorkbook);

    bool ok = false;
    const QHash<QString, Relationship> root = readRelationships(kRootRelationships, &ok);
    if (!ok)
        return false;
    QString workbookPart;
    // If several relationships are officeDocument, the last one seen wins.
    for (const Relationship &relationship : root) {
        if (relationship.type == u"officeDocument")
            workbookPart = relationship.target;
    }
    if (workbookPart.isEmpty())
        return fail(Problem::Kind::NotAWorkbook);
    // The sheet is opened last because it stays open across next() calls, and every other part
    // needs the shared XML reader before that.
    return readWorkbook(workbookPart, sheet) && startSheet();
}

bool XlsxReader::xmlFailed(const QString &part, const QXmlStreamReader &xml) {
    // A part cut off at its limit looks like truncated XML to the reader, so the size is reported
    // instead of that error.
    if (m_part && m_part->overLimit())
        return fail(Problem::Kind::WorkbookTooLarge, {},
                    {QStringLiteral("bytes"), QString::number(m_limits.unpackedBytes)});
    return broken(part, xml.errorString());
}

bool XlsxReader::openPart(const QString &part) {
    m_part.reset();
    // Asks minizip to compare names ignoring letter case, matching the lower-cased keys of
    // m_partSizes.
    constexpr int kAnyLetterCase = 2;
    if (!m_partSizes.contains(part.toLower()) ||
        unzLocateFile(m_zip, part.toUtf8().constData(), kAnyLetterCase) != UNZ_OK)
        return broken(part, QStringLiteral("缺少这一部分"));
    m_part = std::make_unique<ZipPart>(
        m_zip, std::min(m_partSizes.value(part.toLower()), m_limits.unpackedBytes));
    if (!m_part->start())
        return broken(part, QStringLiteral("无法解压"));
    // clear() drops the previous part's state and errors before the reader takes the new device.
    m_xml.clear();
    m_xml.setDevice(m_part.get());
    return true;
}

bool XlsxReader::readPart(const QString &part,
                          const std::function<void(QXmlStreamReader &)> &onElement) {
    if (!openPart(part))
        return false;
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        // A DTD or entity reference is refused in every part, so no declared entity is ever
        // expanded.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return fail(Problem::Kind::WorkbookDoctype, part);
        case QXmlStreamReader::StartElement:
            onElement(m_xml);
            break;
        default:
            break;
        }
    }
    if (m_failed)
        return false;
    return finishPart(part);
}

bool XlsxReader::finishPart(const QString &part) {
    if (m_xml.hasError())
        return xmlFailed(part, m_xml);
    // After a clean XML read, false here is either the size cap or a checksum mismatch found while
    // draining the entry.
    if (!m_part->finish())
        return m_part->overLimit()
                   ? xmlFailed(part, m_xml)
                   : broken(part, QStringLiteral("校验和不对，文件在复制或下载时损坏了"));
    m_part.reset();
    return true;
}

QHash<QString, XlsxReader::Relationship> XlsxReader::readRelationships(const QString &part,
                                                                       bool *ok) {
    QHash<QString, Relationship> relationships;
    // Names the part these relationships belong to. "xl/_rels/workbook.xml.rels" gives "xl/" plus
    // "workbook.xml.rels" with ".rels" chopped, that is "xl/workbook.xml". The root's targets
    // resolve from no part.
    const QString source = part == kRootRelationships
                               ? QString()
                               : part.first(part.indexOf(QStringLiteral("_rels/"))) +
                                     part.sliced(part.lastIndexOf(u'/') + 1).chopped(5);
    *ok = readPart(part, [&](QXmlStreamReader &xml) {
        // External targets, such as links, are not parts of the package and are left out.
        if (xml.name() != u"Relationship" ||
            xml.attributes().value(QLatin1StringView("TargetMode")) == u"External")
            return;
        const QString type = xml.attributes().value(QLatin1StringView("Type")).toString();
        // Only the type's last path segment is kept, so "worksheet" or "officeDocument" match
        // whichever namespace URI the file uses. A repeated Id keeps the last entry.
        relationships.insert(
            xml.attributes().value(QLatin1StringView("Id")).toString(),
            {type.sliced(type.lastIndexOf(u'/') + 1),
             resolvedTarget(source,
                            xml.attributes().value(QLatin1StringView("Target")).toString())});
    });
    // A package without a readable root relationships part is reported as no workbook at all,
    // rather than as a damaged one.
    if (!*ok && m_problem.kind == Problem::Kind::WorkbookBroken && part == kRootRelationships)
        fail(Problem::Kind::NotAWorkbook);
    return relationships;
}

bool XlsxReader::readWorkbook(const QString &workbookPart, const QString &sheet) {
    bool ok = false;
    const QHash<QString, Relationship> relationships =
        readRelationships(relationshipsOf(workbookPart), &ok);
    if (!ok)
        return false;
    QStringList names;
    if (!readPart(workbookPart, [&](QXmlStreamReader &xml) {
            // Once a sheet is chosen the later ones are ignored, so names lists every worksheet
            // only when none matched.
            if (xml.name() != u"sheet" || !m_sheetPart.isEmpty())
                return;
            const QString name = xml.attributes().value(QLatin1StringView("name")).toString();
            const Relationship relationship = relationships.value(relationshipId(xml.attributes()));
            // Chart sheets, and sheets whose id names no worksheet relationship, are neither
            // chosen nor listed.
            if (relationship.type != u"worksheet")
                return;
            names.append(name);
            // With no sheet asked for, the first visible worksheet is taken and hidden ones are
            // passed over. A named sheet is matched ignoring case.
            const bool chosen =
                sheet.isEmpty()
                    ? xml.attributes().value(QLatin1StringView("state")).isEmpty() ||
                          xml.attributes().value(QLatin1StringView("state")) == u"visible"
                    : name.compare(sheet, Qt::CaseInsensitive) == 0;
            if (chosen) {
                m_sheetName = name;
                m_sheetPart = relationship.target;
            }
        }))
        return false;
    if (m_sheetPart.isEmpty())
        return sheet.isEmpty() ? fail(Problem::Kind::NotAWorkbook)
                               : fail(Problem::Kind::SheetNotFound, sheet, names);
    // Styles and shared strings are optional. Without styles every number gets 0 padding digits;
    // without shared strings a cell that refers to one fails the read.
    for (const Relationship &relationship : relationships) {
        if (relationship.type == u"styles" && !readStyles(relationship.target))
            return false;
        if (relationship.type == u"sharedStrings" && !readSharedStrings(relationship.target))
            return false;
    }
    return true;
}

// The number formats of the cells' styles, for the zeros a barcode's format shows.
bool XlsxReader::readStyles(const QString &part) {
    QHash<int, int> formatDigitsById;
    bool inCellFormats = false;
    return readPart(part, [&](QXmlStreamReader &xml) {
        // Custom formats are mapped by id, and a built-in id has no entry, so it gives 0 digits.
        // The lookup below relies on numFmt elements coming before cellXfs in the part.
        if (xml.name() == u"numFmt") {
            formatDigitsById.insert(
                xml.attributes().value(QLatin1StringView("numFmtId")).toInt(),
                formatDigits(xml.attributes().value(QLatin1StringView("formatCode")).toString()));
        } else if (xml.name() == u"cellXfs") {
            inCellFormats = true;
        } else if (xml.name() == u"cellStyleXfs" || xml.name() == u"dxfs") {
            inCellFormats = false;
        } else if (xml.name() == u"xf" && inCellFormats) {
            // A position in m_styleDigits is the style index that a cell's s attribute names.
            m_styleDigits.append(formatDigitsById.value(
                xml.attributes().value(QLatin1StringView("numFmtId")).toInt()));
        }
    });
}

bool XlsxReader::readSharedStrings(const QString &part) {
    return readPart(part, [this](QXmlStreamReader &xml) {
        // Shared strings are kept in file order, which is the index a cell of type s gives.
        if (xml.name() == u"si")
            m_sharedStrings.append(stringItemText(xml));
    });
}

bool XlsxReader::startSheet() {
    // Reset so that restart() numbers lines and counts rows afresh.
    m_lastLine = 0;
    m_rows = 0;
    m_ended = false;
    if (!openPart(m_sheetPart))
        return false;
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return fail(Problem::Kind::WorkbookDoctype, m_sheetPart);
        case QXmlStreamReader::StartElement:
            if (m_xml.name() == u"sheetData")
                return true;
            break;
        default:
            break;
        }
    }
    return m_xml.hasError() ? xmlFailed(m_sheetPart, m_xml)
                            : broken(m_sheetPart, QStringLiteral("没有表格数据"));
}

bool XlsxReader::restart() {
    // A failure is never cleared; once failed, restart() only returns false.
    return !m_failed && startSheet();
}

XlsxReader::Status XlsxReader::next(WorkbookRecord *record) {
    while (!m_failed && !m_ended) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (m_xml.name() != u"row") {
                // Anything in sheetData that is not a row is passed over whole.
                m_xml.skipCurrentElement();
                break;
            }
            // A blank row makes readRow() return End, and the loop goes on to the next row.
            if (const Status status = readRow(record); status != Status::End)
                return status;
            break;
        case QXmlStreamReader::EndElement: // of sheetData: what follows it is no row
            // The rest of the part is read through so finishPart() can check its checksum; from
            // then on every call returns End.
            m_ended = true;
            while (!m_xml.atEnd())
                m_xml.readNext();
            if (!finishPart(m_sheetPart))
                return Status::Error;
            break;
        case QXmlStreamReader::Invalid:
            xmlFailed(m_sheetPart, m_xml);
            return Status::Error;
        default:
            break;
        }
    }
    return m_failed ? Status::Error : Status::End;
}

// Status::End for a row with nothing in it, which the caller passes over.
XlsxReader::Status XlsxReader::readRow(WorkbookRecord *record) {
    bool numbered = false;
    const int line = m_xml.attributes().value(QLatin1StringView("r")).toInt(&numbered);
    // Row numbers must rise strictly, so after row 5 both r="5" and r="3" are refused. A row
    // without r takes the next number, and is refused only when that would pass the largest int.
    if (numbered ? line <= m_lastLine : m_lastLine == std::numeric_limits<int>::max()) {
        broken(m_sheetPart, QStringLiteral("第 %1 行之后的行号不对").arg(m_lastLine));
        return Status::Error;
    }
    m_lastLine = numbered ? line : m_lastLine + 1;
    *record = WorkbookRecord{};
    record->line = m_lastLine;
    int lastColumn = -1;
    // readNextStartElement() returns false at the row's end tag, leaving the reader just past the
    // row.
    while (m_xml.readNextStartElement()) {
        if (m_xml.name() != u"c") {
            m_xml.skipCurrentElement();
        } else if (!readCell(record, &lastColumn)) {
            return Status::Error;
        }
    }
    if (m_xml.hasError()) {
        xmlFailed(m_sheetPart, m_xml);
        return Status::Error;
    }
    // A row holding an uncached formula is never blank, even when all its fields are empty.
    const bool blank = record->formulas.isEmpty() &&
                       std::all_of(record->fields.cbegin(), record->fields.cend(),
                                   [](const QString &field) { return field.trimmed().isEmpty(); });
    if (blank)
        return Status::End;
    // Only nonblank rows count toward the row limit.
    if (++m_rows > m_limits.rows) {
        fail(Problem::Kind::TooManyRows, {}, {QString::number(m_limits.rows)});
        return Status::Error;
    }
    return Status::Record;
}

bool XlsxReader::readCell(WorkbookRecord *record, int *lastColumn) {
    const QXmlStreamAttributes attributes = m_xml.attributes();
    const QString reference = attributes.value(QLatin1StringView("r")).toString();
    // A cell without r takes the column after the last one. A reference with no capital letters
    // gives -1, which always fails the check below.
    const int column =
        reference.isEmpty() ? *lastColumn + 1 : referenceColumn(reference, m_limits.columns);
    // Columns must rise strictly within a row, so a repeated or backward cell marks a damaged
    // sheet.
    if (column <= *lastColumn)
        return broken(
            m_sheetPart,
            QStringLiteral("第 %1 行的单元格“%2”位置不对").arg(record->line).arg(reference));
    *lastColumn = column;
    QString value;
    QString formula;
    bool hasValue = false;
    bool hasFormula = false;
    QString inlineText;
    while (m_xml.readNextStartElement()) {
        if (m_xml.name() == u"v") {
            hasValue = true;
            value = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (m_xml.name() == u"f") {
            hasFormula = true;
            formula = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (m_xml.name() == u"is") {
            hasValue = true;
            // An inline string is read by the same rules as a shared one, with phonetic guides
            // dropped and escapes undone.
            inlineText = stringItemText(m_xml);
        } else {
            m_xml.skipCurrentElement();
        }
    }
    if (m_xml.hasError())
        return xmlFailed(m_sheetPart, m_xml);
    const QString type = attributes.value(QLatin1StringView("t")).toString();
    bool bareNumber = false;
    QString text = type == u"inlineStr"
                       ? inlineText
                       : cellText(type, value, attributes.value(QLatin1StringView("s")).toString(),
                                  &bareNumber);
    if (m_failed)
        return false;
    // A formula with neither <v> nor <is> has no result stored in the file; such a cell is kept
    // even though its text is empty.
    const bool uncachedFormula = hasFormula && !hasValue;
    // Empty cells are skipped, so an empty cell beyond the column limit does not fail the read.
    if (text.isEmpty() && !uncachedFormula)
        return true;
    if (column >= m_limits.columns) {
        fail(Problem::Kind::TooManyColumns, {}, {QString::number(m_limits.columns)});
        // This problem concerns one row, so its line is set after fail() left it at 0.
        m_problem.line = record->line;
        return false;
    }
    // Fields are padded with empty strings up to the column, so fields[i] holds column i.
    while (record->fields.size() <= column)
        record->fields.append(QString());
    record->fields[column] = text;
    if (bareNumber)
        record->bareNumbers.append(column);
    if (uncachedFormula)
        record->formulas.insert(column, formula.isEmpty() ? reference : u'=' + formula);
    return true;
}

QString XlsxReader::cellText(const QString &type, const QString &value, const QString &style,
                             bool *bareNumber) {
    if (type == u"s") {
        bool ok = false;
        const int index = value.toInt(&ok);
        // An index outside the shared strings fails the whole read. readCell() checks m_failed, so
        // the empty text returned here is never stored.
        if (!ok || index < 0 || index >= m_sharedStrings.size()) {
            broken(m_sheetPart, QStringLiteral("没有第 %1 个共享字符串").arg(value));
            return {};
        }
        return m_sharedStrings.at(index);
    }
    if (type == u"b")
        return value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type == u"str")
        return unescapedCellText(value);
    if (!type.isEmpty() && type != u"n") // an error such as #N/A, or a date as written
        return value;
    // A number cell with no value reads as empty text, not as 0.
    if (value.isEmpty())
        return value;
    // A missing s reads as style 0; an index beyond cellXfs gives 0 digits.
    const int digits = m_styleDigits.value(style.toInt());
    *bareNumber = digits <= 1;
    return numberAsShown(value, digits);
}

} // namespace veltaro::batch
