#pragma once

#include <functional>

namespace veltaro::property {

// Runs the event loop until `done()`, which is asked once the program has handled everything
// it queued for itself (a request it is about to send, an answer told later, a deletion).
// Nothing waits for time to pass; after 30 s the case fails as hung, naming `what`.
void waitUntil(const std::function<bool()> &done, const char *what);

} // namespace veltaro::property
