#pragma once

#include "batch/columns.h"
#include "batch/csvreader.h"
#include "batch/rowsource.h"
#include "batch/xlsxreader.h"

#include <QFile>
#include <QLocale>
#include <memory>
#include <optional>

namespace veltaro::batch {

// A stock-in or stock-take file read row by row: the header first, then every record checked.
// The file is a CSV text or an .xlsx workbook, told apart by its first bytes (and a name ending
// in .xlsx, so that a text under that name is refused rather than read as CSV).
class BatchFile : public RowSource {
public:
    explicit BatchFile(BatchKind kind, const QLocale &locale = QLocale(),
                       const WorkbookLimits &limits = {});

    // The worksheet of a workbook to read (letter case aside); empty: the first visible one.
    void setSheet(const QString &sheet) { m_sheet = sheet; }

    // Opens the file (or reads from `device`) and its header. False, with problem(), when the
    // file cannot be read, its encoding is neither UTF-8 nor GB18030 or its header is unusable,
    // or it is a workbook that cannot be read.
    bool open(const QString &path);
    bool open(QIODevice &device);

    Status next(CheckedRow *row) override;
    const Problem &problem() const override { return m_problem; }
    QString name() const override { return m_name; }
    QByteArray contentHash() const override { return m_contentHash; }

    // The worksheet read; empty for a CSV file, whose encoding and separator are known instead.
    QString sheetName() const { return m_workbook ? m_workbook->sheetName() : QString(); }
    TextEncoding encoding() const { return m_reader->encoding(); }
    QChar separator() const { return m_reader->separator(); }
    const ColumnMap &columns() const { return *m_columns; }
    // The fields of the record next() read last, as written, for a reader that keeps the text
    // the operator wrote rather than what the checks read from it.
    const QStringList &fields() const { return m_record.fields; }

private:
    bool openWorkbook(QIODevice &device);
    bool readHeader();
    // The next record of either kind of file.
    CsvReader::Status nextRecord();
    bool fail(const Problem &problem);
    std::optional<Problem> fieldCountProblem(const CsvRecord &record) const;
    bool findThirteenDigitBarcodes();
    void addWorkbookProblems(CheckedRow *row) const;

    BatchKind m_kind;
    QLocale m_locale;
    WorkbookLimits m_limits;
    QString m_sheet;
    QFile m_file;
    QString m_name;
    bool m_namedWorkbook = false;
    QByteArray m_contentHash;
    std::unique_ptr<CsvReader> m_reader;
    std::unique_ptr<XlsxReader> m_workbook;
    WorkbookRecord m_workbookRecord;
    bool m_thirteenDigitBarcodes = false;
    std::optional<ColumnMap> m_columns;
    CsvRecord m_record;
    Problem m_problem;
};

} // namespace veltaro::batch
