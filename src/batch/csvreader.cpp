#include "batch/csvreader.h"

#include <algorithm>
#include <array>

namespace veltaro::batch {

namespace {

constexpr qint64 kChunkBytes = qint64{64} * 1024;
// No field the window takes comes near this; the bound keeps a runaway quote from pulling the
// rest of a large file into memory.
constexpr qsizetype kMaxRecordChars = qsizetype{1024} * 1024;
constexpr QChar kBom = QChar(0xFEFF);

bool isLineEnd(QChar c) {
    return c == u'\n' || c == u'\r';
}

// Counts lines over bytes as the parser counts them over characters: LF, CRLF and CR each end
// one. Both encodings keep CR and LF as single bytes that no multi-byte sequence contains.
class LineCounter {
public:
    int line() const { return m_line; }
    void feed(QByteArrayView bytes) {
        for (const char byte : bytes) {
            if (byte == '\r' || (byte == '\n' && !m_afterCr))
                ++m_line;
            m_afterCr = byte == '\r';
        }
    }

private:
    int m_line = 1;
    bool m_afterCr = false;
};

// What the bytes say about UTF-8: how many three-byte sequences (Chinese, in UTF-8, is written
// with them) are whole and valid, and where the first byte is that UTF-8 cannot read. Clean
// GB18030 text forms a valid three-byte sequence only by chance, and then between many bytes
// that are not UTF-8; a UTF-8 file with a few stray bytes has many and few.
class Utf8Evidence {
public:
    void feed(QByteArrayView bytes, int line) {
        m_pending.append(bytes.data(), bytes.size());
        qsizetype pos = 0;
        while (pos < m_pending.size()) {
            const qsizetype length = sequenceLength(pos);
            if (length == 0)
                break; // cut by the end of what arrived; the rest follows
            if (length < 0) {
                if (m_invalid++ == 0)
                    m_firstInvalidLine = line;
                ++pos;
                continue;
            }
            if (length == 3)
                ++m_threeByte;
            pos += length;
        }
        m_pending.remove(0, pos);
    }
    // At the end of the file: a sequence left unfinished is invalid too.
    void finish(int line) {
        if (!m_pending.isEmpty() && m_invalid++ == 0)
            m_firstInvalidLine = line;
        m_pending.clear();
    }

    // Chinese written in UTF-8, but for a few bytes.
    bool isBrokenUtf8() const { return m_invalid > 0 && m_threeByte > m_invalid; }
    int firstInvalidLine() const { return m_firstInvalidLine; }

private:
    static bool isContinuation(char byte) { return (uchar(byte) & 0xC0) == 0x80; }

    // The length of the valid sequence at `pos`, -1 when there is none, 0 when it may be cut.
    qsizetype sequenceLength(qsizetype pos) const {
        const uchar lead = uchar(m_pending.at(pos));
        if (lead < 0x80)
            return 1;
        qsizetype length = 0;
        uchar low = 0x80;
        uchar high = 0xBF; // the second byte's range, narrower after some leads
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return -1;
        }
        for (qsizetype i = 1; i < length; ++i) {
            if (pos + i >= m_pending.size())
                return 0;
            const uchar byte = uchar(m_pending.at(pos + i));
            if (i == 1 ? byte < low || byte > high : !isContinuation(char(byte)))
                return -1;
        }
        return length;
    }

    QByteArray m_pending;
    qsizetype m_threeByte = 0;
    qsizetype m_invalid = 0;
    int m_firstInvalidLine = 0;
};

// Whether the bytes, following those fed before, are valid text for the decoder.
bool decodes(QStringDecoder &decoder, QByteArrayView bytes) {
    // Decoding is lazy: it happens when the result becomes a string.
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// The first line (of the decoded start of the file) that holds more than blanks.
QStringView headerLine(QStringView head) {
    if (head.startsWith(kBom))
        head = head.sliced(1);
    while (!head.isEmpty()) {
        qsizetype end = 0;
        while (end < head.size() && !isLineEnd(head.at(end)))
            ++end;
        const QStringView line = head.first(end);
        if (!line.trimmed().isEmpty())
            return line;
        head = head.sliced(end < head.size() ? end + 1 : end);
    }
    return {};
}

// The separator that occurs most often outside quotes; a comma when none does.
QChar separatorOf(QStringView header) {
    const std::array<QChar, 3> candidates{u',', u';', u'\t'};
    std::array<int, 3> counts{};
    bool quoted = false;
    for (const QChar c : header) {
        if (c == u'"')
            quoted = !quoted;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (!quoted && c == candidates[i])
                ++counts[i];
        }
    }
    size_t best = 0;
    for (size_t i = 1; i < candidates.size(); ++i) {
        if (counts[i] > counts[best])
            best = i;
    }
    return candidates[best];
}

} // namespace

CsvReader::CsvReader(QIODevice &device)
    : m_device(device) {}

bool CsvReader::fail(int line, Problem::Kind kind, QStringList context) {
    m_problem = Problem(kind, line, std::nullopt, {}, std::move(context));
    m_failed = true;
    return false;
}

