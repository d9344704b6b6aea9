#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <utility>

namespace veltaro {

// Reads one HTTP/1.x response from bytes as they arrive, in pieces of any size. Pure: no I/O.
// Interim 1xx responses are skipped; the body is framed by Content-Length, by the chunked coding
// (decoded here) or by the end of the connection. The body received so far is always available.
class HttpResponseParser {
public:
    enum class State { Incomplete, Complete, Error };
    enum class Framing { Unknown, None, Length, Chunked, UntilClose };

    // Consumes bytes of the response and returns how many it used: all of them, unless the
    // response completes or turns out malformed before their end.
    qsizetype feed(QByteArrayView bytes);
    // The peer has closed the connection: a body framed by the close is complete.
    void endOfInput();

    State state() const;
    bool headersComplete() const { return m_framing != Framing::Unknown; }
    Framing framing() const { return m_framing; }
    // 0 until the status line of the final response has been read.
    int statusCode() const { return m_status; }
    bool hasHeader(QByteArrayView name) const;
    // The trimmed value of the first header of that name (letter case ignored); empty if none.
    QByteArray header(QByteArrayView name) const;
    const QByteArray &body() const { return m_body; }

private:
    enum class Phase {
        StatusLine,
        HeaderLines,
        LengthBody,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        BodyUntilClose,
        Done,
        Failed
    };

    qsizetype step(QByteArrayView bytes);
    qsizetype readLine(QByteArrayView bytes);
    qsizetype readBody(QByteArrayView bytes);
    void lineRead(QByteArrayView line);
    void statusLineRead(QByteArrayView line);
    void headerLineRead(QByteArrayView line);
    void chunkSizeRead(QByteArrayView line);
    void headersEnded();
    void setContentLength();

    Phase m_phase = Phase::StatusLine;
    Framing m_framing = Framing::Unknown;
    int m_status = 0;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QByteArray m_line;
    QByteArray m_body;
    qint64 m_remaining = 0;
};

} // namespace veltaro
