#pragma once

#include "net/httpsclient.h"

#include <QString>

namespace veltaro {

// Sends `body` (UTF-8) as a POST to `url` and waits for the reply while the thread's events go on
// being processed, so any handler may run meanwhile, PostJson included. A busy client is waited
// for 500, 1000 and 1500 ms; if it is still busy, nothing is sent. `reply` gets the reply body
// decoded from UTF-8 (a leading BOM kept as U+FEFF): the whole body, the part that arrived before
// a failure, or the empty text. It keeps the caller's value when nothing was sent, when the body
// is not valid UTF-8, or when the client goes away meanwhile. When the application quits during
// the wait, the exchange is abandoned at once. Never throws, never shows anything.
void PostJson(HttpsClient &client, const QString &url, const QString &body, QString &reply);

// Processes the thread's events for at least `ms` milliseconds without spinning; one pass for 0 or
// less. It does not end early when the application quits.
void DelayPumping(int ms);

} // namespace veltaro
