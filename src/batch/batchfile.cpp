#include "batch/batchfile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace veltaro::batch {

namespace {

bool isDigits(const QString &text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Whether the binary file that the older spreadsheets and encrypted workbooks share is one of the
// latter: its directory names the encrypted package, in UTF-16.
bool isEncryptedWorkbook(QIODevice &device) {
    const QByteArray bytes = device.readAll();
    device.seek(0);
    const QString name = QStringLiteral("EncryptedPackage");
    return bytes.contains(
        QByteArray(reinterpret_cast<const char *>(name.utf16()), name.size() * 2));
}

} // namespace

BatchFile::BatchFile(BatchKind kind, const QLocale &locale, const WorkbookLimits &limits)
    : m_kind(kind)
    , m_locale(locale)
    , m_limits(limits) {}

bool BatchFile::fail(const Problem &problem) {
    m_problem = problem;
    return false;
}

bool BatchFile::open(const QString &path) {
    const QFileInfo info(path);
    m_name =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    m_namedWorkbook = info.suffix().compare(u"xlsx", Qt::CaseInsensitive) == 0 ||
                      info.suffix().compare(u"xlsm", Qt::CaseInsensitive) == 0;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(Problem(Problem::Kind::CannotOpen, 0, std::nullopt, path));
    return open(m_file);
}

bool BatchFile::open(QIODevice &device) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!device.isSequential() && hash.addData(&device))
        m_contentHash = hash.result();
    if (!device.isSequential())
        device.seek(0);
    const QByteArray start = device.peek(8);
    if (start.startsWith("PK\x03\x04") || start.startsWith("PK\x05\x06"))
        return openWorkbook(device);
    if (start == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return fail(Problem(isEncryptedWorkbook(device) ? Problem::Kind::WorkbookEncrypted
                                                        : Problem::Kind::OldWorkbook));
    if (m_namedWorkbook)
        return fail(Problem(Problem::Kind::NotAWorkbook));
    if (!m_sheet.isEmpty())
        return fail(Problem(Problem::Kind::SheetOfText));
    m_reader = std::make_unique<CsvReader>(device);
    if (!m_reader->start())
        return fail(m_reader->problem());
    return readHeader();
}

bool BatchFile::openWorkbook(QIODevice &device) {
    m_workbook = std::make_unique<XlsxReader>(device, m_limits);
    if (!m_workbook->open(m_sheet))
        return fail(m_workbook->problem());
    return readHeader() && findThirteenDigitBarcodes();
}

CsvReader::Status BatchFile::nextRecord() {
    if (!m_workbook) {
        const CsvReader::Status status = m_reader->next(&m_record);
        if (status == CsvReader::Status::Error)
            fail(m_reader->problem());
        return status;
    }
    switch (m_workbook->next(&m_workbookRecord)) {
    case XlsxReader::Status::End:
        return CsvReader::Status::End;
    case XlsxReader::Status::Error:
        fail(m_workbook->problem());
        return CsvReader::Status::Error;
    case XlsxReader::Status::Record:
        break;
    }
    m_record.line = m_workbookRecord.line;
    m_record.fields = m_workbookRecord.fields;
    return CsvReader::Status::Record;
}

bool BatchFile::readHeader() {
    switch (nextRecord()) {
    case CsvReader::Status::End:
        return fail(Problem(Problem::Kind::NoHeader));
    case CsvReader::Status::Error:
        return false;
    case CsvReader::Status::Record:
        break;
    }
    const CsvRecord &header = m_record;
    Result<ColumnMap, Problem> columns = ColumnMap::fromHeader(m_kind, header.fields);
    if (!columns) {
        Problem problem = columns.error();
        problem.line = header.line;
        return fail(problem);
    }
    m_columns = *columns;
    return true;
}

