/*
 * A scripted local HTTP service stands in for the shop service: each request arrives on a
 * connection of its own, and respond() sends stock-in and stock-take bookings to book(), barcode
 * searches to lookUp(), and answers any other path with a success. Bookings take their answer from
 * the front of a queue set by setReplies(), and lookups from a queue filled by queueLookup(). Once
 * a queue is empty, a booking gets the answer of a default Reply and a lookup gets the catalogue's
 * truth. Every booking request is recorded, and it is also kept as booked when it succeeded or
 * when its reply says the service booked anyway. Held answers are kept by connection until
 * releaseLookups() or giveUpHeldBookings() plays them, or forgetHeld() drops them.
 */
#include "fakeservice.h"

#include "core/endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace veltaro::property {

using test::httpReply;
using test::ServerScript;

namespace {

// The product name a lookup returns for any barcode in the catalogue.
const QByteArray kFoundName = "可口可乐";

// A reply that announces 40 bytes and closes after a whole `{"success":true`: the service may
// have booked, the client cannot know.
const QByteArray kCutReply = "HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n{\"success\":true";

// Each scripted answer closes its connection after sending, so the client's next request opens a
// new one.
ServerScript answer(const QByteArray &reply) {
    return ServerScript().send(reply).close();
}

// The callers shown pass only Json5xx, Page502 and Cut, the answers after which the client cannot
// tell whether anything was booked.
ServerScript unclear(Answer kind) {
    switch (kind) {
    case Answer::Json5xx:
        return answer(httpReply(500, R"({"success":false,"msg":"内部错误"})"));
    case Answer::Page502:
        return answer(httpReply(502, "<html><body>502 Bad Gateway</body></html>"));
    case Answer::Cut:
        return answer(kCutReply);
    default:
        return {}; // held: no answer
    }
}

// Used when the replies of a failing case are printed; "?" covers a value outside the enum.
const char *answerName(Answer answer) {
    switch (answer) {
    case Answer::Success:
        return "success";
    case Answer::Refused2xx:
        return "refused-200";
    case Answer::Refused4xx:
        return "refused-400";
    case Answer::Json5xx:
        return "json-500";
    case Answer::Page502:
        return "page-502";
    case Answer::Cut:
        return "cut";
    case Answer::NoAnswer:
        return "no-answer";
    }
    return "?";
}

// A catalogue barcode gets 200 with success, name, size and price; any other barcode gets 200 with
// success false.
ServerScript whatTheCatalogueSays(const QString &barcode) {
    if (FakeService::catalogue().contains(barcode))
        return answer(httpReply(200, R"({"success":true,"name":")" + kFoundName +
                                         R"(","guige":"500ml","price":"3.50"})"));
    return answer(httpReply(200, R"({"success":false,"msg":"商品不存在"})"));
}

} // namespace

std::ostream &operator<<(std::ostream &os, const Reply &reply) {
    os << answerName(reply.answer);
    // Only unclear answers show the booked flag: {Cut, true} prints "cut(booked)", while {Success,
    // true} prints just "success".
    const bool isUnclear = reply.answer != Answer::Success && reply.answer != Answer::Refused2xx &&
                           reply.answer != Answer::Refused4xx;
    if (isUnclear)
        os << (reply.booked ? "(booked)" : "(not booked)");
    return os;
}

std::ostream &operator<<(std::ostream &os, const std::vector<Reply> &replies) {
    os << '[';
    for (size_t i = 0; i < replies.size(); ++i)
        os << (i ? " " : "") << replies[i];
    return os << ']';
}

namespace {

// Draws 0 to 3 replies, because inRange excludes its upper bound; each reply pairs an answer drawn
// from `answer` with a random booked flag.
rc::Gen<std::vector<Reply>> repliesOf(const rc::Gen<Answer> &answer) {
    const rc::Gen<Reply> reply = rc::gen::apply(
        [](Answer kind, bool booked) {
            return Reply{kind, booked};
        },
        answer, rc::gen::arbitrary<bool>());
    return rc::gen::mapcat(rc::gen::inRange(0, 4), [reply](int count) {
        return rc::gen::container<std::vector<Reply>>(size_t(count), reply);
    });
}

} // namespace

rc::Gen<std::vector<Reply>> drawnReplies() {
    // The weights total 14, so about 8 in 14 drawn answers are successes and each other kind comes
    // about 1 time in 14.
    return repliesOf(rc::gen::weightedElement<Answer>({{8, Answer::Success},
                                                       {1, Answer::Refused2xx},
                                                       {1, Answer::Refused4xx},
                                                       {1, Answer::Json5xx},
                                                       {1, Answer::Page502},
                                                       {1, Answer::Cut},
                                                       {1, Answer::NoAnswer}}));
}

rc::Gen<std::vector<Reply>> clearReplies() {
    // Only clear answers are drawn, 8 in 10 of them successes.
    return repliesOf(rc::gen::weightedElement<Answer>(
        {{8, Answer::Success}, {1, Answer::Refused2xx}, {1, Answer::Refused4xx}}));
}

std::ostream &operator<<(std::ostream &os, LookupAnswer answer) {
    switch (answer) {
    case LookupAnswer::Truth:
        return os << "truth";
    case LookupAnswer::Json5xx:
        return os << "json-500";
    case LookupAnswer::Cut:
        return os << "cut";
    case LookupAnswer::Held:
        return os << "held";
    }
    return os;
}

