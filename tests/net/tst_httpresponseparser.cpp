/*
 * Checks HttpResponseParser by feeding it raw response bytes and comparing its state, status code,
 * framing and body with what each table row expects. Every row runs twice, once fed whole and once
 * one byte per call, so a split at any point of the input must give the same result as a single
 * feed. A row may also end the input with endOfInput, which separates bodies framed by the close
 * from those cut short. The remaining tests cover the byte count that feed returns, header lookup,
 * and a body that grows while it is still incomplete.
 */
#include "net/httpresponseparser.h"

#include <QTest>

using veltaro::HttpResponseParser;
using State = HttpResponseParser::State;
using Framing = HttpResponseParser::Framing;

class TestHttpResponseParser : public QObject {
    Q_OBJECT

private:
    // Adds up what each feed call returns, so the caller learns how many of the given bytes the
    // parser took; used may be null when the count is not wanted.
    static void feedAll(HttpResponseParser &parser, const QByteArray &bytes, bool bytewise,
                        qsizetype *used = nullptr);

private Q_SLOTS:
    void responses_data();
    void responses();
    void unusedBytesAfterTheEnd();
    void headerLookup();
    void partialBodyIsAvailable();
};

void TestHttpResponseParser::feedAll(HttpResponseParser &parser, const QByteArray &bytes,
                                     bool bytewise, qsizetype *used) {
    qsizetype total = 0;
    if (bytewise) {
        // One-byte slices put a feed boundary between every pair of bytes, inside line ends,
        // numbers and chunk sizes alike.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            total += parser.feed(bytes.sliced(i, 1));
    } else {
        total = parser.feed(bytes);
    }
    if (used)
        *used = total;
}

