/*
 * Writes the bytes of an HTTP/1.0 request by hand and chooses the method for a request that
 * follows a redirect.
 */
#include "net/httprequest.h"

namespace veltaro {

QByteArray requestBytes(Method method, const RequestTarget &target, const QByteArray &body) {
    const bool post = method == Method::Post;
    QByteArray bytes;
    // Reserves room for the head plus, for a POST only, the body; a GET never sends its body.
    bytes.reserve(256 + (post ? body.size() : 0));
    bytes += (post ? "POST " : "GET ") + target.pathAndQuery + " HTTP/1.0\r\n";
    bytes += "Accept: text/html,application/json\r\n";
    if (post)
        bytes += "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n";
    bytes += "User-Agent: Mozilla/5.0\r\n";
    bytes += "Host: " + target.hostHeader() + "\r\n";
    if (post)
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "\r\n";
    if (post)
        bytes += body;
    return bytes;
}

Method methodAfterRedirect(Method method, int status) {
    // A 303 always turns into a GET. A 301 or 302 does so only for a POST, so a GET stays a GET,
    // and other statuses such as 307 keep a POST and its body.
    if (status == 303 || (method == Method::Post && (status == 301 || status == 302)))
        return Method::Get;
    return method;
}

} // namespace veltaro
