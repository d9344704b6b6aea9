// The response parser on any bytes, fed whole and in pieces cut where the input says: both ways
// must read the same response.

#include "fuzzcheck.h"
#include "net/httpresponseparser.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <random>

using veltaro::HttpResponseParser;
using State = HttpResponseParser::State;

namespace {

struct Outcome {
    State state = State::Incomplete;
    qsizetype used = 0;
};

// Feeds the bytes in pieces and checks what must hold after every piece.
Outcome feedInPieces(HttpResponseParser &parser, QByteArrayView bytes, uint32_t seed) {
    // Mostly small pieces, now and then a long one, so that every boundary gets cut somewhere.
    std::minstd_rand random(seed);
    std::uniform_int_distribution<qsizetype> small(0, 8);
    std::uniform_int_distribution<qsizetype> large(0, 512);
    Outcome outcome;
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const qsizetype wanted = (random() % 4 == 0 ? large : small)(random);
        const QByteArrayView piece = bytes.sliced(offset, qMin(wanted, bytes.size() - offset));
        const bool hadHeaders = parser.headersComplete();
        const qsizetype bodyBefore = parser.body().size();

        const qsizetype used = parser.feed(piece);
        FUZZ_CHECK(used >= 0 && used <= piece.size());
        FUZZ_CHECK(parser.body().size() >= bodyBefore);
        FUZZ_CHECK(!hadHeaders || parser.headersComplete());
        if (outcome.state != State::Incomplete) {
            // Nothing moves once the response is complete or broken.
            FUZZ_CHECK(used == 0);
            FUZZ_CHECK(parser.state() == outcome.state);
            FUZZ_CHECK(parser.body().size() == bodyBefore);
        }
        // A piece is used whole unless the response ends or breaks inside it.
        if (used < piece.size())
            FUZZ_CHECK(parser.state() != State::Incomplete);
        if (outcome.state == State::Incomplete)
            outcome.used += used;
        outcome.state = parser.state();
        offset += piece.size();
    }
    return outcome;
}

void checkSame(const HttpResponseParser &a, const HttpResponseParser &b) {
    FUZZ_CHECK(a.state() == b.state());
    FUZZ_CHECK(a.framing() == b.framing());
    FUZZ_CHECK(a.headersComplete() == b.headersComplete());
    FUZZ_CHECK(a.statusCode() == b.statusCode());
    FUZZ_CHECK(a.body() == b.body());
    for (const char *name :
         {"content-length", "transfer-encoding", "connection", "location", "content-type", "x-a"}) {
        FUZZ_CHECK(a.hasHeader(name) == b.hasHeader(name));
        FUZZ_CHECK(a.header(name) == b.header(name));
    }
}

void checkResponse(const HttpResponseParser &parser, QByteArrayView bytes, qsizetype used) {
    FUZZ_CHECK(parser.statusCode() == 0 ||
               (parser.statusCode() >= 100 && parser.statusCode() <= 999));
    if (parser.headersComplete())
        FUZZ_CHECK(parser.statusCode() >= 200);
    else
        FUZZ_CHECK(parser.body().isEmpty());
    FUZZ_CHECK(parser.body().size() <= used);
    if (parser.state() != State::Complete)
        return;
    // A body framed by its length is the last bytes of the response, exactly that long.
    if (parser.framing() == HttpResponseParser::Framing::Length) {
        const qint64 length =
            parser.header("content-length").split(',').first().trimmed().toLongLong();
        FUZZ_CHECK(parser.body().size() == length);
        FUZZ_CHECK(bytes.first(used).endsWith(parser.body()));
    }
    if (parser.framing() == HttpResponseParser::Framing::None)
        FUZZ_CHECK(parser.body().isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider provider(data, size);
    // Taken from the end of the input, so that the response reads from its start.
    const uint32_t seed = provider.ConsumeIntegral<uint32_t>();
    const bool closed = provider.ConsumeBool();
    const std::vector<char> remaining = provider.ConsumeRemainingBytes<char>();
    const QByteArrayView bytes(remaining.data(), qsizetype(remaining.size()));

    HttpResponseParser whole;
    qsizetype wholeUsed = whole.feed(bytes);
    FUZZ_CHECK(wholeUsed == bytes.size() || whole.state() != State::Incomplete);
    // Feeding on after the end uses nothing.
    if (whole.state() != State::Incomplete && wholeUsed < bytes.size())
        FUZZ_CHECK(whole.feed(bytes.sliced(wholeUsed)) == 0);

    HttpResponseParser split;
    const Outcome pieces = feedInPieces(split, bytes, seed);
    FUZZ_CHECK(pieces.state == split.state());
    // Where the response ends does not depend on how it arrived.
    if (whole.state() == State::Complete)
        FUZZ_CHECK(pieces.used == wholeUsed);

    if (closed) {
        const bool untilClose = whole.framing() == HttpResponseParser::Framing::UntilClose;
        const State before = whole.state();
        whole.endOfInput();
        split.endOfInput();
        FUZZ_CHECK(whole.state() ==
                   (before == State::Incomplete && untilClose ? State::Complete : before));
        if (whole.state() == State::Complete && before == State::Incomplete)
            wholeUsed = bytes.size();
    }
    checkSame(whole, split);
    checkResponse(whole, bytes, wholeUsed);
    return 0;
}