void TestHttpResponseParser::responses_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("closed"); // the connection ends after the input
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<Framing>("framing");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("content-length")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false
        << State::Complete << 200 << Framing::Length << QByteArray("hello");
    QTest::newRow("bare LF line ends")
        << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nhi") << false << State::Complete << 200
        << Framing::Length << QByteArray("hi");
    QTest::newRow("status 500 with a JSON body")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
                      "Content-Length: 17\r\n\r\n{\"success\":false}")
        << false << State::Complete << 500 << Framing::Length << QByteArray("{\"success\":false}");
    QTest::newRow("no reason phrase")
        << QByteArray("HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n") << false << State::Complete
        << 404 << Framing::Length << QByteArray();
    QTest::newRow("header names ignore case")
        << QByteArray("HTTP/1.0 200 OK\r\ncOnTeNt-LeNgTh:3\r\n\r\nabc") << false << State::Complete
        << 200 << Framing::Length << QByteArray("abc");
    // A comma list of equal values and a repeated equal header both count as one length of 2, not
    // as a conflict.
    QTest::newRow("repeated equal lengths")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nab")
        << false << State::Complete << 200 << Framing::Length << QByteArray("ab");
    QTest::newRow("length not reached")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhalf") << false
        << State::Incomplete << 200 << Framing::Length << QByteArray("half");
    // Closing does not complete a length-framed body: 4 of the 10 announced bytes leave the state
    // Incomplete rather than Error.
    QTest::newRow("length not reached, closed")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhalf") << true
        << State::Incomplete << 200 << Framing::Length << QByteArray("half");
    // Eighteen nines still fit a signed 64-bit length, so the length is taken and the short body
    // stays Incomplete; the row with nineteen nines below exceeds 9223372036854775807 and is
    // expected to be an error.
    QTest::newRow("huge length announced, closed")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 999999999999999999\r\n\r\nhalf") << true
        << State::Incomplete << 200 << Framing::Length << QByteArray("half");
    // With neither a length nor chunked coding the body runs to the close, so it stays Incomplete
    // until endOfInput.
    QTest::newRow("until close, open")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nstream") << false << State::Incomplete << 200
        << Framing::UntilClose << QByteArray("stream");
    QTest::newRow("until close, closed")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nstream") << true << State::Complete << 200
        << Framing::UntilClose << QByteArray("stream");
    // The chunk sizes are hex: 5, then 7 with its extension ignored, then "A " is 10 despite the
    // trailing space, and 0 ends the body: 5 + 7 + 10 = 22 bytes.
    QTest::newRow("chunked")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "5\r\nhello\r\n7;ext=1\r\n, world\r\nA \r\n0123456789\r\n0\r\n\r\n")
        << false << State::Complete << 200 << Framing::Chunked
        << QByteArray("hello, world0123456789");
    QTest::newRow("chunked with trailers")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3\r\nabc\r\n0\r\nX-Checksum: 1\r\n\r\n")
        << false << State::Complete << 200 << Framing::Chunked << QByteArray("abc");
    // Chunked coding decides the framing even when a Content-Length of 99 is present.
    QTest::newRow("chunked wins over length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "2\r\nok\r\n0\r\n\r\n")
        << false << State::Complete << 200 << Framing::Chunked << QByteArray("ok");
    QTest::newRow("chunked, cut in a chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nabc") << true
        << State::Incomplete << 200 << Framing::Chunked << QByteArray("abc");
    // A transfer coding other than chunked leaves the body framed by the close, and its bytes are
    // kept undecoded.
    QTest::newRow("other coding runs to the close")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n\x1f\x8b") << true
        << State::Complete << 200 << Framing::UntilClose << QByteArray("\x1f\x8b");
    // The interim 1xx response and its headers are dropped, so status and body are those of the
    // 201 that follows.
    QTest::newRow("interim 100 skipped")
        << QByteArray("HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 201 Created\r\n"
                      "Content-Length: 1\r\n\r\nx")
        << false << State::Complete << 201 << Framing::Length << QByteArray("x");
    // A 204 gets framing None and is complete at the end of its headers, with no close needed.
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false
                                     << State::Complete << 204 << Framing::None << QByteArray();
    QTest::newRow("nothing yet") << QByteArray() << false << State::Incomplete << 0
                                 << Framing::Unknown << QByteArray();
    QTest::newRow("closed before the status line")
        << QByteArray("HTTP/1.") << true << State::Incomplete << 0 << Framing::Unknown
        << QByteArray();
    // The status is known once the status line is complete, even though the headers are cut off.
    QTest::newRow("closed in the headers")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Le") << true << State::Incomplete << 200
        << Framing::Unknown << QByteArray();
    // A line with no colon and a line with an empty name are both skipped rather than treated as
    // errors.
    QTest::newRow("line without a name is ignored")
        << QByteArray("HTTP/1.0 200 OK\r\nnonsense\r\n: x\r\nContent-Length: 1\r\n\r\n!") << false
        << State::Complete << 200 << Framing::Length << QByteArray("!");

    // Malformed input: a defined error, what arrived of the body stays.
    const auto malformed = [](const char *name, const QByteArray &input, int status,
                              const QByteArray &body = {}) {
        // In these rows the input is never closed and framing stays Unknown; status is 0 when the
        // status line is rejected and 200 when a header is.
        QTest::newRow(name) << input << false << State::Error << status << Framing::Unknown << body;
    };
    malformed("not HTTP", "SSH-2.0-OpenSSH\r\n", 0);
    malformed("HTTP/0.9 style body", "<html>\n", 0);
    malformed("status not three digits", "HTTP/1.1 20 OK\r\n", 0);
    // Three digits are not enough: a status whose first digit is 0 is rejected.
    malformed("status 0xx", "HTTP/1.1 099 Odd\r\n", 0);
    malformed("status glued to reason", "HTTP/1.1 200OK\r\n", 0);
    malformed("negative length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", 200);
    malformed("length not a number", "HTTP/1.0 200 OK\r\nContent-Length: 1e3\r\n\r\n", 200);
    malformed("conflicting lengths",
              "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 200);
    malformed("huge length", "HTTP/1.0 200 OK\r\nContent-Length: 9999999999999999999\r\n\r\n", 200);
    // The 70000-byte line has no line end, so the error can only come from its length, before the
    // line is finished.
    malformed("line too long", "HTTP/1.0 200 OK\r\nX: " + QByteArray(70000, 'a'), 200);
    // A chunk-size error keeps Chunked framing and the body that arrived before it.
    QTest::newRow("bad chunk size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\nzz\r\n")
        << false << State::Error << 200 << Framing::Chunked << QByteArray("ok");
    // After the 2 bytes its size allows, a chunk must be followed by a line end; "ay" comes
    // instead, so only "ok" stays in the body.
    QTest::newRow("chunk longer than its size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokay\r\n") << false
        << State::Error << 200 << Framing::Chunked << QByteArray("ok");
    // Seventeen hex digits, 1 followed by 16 zeros, make 2^64, one more than an unsigned 64-bit
    // value can hold.
    QTest::newRow("chunk size overflow")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "10000000000000000\r\n")
        << false << State::Error << 200 << Framing::Chunked << QByteArray();
}

