#pragma once

#include <QString>
#include <optional>

namespace veltaro {
struct ExchangeResult;
} // namespace veltaro

namespace veltaro::batch {

// The reply's text when it came whole and straight from the service with HTTP 2xx: no redirect,
// valid UTF-8. A gateway's page, a cut or garbled body or a page a redirect led to says nothing
// of what the service did, so it gives nullopt. Whether the text is a clear answer is then the
// message's reader's to say.
std::optional<QString> clearReplyText(const ExchangeResult &result);

// Whether the service clearly did what was asked (true) or clearly turned it away (false): a
// reply that came whole and straight from the service, valid UTF-8, a JSON object whose
// "success" reads true with HTTP 2xx, or false with HTTP 2xx or 4xx. Anything else decides
// nothing: nullopt.
std::optional<bool> clearSuccess(const ExchangeResult &result);

} // namespace veltaro::batch
