#include "batch/batchfile.h"

namespace veltaro::batch {

BatchFile::BatchFile(BatchKind kind, const QLocale &locale)
    : m_kind(kind)
    , m_locale(locale) {}

bool BatchFile::fail(int line, const QString &message) {
    m_errorLine = line;
    m_errorMessage = message;
    return false;
}

QString BatchFile::errorText() const {
    return m_errorLine > 0 ? QStringLiteral("第 %1 行：%2").arg(m_errorLine).arg(m_errorMessage)
                           : m_errorMessage;
}

bool BatchFile::open(const QString &path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(0, QStringLiteral("无法打开文件 %1：%2").arg(path, m_file.errorString()));
    return open(m_file);
}

bool BatchFile::open(QIODevice &device) {
    m_reader = std::make_unique<CsvReader>(device);
    if (!m_reader->start())
        return fail(m_reader->errorLine(), m_reader->errorMessage());
    return readHeader();
}

bool BatchFile::readHeader() {
    CsvRecord header;
    switch (m_reader->next(&header)) {
    case CsvReader::Status::End:
        return fail(0, QStringLiteral("文件是空的，没有标题行"));
    case CsvReader::Status::Error:
        return fail(m_reader->errorLine(), m_reader->errorMessage());
    case CsvReader::Status::Record:
        break;
    }
    QString problem;
    m_columns = ColumnMap::fromHeader(m_kind, header.fields, &problem);
    if (!m_columns)
        return fail(header.line, problem);
    return true;
}

BatchFile::Status BatchFile::next(CheckedRow *row) {
    if (!m_columns)
        return Status::Error;
    CsvRecord record;
    switch (m_reader->next(&record)) {
    case CsvReader::Status::End:
        return Status::End;
    case CsvReader::Status::Error:
        fail(m_reader->errorLine(), m_reader->errorMessage());
        return Status::Error;
    case CsvReader::Status::Record:
        break;
    }
    *row = checkRow(m_kind, *m_columns, record.line, record.fields, m_locale);
    return Status::Row;
}

} // namespace veltaro::batch