FakeService::FakeService(QObject *parent)
    : QObject(parent)
    , m_server(test::ScriptedServer::Transport::Plain) {
    // Every request comes on a connection of its own: each answer closes it.
    m_server.setFallbackScript(ServerScript().receiveRequest().playFor(
        [this](const test::ReceivedRequest &request) { return respond(request); }));
}

bool FakeService::listen() {
    return m_server.listen();
}

QString FakeService::baseUrl() const {
    return m_server.url(QString(), QStringLiteral("127.0.0.1"));
}

QList<QString> FakeService::catalogue() {
    return {QStringLiteral("6901234567892"), QStringLiteral("6900000000014")};
}

void FakeService::setReplies(const std::vector<Reply> &replies) {
    // Replaces any replies left over from earlier, rather than adding to them.
    m_replies.assign(replies.cbegin(), replies.cend());
}

void FakeService::queueLookup(LookupAnswer answer) {
    m_lookups.push_back(answer);
}

QStringList FakeService::heldLookups() const {
    return m_heldLookups.values();
}

void FakeService::releaseLookups() {
    // The map is taken out first, so each held connection is answered once and the map is left
    // empty.
    const QHash<int, QString> held = std::exchange(m_heldLookups, {});
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        m_server.play(it.key(), whatTheCatalogueSays(it.value()));
}

void FakeService::giveUpHeldBookings() {
    const QHash<int, QString> held = std::exchange(m_heldBookings, {});
    // Closing without a reply leaves the client with no known outcome for these bookings.
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        m_server.play(it.key(), ServerScript().close());
}

void FakeService::forgetHeld() {
    // The held connections are dropped from the maps without being answered.
    m_heldBookings.clear();
    m_heldLookups.clear();
}

ServerScript FakeService::respond(const test::ReceivedRequest &request) {
    // The head ends at the first blank line; its first line reads like "POST /path HTTP/1.1", so
    // the second space-separated field is the path.
    const qsizetype headEnd = request.bytes.indexOf("\r\n\r\n");
    const QByteArray head = request.bytes.first(headEnd);
    const QByteArray body = request.bytes.sliced(headEnd + 4);
    const QByteArray path = head.split(' ').value(1);
    const auto is = [&path](Endpoint endpoint) { return path == endpointPath(endpoint).toUtf8(); };
    if (is(Endpoint::GoodsAdd))
        return book(request, batch::BatchKind::StockIn, body);
    if (is(Endpoint::StockTake))
        return book(request, batch::BatchKind::StockTake, body);
    if (is(Endpoint::BarcodeSearch))
        return lookUp(request, body);
    return answer(httpReply(200, R"({"success":true,"msg":"登录成功"})"));
}

ServerScript FakeService::book(const test::ReceivedRequest &request, batch::BatchKind kind,
                               const QByteArray &body) {
    // After the queue runs out, the default-constructed Reply decides the answer.
    Reply reply;
    if (!m_replies.empty()) {
        reply = m_replies.front();
        m_replies.pop_front();
    }
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    // A stock-in body is the goods object itself; a stock-take carries its goods as the first
    // element of "rows".
    const QJsonObject goods =
        kind == batch::BatchKind::StockIn ? json : json.value(u"rows").toArray().at(0).toObject();
    // The amount is kept both as text and as a number, so a check can tell "1.50" from "1.5" even
    // though both parse to 1.5.
    const QString amount = goods.value(u"amount").toString();
    const Booking booking{kind,
                          json.value(u"shopid").toString(),
                          goods.value(u"barcode").toString(),
                          amount.toDouble(),
                          amount,
                          reply.answer == Answer::Success};
    m_requests.append(booking);
    // For example, {Cut, booked=true} is recorded in both m_requests and m_bookings, while the
    // client receives only a truncated reply.
    if (booking.clear || reply.booked)
        m_bookings.append(booking);
    // The counter is incremented before the signal, so the first booking request emits 1.
    Q_EMIT bookingReceived(++m_bookingRequests);
    switch (reply.answer) {
    case Answer::Success:
        return answer(httpReply(200, R"({"success":true,"msg":"入库成功"})"));
    case Answer::Refused2xx:
        return answer(httpReply(200, R"({"success":false,"msg":"商品已停售"})"));
    case Answer::Refused4xx:
        return answer(httpReply(400, R"({"success":false,"msg":"参数错误"})"));
    case Answer::NoAnswer:
        // Unless bookings are held, NoAnswer closes at once; otherwise the connection waits in
        // m_heldBookings with no reply.
        if (!m_holdBookings)
            return ServerScript().close();
        m_heldBookings.insert(request.connection, booking.barcode);
        return {};
    default:
        return unclear(reply.answer);
    }
}

ServerScript FakeService::lookUp(const test::ReceivedRequest &request, const QByteArray &body) {
    // With no queued lookup answers, the catalogue's truth is returned.
    LookupAnswer kind = LookupAnswer::Truth;
    if (!m_lookups.empty()) {
        kind = m_lookups.front();
        m_lookups.pop_front();
    }
    const QString barcode = QJsonDocument::fromJson(body).object().value(u"barcode").toString();
    switch (kind) {
    case LookupAnswer::Json5xx:
        return unclear(Answer::Json5xx);
    case LookupAnswer::Cut:
        return unclear(Answer::Cut);
    case LookupAnswer::Held:
        m_heldLookups.insert(request.connection, barcode);
        return {};
    case LookupAnswer::Truth:
        break;
    }
    return whatTheCatalogueSays(barcode);
}

} // namespace veltaro::property
