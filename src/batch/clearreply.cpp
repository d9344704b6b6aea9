#include "batch/clearreply.h"

#include "core/messages.h"
#include "net/httpsclient.h"
#include "net/utf8.h"

namespace veltaro::batch {

namespace {

bool isAccepted(int status) {
    return status >= 200 && status <= 299;
}

// A 4xx is the service turning the request away before acting on it. A 5xx may come after the
// service acted (a booking made, then a failure while answering), whatever its body says.
bool isTurnedAway(int status) {
    return status >= 400 && status <= 499;
}

std::optional<QString> straightReplyText(const ExchangeResult &result) {
    if (result.outcome != ExchangeOutcome::Complete || result.redirects > 0)
        return std::nullopt;
    return decodeUtf8(result.body);
}

} // namespace

std::optional<QString> clearReplyText(const ExchangeResult &result) {
    if (!isAccepted(result.status))
        return std::nullopt;
    return straightReplyText(result);
}

std::optional<bool> clearSuccess(const ExchangeResult &result) {
    const bool turnedAway = isTurnedAway(result.status);
    if (!isAccepted(result.status) && !turnedAway)
        return std::nullopt;
    const std::optional<QString> reply = straightReplyText(result);
    const std::optional<bool> success = reply ? ReadSuccessMember(*reply) : std::nullopt;
    // A 4xx whose body says it succeeded contradicts itself, and nothing tells which half is
    // wrong. Taken as acknowledged, a row the service turned away would never be sent again;
    // taken as refused, a row it may have booked would be sent again unasked. So it decides
    // nothing: a booking is unknown, a look-up failed.
    if (turnedAway && success == true)
        return std::nullopt;
    return success;
}

} // namespace veltaro::batch
