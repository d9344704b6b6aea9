#pragma once

#include "net/requesttarget.h"

#include <QByteArray>

namespace veltaro {

enum class Method { Post, Get };

// The exact bytes of one request: the head, then for a POST the body.
QByteArray requestBytes(Method method, const RequestTarget &target, const QByteArray &body);

// The method of the request that follows a redirect answered with `status`.
Method methodAfterRedirect(Method method, int status);

} // namespace veltaro
