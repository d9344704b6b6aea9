/*
 * Parses an HTTP/1.x response as it arrives. feed() calls step() over and over, and step() looks
 * at m_phase: it either calls readLine(), which gathers a line in m_line until its newline, or
 * readBody(), which copies body bytes into m_body. Each complete line goes to lineRead(), which
 * moves the phase from the status line through the headers to a body phase chosen in
 * headersEnded(). Chunked bodies also pass through size, data, chunk-end and trailer lines. Done
 * and Failed are final: feed() stops taking bytes, and endOfInput() only completes a body framed
 * by the close.
 */
#include "net/httpresponseparser.h"

#include <algorithm>

namespace veltaro {

namespace {

// A longer line (status, header, chunk size) is taken as a broken or hostile peer.
constexpr qsizetype kMaxLineLength = qsizetype{64} * 1024;
// Keeps chunk sizes and lengths far from overflow.
constexpr qsizetype kMaxHexDigits = 15;
// Eighteen nines is below the qint64 maximum of about 9.2e18, and nineteen digits could pass it;
// likewise 15 hex digits stay below 16^15.
constexpr qsizetype kMaxDecimalDigits = 18;
// The most room set aside for a body before its bytes arrive.
constexpr qint64 kMaxReservedBody = qint64{64} * 1024 * 1024;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b) {
    // Compares ASCII letters without case over both full lengths, so names of different lengths
    // never match.
    return qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

// The decimal value of text made only of digits, or -1.
qint64 decimalValue(QByteArrayView text) {
    // Empty text and texts over 18 characters both give -1, so "" is never read as 0.
    if (text.isEmpty() || text.size() > kMaxDecimalDigits)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

qsizetype HttpResponseParser::feed(QByteArrayView bytes) {
    qsizetype used = 0;
    // Each step uses at least one byte, because a body phase is entered only with bytes still
    // owed, so the loop ends. Bytes after Done or Failed are left for the caller, as the return
    // value shows.
    while (used < bytes.size() && m_phase != Phase::Done && m_phase != Phase::Failed)
        used += step(bytes.sliced(used));
    return used;
}

void HttpResponseParser::endOfInput() {
    // Other phases stay as they are, so a close in the headers or inside a length or chunked body
    // leaves the response Incomplete.
    if (m_phase == Phase::BodyUntilClose)
        m_phase = Phase::Done;
}

HttpResponseParser::State HttpResponseParser::state() const {
    switch (m_phase) {
    case Phase::Done:
        return State::Complete;
    case Phase::Failed:
        return State::Error;
    default:
        return State::Incomplete;
    }
}

bool HttpResponseParser::hasHeader(QByteArrayView name) const {
    // Searches in arrival order, so with repeated names the first one decides.
    for (const auto &[key, value] : m_headers) {
        if (equalsIgnoringCase(key, name))
            return true;
    }
    return false;
}

QByteArray HttpResponseParser::header(QByteArrayView name) const {
    for (const auto &[key, value] : m_headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

qsizetype HttpResponseParser::step(QByteArrayView bytes) {
    switch (m_phase) {
    case Phase::LengthBody:
    case Phase::ChunkData:
    case Phase::BodyUntilClose:
        return readBody(bytes);
    default:
        return readLine(bytes);
    }
}

qsizetype HttpResponseParser::readLine(QByteArrayView bytes) {
    // A piece with no newline is stored in m_line whole, and a later feed finishes the line.
    const qsizetype end = bytes.indexOf('\n');
    const qsizetype taken = end < 0 ? bytes.size() : end + 1;
    // The limit counts the stored part plus the new piece with its line end; e.g. 65,000 stored
    // bytes plus a 600-byte piece makes 65,600, over 65,536, and the response fails.
    if (m_line.size() + taken > kMaxLineLength) {
        m_phase = Phase::Failed;
        return taken;
    }
    m_line.append(bytes.first(taken));
    if (end < 0)
        return taken;
    QByteArrayView line(m_line);
    // Drops the "\n" and then an optional "\r", so both CRLF and bare LF lines are accepted.
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    lineRead(line);
    m_line.clear();
    return taken;
}

qsizetype HttpResponseParser::readBody(QByteArrayView bytes) {
    if (m_phase == Phase::BodyUntilClose) {
        m_body.append(bytes);
        return bytes.size();
    }
    // Takes no more than the body or chunk still owes; later bytes, such as the line end after a
    // chunk, are left for the next step.
    const qsizetype taken = qMin<qint64>(m_remaining, bytes.size());
    m_body.append(bytes.first(taken));
    m_remaining -= taken;
    if (m_remaining == 0)
        m_phase = m_phase == Phase::LengthBody ? Phase::Done : Phase::ChunkEnd;
    return taken;
}

void HttpResponseParser::lineRead(QByteArrayView line) {
    switch (m_phase) {
    case Phase::StatusLine:
        statusLineRead(line);
        break;
    case Phase::HeaderLines:
        headerLineRead(line);
        break;
    case Phase::ChunkSize:
        chunkSizeRead(line);
        break;
    case Phase::ChunkEnd:
        // Anything but an empty line after chunk data is a framing error.
        m_phase = line.isEmpty() ? Phase::ChunkSize : Phase::Failed;
        break;
    case Phase::Trailers:
        // Trailer lines are read and dropped until the empty line.
        if (line.isEmpty())
            m_phase = Phase::Done;
        break;
    // Body and final phases never get here: step() sends the body phases to readBody, and feed()
    // stops at Done or Failed.
    default:
        break;
    }
}

void HttpResponseParser::statusLineRead(QByteArrayView line) {
    // HTTP/d.d SP ddd [SP reason]
    const bool valid = line.size() >= 12 && line.startsWith("HTTP/") && isDigit(line[5]) &&
                       line[6] == '.' && isDigit(line[7]) && line[8] == ' ' && isDigit(line[9]) &&
                       isDigit(line[10]) && isDigit(line[11]) &&
                       (line.size() == 12 || line[12] == ' ');
    // A status starting with 0 is refused, so the status is 100 to 999. For example "HTTP/1.1 200
    // OK" gives 200, while "HTTP/1.1 20 OK" fails the shape check.
    if (!valid || line[9] == '0') {
        m_phase = Phase::Failed;
        return;
    }
    m_status = int(decimalValue(line.sliced(9, 3)));
    m_phase = Phase::HeaderLines;
}

void HttpResponseParser::headerLineRead(QByteArrayView line) {
    if (line.isEmpty()) {
        headersEnded();
        return;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded continuation of the previous value.
        if (!m_headers.isEmpty()) {
            QByteArray &value = m_headers.last().second;
            // The continuation is joined with one space, e.g. "a" and then "  b" gives "a b"; a
            // fold before any header is dropped.
            value = QByteArray(value + ' ' + line.trimmed()).trimmed();
        }
        return;
    }
    const qsizetype colon = line.indexOf(':');
    // A line with no colon, or one starting with ":", gives an empty name.
    const QByteArrayView name = colon < 0 ? QByteArrayView() : line.first(colon).trimmed();
    // A line that names no header carries nothing we could use.
    if (name.isEmpty())
        return;
    // Headers keep their arrival order and duplicates; the value is everything after the first
    // colon, trimmed.
    m_headers.append({name.toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
}

void HttpResponseParser::headersEnded() {
    // An interim 1xx response: its headers are thrown away and a new status line is awaited, with
    // statusCode() back at 0 meanwhile.
    if (m_status < 200) {
        m_status = 0;
        m_headers.clear();
        m_phase = Phase::StatusLine;
        return;
    }
    // These statuses carry no body, whatever their headers say.
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
        m_phase = Phase::Done;
        return;
    }
    // When both are sent, Transfer-Encoding decides over Content-Length.
    if (hasHeader("transfer-encoding")) {
        // The last coding applied decides; codings other than chunked are passed on as they are.
        QByteArray codings;
        // Each later Transfer-Encoding line overwrites the earlier one, so the last line counts.
        for (const auto &[key, value] : std::as_const(m_headers)) {
            if (equalsIgnoringCase(key, "transfer-encoding"))
                codings = value;
        }
        const QByteArrayView last =
            QByteArrayView(codings).sliced(codings.lastIndexOf(',') + 1).trimmed();
        const bool chunked = equalsIgnoringCase(last, "chunked");
        // A last coding other than chunked leaves the body to run until the connection closes.
        m_framing = chunked ? Framing::Chunked : Framing::UntilClose;
        m_phase = chunked ? Phase::ChunkSize : Phase::BodyUntilClose;
        return;
    }
    if (hasHeader("content-length")) {
        setContentLength();
        return;
    }
    // With neither a coding nor a length, the close ends the body.
    m_framing = Framing::UntilClose;
    m_phase = Phase::BodyUntilClose;
}

void HttpResponseParser::setContentLength() {
    // Every Content-Length value, repeated or listed, must name the same length.
    qint64 length = -1;
    for (const auto &[key, value] : std::as_const(m_headers)) {
        if (!equalsIgnoringCase(key, "content-length"))
            continue;
        for (const QByteArray &item : value.split(',')) {
            // E.g. "42, 42" gives 42, while "42, 43" or an item such as "4x" makes the response
            // fail.
            const qint64 itemLength = decimalValue(item.trimmed());
            if (itemLength < 0 || (length >= 0 && itemLength != length)) {
                m_phase = Phase::Failed;
                return;
            }
            length = itemLength;
        }
    }
    if (length < 0) {
        m_phase = Phase::Failed;
        return;
    }
    m_framing = Framing::Length;
    m_remaining = length;
    // A zero length completes at once, so readBody is never entered with nothing owed.
    m_phase = length == 0 ? Phase::Done : Phase::LengthBody;
    // One allocation for the announced body rather than a chain of growing copies that the
    // allocator may keep after they are freed. Capped: the length is only the peer's word.
    m_body.reserve(qsizetype(std::min(length, kMaxReservedBody)));
}

void HttpResponseParser::chunkSizeRead(QByteArrayView line) {
    const qsizetype extension = line.indexOf(';');
    // Chunk extensions after ";" are ignored; e.g. "1A;name=x" announces 26 bytes.
    const QByteArrayView digits = (extension < 0 ? line : line.first(extension)).trimmed();
    if (digits.isEmpty() || digits.size() > kMaxHexDigits) {
        m_phase = Phase::Failed;
        return;
    }
    qint64 size = 0;
    for (const char c : digits) {
        const int value = hexValue(c);
        if (value < 0) {
            m_phase = Phase::Failed;
            return;
        }
        size = size * 16 + value;
    }
    m_remaining = size;
    // The zero-size chunk ends the data; trailer lines follow until an empty line.
    m_phase = size == 0 ? Phase::Trailers : Phase::ChunkData;
}

} // namespace veltaro
