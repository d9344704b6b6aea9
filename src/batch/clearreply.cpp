#include "batch/clearreply.h"

#include "net/httpsclient.h"
#include "net/utf8.h"

namespace veltaro::batch {

std::optional<QString> clearReplyText(const ExchangeResult &result) {
    if (result.outcome != ExchangeOutcome::Complete || result.redirects > 0 ||
        result.status < 200 || result.status > 299)
        return std::nullopt;
    return decodeUtf8(result.body);
}

} // namespace veltaro::batch
