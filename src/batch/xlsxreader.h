#pragma once

#include "batch/problem.h"

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <memory>

namespace veltaro::batch {

class ZipPart;

// What a workbook may hold before it is taken for an attack or a mistake rather than a delivery:
// the bytes and zip entries unpacked (a zip bomb) and the rows and columns of its sheet.
struct WorkbookLimits {
    qint64 unpackedBytes = qint64(256) * 1024 * 1024;
    int entries = 1000;
    int rows = 1'000'000; // rows with something in them
    int columns = 256;
};

// One row of a worksheet with something in it.
struct WorkbookRecord {
    int line = 0;       // the sheet's row number, as the spreadsheet shows it
    QStringList fields; // each cell as the operator sees it, a gap as an empty field
    // Number cells that a spreadsheet shows without leading zeros, by position.
    QList<int> bareNumbers;
    // Formulas whose value the file does not hold, by position; their fields are empty.
    QHash<int, QString> formulas;
};

// Reads the rows of one worksheet of an .xlsx workbook, one at a time, as a spreadsheet shows
// them: shared and inline strings (rich text as its plain text), numbers as shown, booleans,
// formulas by their saved value. minizip unpacks, QXmlStreamReader reads; XML with a DOCTYPE is
// refused, so no entity is ever expanded.
class XlsxReader {
public:
    enum class Status { Record, End, Error };

    explicit XlsxReader(QIODevice &device, const WorkbookLimits &limits = {});
    ~XlsxReader();
    Q_DISABLE_COPY_MOVE(XlsxReader)

    // Opens the sheet named `sheet` (letter case aside), or the first visible worksheet. False,
    // with problem(), for anything but a readable workbook within the limits.
    bool open(const QString &sheet = {});
    Status next(WorkbookRecord *record);
    // Reads the sheet again from its first row.
    bool restart();

    const Problem &problem() const { return m_problem; }
    QString sheetName() const { return m_sheetName; }

private:
    struct Relationship {
        QString type; // its last word: worksheet, sharedStrings, styles, officeDocument, ...
        QString target;
    };

    bool fail(Problem::Kind kind, const QString &value = {}, const QStringList &context = {});
    bool broken(const QString &part, const QString &what);
    // Reads a part from end to end, handing each element's start to `onElement`.
    bool readPart(const QString &part, const std::function<void(QXmlStreamReader &)> &onElement);
    bool openPart(const QString &part);
    // The part read to its end and its checksum checked.
    bool finishPart(const QString &part);
    bool xmlFailed(const QString &part, const QXmlStreamReader &xml);
    QHash<QString, Relationship> readRelationships(const QString &part, bool *ok);
    bool readWorkbook(const QString &workbookPart, const QString &sheet);
    bool readStyles(const QString &part);
    bool readSharedStrings(const QString &part);
    bool startSheet();
    Status readRow(WorkbookRecord *record);
    bool readCell(WorkbookRecord *record, int *lastColumn);
    QString cellText(const QString &type, const QString &value, const QString &style,
                     bool *bareNumber);

    QIODevice &m_device;
    WorkbookLimits m_limits;
    void *m_zip = nullptr;              // minizip's unzFile
    QHash<QString, qint64> m_partSizes; // by name in lower case
    std::unique_ptr<ZipPart> m_part;    // the part being read
    QXmlStreamReader m_xml;

    QString m_sheetName;
    QString m_sheetPart;
    QStringList m_sharedStrings;
    QList<int> m_styleDigits; // by style index, the digits its number format shows at least
    int m_lastLine = 0;
    int m_rows = 0;
    bool m_ended = false;
    bool m_failed = false;
    Problem m_problem;
};

} // namespace veltaro::batch