// A record whose fields do not line up with the header's: with one too many (an unquoted
// decimal comma, a comma in a name) every value after it would land in the next column.
std::optional<Problem> BatchFile::fieldCountProblem(const CsvRecord &record) const {
    const int count = int(record.fields.size());
    const int expected = m_columns->fieldCount();
    const QStringList context{QString::number(count), QString::number(expected)};
    if (count > expected) {
        // A price with a decimal comma split in two: its column, as written, and the cure.
        QStringList split;
        static const QRegularExpression whole(QRegularExpression::anchoredPattern(u"[0-9]+"));
        static const QRegularExpression cents(QRegularExpression::anchoredPattern(u"[0-9]{1,2}"));
        for (const Column column : {Column::CostPrice, Column::Price, Column::MemberPrice}) {
            const int at = m_columns->position(column);
            if (split.isEmpty() && m_reader->separator() == u',' && at >= 0 && at + 1 < count &&
                whole.match(record.fields.at(at).trimmed()).hasMatch() &&
                cents.match(record.fields.at(at + 1).trimmed()).hasMatch())
                split = {columnTitle(column),
                         record.fields.at(at).trimmed() + u',' + record.fields.at(at + 1).trimmed(),
                         record.fields.at(at).trimmed() + u'.' +
                             record.fields.at(at + 1).trimmed()};
        }
        return Problem(Problem::Kind::TooManyFields, record.line, std::nullopt, {},
                       context + QStringList{QString(m_reader->separator())} + split);
    }
    for (int i = 0; i < kColumnCount; ++i) {
        const Column column = Column(i);
        if (ColumnMap::isRequired(column) && m_columns->position(column) >= count)
            return Problem(Problem::Kind::TooFewFields, record.line, std::nullopt, {}, context);
    }
    return std::nullopt;
}

// A 12-digit number cell among 13-digit barcodes most likely lost its leading zero when the
// spreadsheet took the code for a number; the check digit cannot tell, since a leading zero adds
// nothing to its sum. Whether the column holds 13-digit codes is found before the first row is
// given, reading no further than the first of them.
bool BatchFile::findThirteenDigitBarcodes() {
    const int at = m_columns->position(Column::Barcode);
    while (!m_thirteenDigitBarcodes) {
        const CsvReader::Status status = nextRecord();
        if (status == CsvReader::Status::Error)
            return false;
        if (status == CsvReader::Status::End)
            break;
        const QString barcode = trimmedText(halfWidthDigits(m_record.fields.value(at)));
        m_thirteenDigitBarcodes = barcode.size() == 13 && isDigits(barcode);
    }
    if (!m_workbook->restart())
        return fail(m_workbook->problem());
    return nextRecord() == CsvReader::Status::Record; // the header, read before
}

// What only a workbook's cells can tell: a formula whose value is not in the file, a barcode
// that may have lost its leading zero.
void BatchFile::addWorkbookProblems(CheckedRow *row) const {
    for (auto formula = m_workbookRecord.formulas.cbegin();
         formula != m_workbookRecord.formulas.cend(); ++formula) {
        for (int i = 0; i < kColumnCount; ++i) {
            const Column column = Column(i);
            const bool checked = m_kind == BatchKind::StockIn || ColumnMap::isRequired(column);
            if (!checked || m_columns->position(column) != formula.key())
                continue;
            // The empty text that stands in for its value says nothing of the cell.
            row->problems.removeIf([column](const Problem &p) { return p.column == column; });
            row->problems.append(
                Problem(Problem::Kind::FormulaWithoutValue, row->line, column, formula.value()));
        }
    }
    const int at = m_columns->position(Column::Barcode);
    const QString barcode = trimmedText(halfWidthDigits(m_record.fields.value(at)));
    if (m_thirteenDigitBarcodes && m_workbookRecord.bareNumbers.contains(at) &&
        barcode.size() == 12 && isDigits(barcode))
        row->problems.append(Problem(Problem::Kind::ShortBarcodeNumber, row->line, Column::Barcode,
                                     row->goods.barcode, {}, Problem::Severity::Warning));
}

RowSource::Status BatchFile::next(CheckedRow *row) {
    if (!m_columns)
        return Status::Error;
    switch (nextRecord()) {
    case CsvReader::Status::End:
        return Status::End;
    case CsvReader::Status::Error:
        return Status::Error;
    case CsvReader::Status::Record:
        break;
    }
    const CsvRecord &record = m_record;
    if (m_workbook) {
        // A workbook's cells stand in their columns whatever their number.
        *row = checkRow(m_kind, record.line, m_columns->cellsOf(record.fields), m_locale);
        addWorkbookProblems(row);
        return Status::Row;
    }
    if (std::optional<Problem> problem = fieldCountProblem(record)) {
        // Its cells stand in the wrong columns: none of them is read but the barcode, by which
        // the operator finds the line.
        *row = CheckedRow{};
        row->line = record.line;
        row->goods.barcode = trimmedText(record.fields.value(m_columns->position(Column::Barcode)));
        row->problems = {*problem};
        return Status::Row;
    }
    *row = checkRow(m_kind, record.line, m_columns->cellsOf(record.fields), m_locale);
    return Status::Row;
}

} // namespace veltaro::batch
