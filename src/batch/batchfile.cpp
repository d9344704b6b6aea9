#include "batch/batchfile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

namespace veltaro::batch {

BatchFile::BatchFile(BatchKind kind, const QLocale &locale)
    : m_kind(kind)
    , m_locale(locale) {}

bool BatchFile::fail(const Problem &problem) {
    m_problem = problem;
    return false;
}

bool BatchFile::open(const QString &path) {
    const QFileInfo info(path);
    m_name =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(Problem(Problem::Kind::CannotOpen, 0, std::nullopt, path));
    return open(m_file);
}

bool BatchFile::open(QIODevice &device) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!device.isSequential() && hash.addData(&device))
        m_contentHash = hash.result();
    m_reader = std::make_unique<CsvReader>(device);
    if (!m_reader->start())
        return fail(m_reader->problem());
    return readHeader();
}

bool BatchFile::readHeader() {
    CsvRecord header;
    switch (m_reader->next(&header)) {
    case CsvReader::Status::End:
        return fail(Problem(Problem::Kind::NoHeader));
    case CsvReader::Status::Error:
        return fail(m_reader->problem());
    case CsvReader::Status::Record:
        break;
    }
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

RowSource::Status BatchFile::next(CheckedRow *row) {
    if (!m_columns)
        return Status::Error;
    CsvRecord &record = m_record;
    switch (m_reader->next(&record)) {
    case CsvReader::Status::End:
        return Status::End;
    case CsvReader::Status::Error:
        fail(m_reader->problem());
        return Status::Error;
    case CsvReader::Status::Record:
        break;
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