bool CsvReader::detectEncoding(QByteArray *headBytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QStringDecoder gb18030("GB18030");
    int utf8BadLine = 0;
    int gb18030BadLine = 0;
    LineCounter lines;
    Utf8Evidence evidence;
    bool bom = false;
    const auto check = [&](QByteArrayView bytes, int line) {
        if (utf8BadLine == 0 && !decodes(utf8, bytes))
            utf8BadLine = line;
        if (gb18030BadLine == 0 && !bom && !decodes(gb18030, bytes))
            gb18030BadLine = line;
    };
    while (!m_device.atEnd()) {
        const QByteArray chunk = m_device.readLine(kChunkBytes);
        if (chunk.isEmpty())
            break;
        if (headBytes->isEmpty())
            bom = chunk.startsWith("\xEF\xBB\xBF");
        if (headBytes->size() < kChunkBytes)
            headBytes->append(chunk.first(std::min(chunk.size(), kChunkBytes - headBytes->size())));
        check(chunk, lines.line());
        evidence.feed(chunk, lines.line());
        lines.feed(chunk);
        if (utf8BadLine != 0 && (bom || gb18030BadLine != 0))
            break;
    }
    evidence.finish(lines.line());
    // A sequence cut off by the end of the file shows only once something follows it.
    check("\n", lines.line());

    if (!bom && !gb18030.isValid())
        gb18030BadLine = 1;
    if (utf8BadLine == 0) {
        m_encoding = TextEncoding::Utf8;
        return true;
    }
    if (bom)
        return fail(utf8BadLine, Problem::Kind::BomButNotUtf8);
    // Read as GB18030, its Chinese would go out garbled.
    if (evidence.isBrokenUtf8())
        return fail(evidence.firstInvalidLine(), Problem::Kind::BrokenUtf8);
    if (gb18030BadLine == 0) {
        m_encoding = TextEncoding::Gb18030;
        return true;
    }
    // The first line from which neither encoding can read the file.
    return fail(std::max(utf8BadLine, gb18030BadLine), Problem::Kind::UnknownEncoding);
}

bool CsvReader::start() {
    m_started = true;
    if (!m_device.isOpen() || !m_device.isReadable() || m_device.isSequential())
        return fail(0, Problem::Kind::Unreadable);
    if (!m_device.seek(0))
        return fail(0, Problem::Kind::Unreadable);
    QByteArray head;
    if (!detectEncoding(&head))
        return false;
    m_decoder = m_encoding == TextEncoding::Utf8 ? QStringDecoder(QStringDecoder::Utf8)
                                                 : QStringDecoder("GB18030");
    // A separate decoder, so that the head's cut-off end leaves no state behind.
    QStringDecoder headDecoder = m_encoding == TextEncoding::Utf8
                                     ? QStringDecoder(QStringDecoder::Utf8)
                                     : QStringDecoder("GB18030");
    const QString headText = headDecoder(head);
    m_separator = separatorOf(headerLine(headText));
    if (!m_device.seek(0))
        return fail(0, Problem::Kind::Unreadable);
    return true;
}

bool CsvReader::fillText() {
    if (m_deviceDone)
        return false;
    m_text.remove(0, m_position);
    m_position = 0;
    const QByteArray chunk = m_device.read(kChunkBytes);
    if (chunk.isEmpty()) {
        m_deviceDone = true;
        return false;
    }
    m_text += m_decoder(chunk);
    if (m_decoder.hasError()) {
        // The file changed since its encoding was checked.
        fail(m_line, Problem::Kind::EncodingChanged);
        m_deviceDone = true;
        return false;
    }
    if (m_atStart) {
        m_atStart = false;
        if (m_text.startsWith(kBom))
            m_position = 1;
    }
    return true;
}

void CsvReader::endField() {
    m_fields.append(m_field);
    m_field.clear();
    m_state = State::FieldStart;
}

bool CsvReader::parseRecord() {
    int quoteLine = m_line;
    while (true) {
        if (m_position >= m_text.size() && !fillText()) {
            if (m_failed)
                return false;
            if (m_state == State::Quoted)
                return fail(quoteLine, Problem::Kind::UnclosedQuote);
            endField();
            return true;
        }
        const QChar c = m_text.at(m_position++);
        const int line = m_line;
        if (c == u'\r' || (c == u'\n' && !m_afterCr))
            ++m_line;
        m_afterCr = c == u'\r';
        if (++m_recordSize > kMaxRecordChars)
            return fail(m_recordLine, Problem::Kind::RecordTooLong,
                        {QString::number(kMaxRecordChars)});

        // Outside quotes a separator ends the field and a line end the record.
        if (m_state != State::Quoted) {
            if (c == m_separator) {
                endField();
                continue;
            }
            if (isLineEnd(c)) {
                endField();
                return true;
            }
        }
        switch (m_state) {
        case State::FieldStart:
            if (c == u'"') {
                m_state = State::Quoted;
                quoteLine = line;
            } else {
                m_field.append(c);
                m_state = State::Unquoted;
            }
            break;
        case State::Unquoted:
            if (c == u'"')
                return fail(line, Problem::Kind::QuoteInField);
            m_field.append(c);
            break;
        case State::Quoted:
            if (c == u'"')
                m_state = State::QuoteInQuoted;
            else
                m_field.append(c);
            break;
        case State::QuoteInQuoted:
            if (c != u'"')
                return fail(line, Problem::Kind::TextAfterQuote);
            m_field.append(c);
            m_state = State::Quoted;
            break;
        }
    }
}

CsvReader::Status CsvReader::next(CsvRecord *record) {
    if (!m_started && !start())
        return Status::Error;
    while (!m_failed) {
        if (m_position >= m_text.size() && !fillText())
            return m_failed ? Status::Error : Status::End;
        m_fields.clear();
        m_field.clear();
        m_state = State::FieldStart;
        m_recordSize = 0;
        m_recordLine = m_line;
        if (!parseRecord())
            return Status::Error;
        const bool blank =
            std::all_of(m_fields.cbegin(), m_fields.cend(),
                        [](const QString &field) { return field.trimmed().isEmpty(); });
        if (blank)
            continue;
        record->line = m_recordLine;
        record->fields = m_fields;
        return Status::Record;
    }
    return Status::Error;
}

} // namespace veltaro::batch