void TestHttpResponseParser::responses() {
    QFETCH(QByteArray, input);
    QFETCH(bool, closed);
    QFETCH(State, state);
    QFETCH(int, status);
    QFETCH(Framing, framing);
    QFETCH(QByteArray, body);

    for (const bool bytewise : {false, true}) {
        const char *how = bytewise ? "fed one byte at a time" : "fed whole";
        HttpResponseParser parser;
        feedAll(parser, input, bytewise);
        // endOfInput comes only after every byte has been fed, as it would when a socket closes.
        if (closed)
            parser.endOfInput();
        // The message names the feeding mode, so a failure shows which of the two runs broke.
        QVERIFY2(parser.state() == state, how);
        QVERIFY2(parser.statusCode() == status, how);
        QVERIFY2(parser.framing() == framing, how);
        QVERIFY2(parser.body() == body, how);
    }
}

void TestHttpResponseParser::unusedBytesAfterTheEnd() {
    const QByteArray first = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
    for (const bool bytewise : {false, true}) {
        HttpResponseParser parser;
        qsizetype used = 0;
        // The start of a second response follows the first; the expected count shows feed stops at
        // the end of the first message, and in the bytewise run every feed after completion
        // returns 0.
        feedAll(parser, first + "HTTP/1.0 200 OK\r\n", bytewise, &used);
        QCOMPARE(used, first.size());
        QCOMPARE(parser.body(), QByteArray("ok"));
    }
}

void TestHttpResponseParser::headerLookup() {
    HttpResponseParser parser;
    // Two Location headers with different case, a value padded with spaces, and a continuation
    // line that starts with spaces.
    parser.feed("HTTP/1.1 302 Found\r\nLOCATION:  /first \r\nlocation: /second\r\n"
                "X-Folded: a\r\n  b\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n");
    QVERIFY(parser.hasHeader("Location"));
    // The first of the repeated headers wins, and its surrounding spaces are trimmed.
    QCOMPARE(parser.header("location"), QByteArray("/first"));
    // The continuation line is joined to the value with one space.
    QCOMPARE(parser.header("x-folded"), QByteArray("a b"));
    QCOMPARE(parser.header("CONNECTION"), QByteArray("keep-alive"));
    QVERIFY(!parser.hasHeader("set-cookie"));
    // A missing header reads as an empty array, so only hasHeader tells a missing header from an
    // empty one.
    QCOMPARE(parser.header("set-cookie"), QByteArray());
}

void TestHttpResponseParser::partialBodyIsAvailable() {
    HttpResponseParser parser;
    // Six announced bytes arrive as 2, 2 and 2, and the body is readable after each piece.
    parser.feed("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nab");
    QCOMPARE(parser.body(), QByteArray("ab"));
    parser.feed("cd");
    QCOMPARE(parser.body(), QByteArray("abcd"));
    QCOMPARE(parser.state(), State::Incomplete);
    parser.feed("ef");
    QCOMPARE(parser.state(), State::Complete);
}

// No application object is created, since the parser is pure byte handling and needs no event
// loop.
QTEST_APPLESS_MAIN(TestHttpResponseParser)
#include "tst_httpresponseparser.moc"
