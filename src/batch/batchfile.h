#pragma once

#include "batch/columns.h"
#include "batch/csvreader.h"
#include "batch/rowsource.h"

#include <QFile>
#include <QLocale>
#include <memory>
#include <optional>

namespace veltaro::batch {

// A stock-in or stock-take file read row by row: the header first, then every record checked.
class BatchFile : public RowSource {
public:
    explicit BatchFile(BatchKind kind, const QLocale &locale = QLocale());

    // Opens the file (or reads from `device`) and its header. False, with problem(), when the
    // file cannot be read, its encoding is neither UTF-8 nor GB18030 or its header is unusable.
    bool open(const QString &path);
    bool open(QIODevice &device);

    Status next(CheckedRow *row) override;
    const Problem &problem() const override { return m_problem; }
    QString name() const override { return m_name; }
    QByteArray contentHash() const override { return m_contentHash; }

    TextEncoding encoding() const { return m_reader->encoding(); }
    QChar separator() const { return m_reader->separator(); }
    const ColumnMap &columns() const { return *m_columns; }
    // The fields of the record next() read last, as written, for a reader that keeps the text
    // the operator wrote rather than what the checks read from it.
    const QStringList &fields() const { return m_record.fields; }

private:
    bool readHeader();
    bool fail(const Problem &problem);
    std::optional<Problem> fieldCountProblem(const CsvRecord &record) const;

    BatchKind m_kind;
    QLocale m_locale;
    QFile m_file;
    QString m_name;
    QByteArray m_contentHash;
    std::unique_ptr<CsvReader> m_reader;
    std::optional<ColumnMap> m_columns;
    CsvRecord m_record;
    Problem m_problem;
};

} // namespace veltaro::batch
