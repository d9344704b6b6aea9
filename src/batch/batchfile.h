#pragma once

#include "batch/columns.h"
#include "batch/csvreader.h"
#include "batch/rowcheck.h"

#include <QFile>
#include <QLocale>
#include <memory>
#include <optional>

namespace veltaro::batch {

// A stock-in or stock-take file read row by row: the header first, then every record checked.
class BatchFile {
public:
    enum class Status { Row, End, Error };

    BatchFile(BatchKind kind, const QLocale &locale = QLocale());

    // Opens the file (or reads from `device`) and its header. False, with the error, when the
    // file cannot be read, its encoding is neither UTF-8 nor GB18030 or its header is unusable.
    bool open(const QString &path);
    bool open(QIODevice &device);

    Status next(CheckedRow *row);

    TextEncoding encoding() const { return m_reader->encoding(); }
    QChar separator() const { return m_reader->separator(); }
    const ColumnMap &columns() const { return *m_columns; }

    int errorLine() const { return m_errorLine; }
    QString errorMessage() const { return m_errorMessage; }
    // "第 3 行：…", or the message alone when it concerns no line.
    QString errorText() const;

private:
    bool readHeader();
    bool fail(int line, const QString &message);

    BatchKind m_kind;
    QLocale m_locale;
    QFile m_file;
    std::unique_ptr<CsvReader> m_reader;
    std::optional<ColumnMap> m_columns;
    int m_errorLine = 0;
    QString m_errorMessage;
};

} // namespace veltaro::batch
