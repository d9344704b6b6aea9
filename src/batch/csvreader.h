#pragma once

#include "batch/problem.h"

#include <QByteArray>
#include <QChar>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace veltaro::batch {

enum class TextEncoding { Utf8, Gb18030 };

struct CsvRecord {
    int line = 0; // where the record starts, from 1
    QStringList fields;
};

// Reads a CSV file record by record without holding more than one record: RFC 4180 quoting, line
// ends LF, CRLF or CR, the separator (comma, semicolon or tab) found from the header line, records
// of blank fields skipped. The text is UTF-8, with or without BOM, or else GB18030; which one is
// decided by reading the whole device once, so the device must be seekable.
class CsvReader {
public:
    enum class Status { Record, End, Error };

    explicit CsvReader(QIODevice &device);

    // Decides the encoding and the separator. False, with problem(), when the text is neither.
    bool start();
    Status next(CsvRecord *record);

    // What stopped the reader.
    const Problem &problem() const { return m_problem; }

    TextEncoding encoding() const { return m_encoding; }
    QChar separator() const { return m_separator; }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    bool detectEncoding(QByteArray *headerBytes);
    bool fail(int line, Problem::Kind kind, QStringList context = {});
    bool fillText();
    // Consumes characters up to the end of one record; false on a syntax error.
    bool parseRecord();
    void endField();
    void lineEnded();

    QIODevice &m_device;
    TextEncoding m_encoding = TextEncoding::Utf8;
    QChar m_separator = u',';
    QStringDecoder m_decoder;
    bool m_started = false;
    bool m_deviceDone = false;
    bool m_atStart = true;

    QString m_text; // decoded, not yet parsed
    qsizetype m_position = 0;
    int m_line = 1;         // of the character at m_position
    bool m_afterCr = false; // a CR ended the last line; an LF right after it belongs to it

    State m_state = State::FieldStart;
    QString m_field;
    QStringList m_fields;
    qsizetype m_recordSize = 0;
    int m_recordLine = 1;

    bool m_failed = false;
    Problem m_problem;
};

} // namespace veltaro::batch
