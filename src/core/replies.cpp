/*
 * Reads the service's JSON replies. Each function parses the reply into a member list with
 * readJsonObject, picks members by name with findMember and reads their text with valueText. A
 * reply that does not parse gives nullopt or an empty string, not an error.
 */
#include "core/jsonreader.h"
#include "core/messages.h"

namespace veltaro {

bool IsSuccessReply(const QString &reply) {
    // Only a readable success member whose text is exactly "true" counts; nullopt and false both
    // give false here.
    return ReadSuccessMember(reply) == true;
}

std::optional<bool> ReadSuccessMember(const QString &reply) {
    const std::optional<QList<JsonMember>> members = readJsonObject(reply);
    if (!members)
        return std::nullopt;
    const JsonMember *success = findMember(*members, u"success");
    if (!success)
        return std::nullopt;
    // The text is compared exactly, so any other spelling such as "True" or "1" gives nullopt, not
    // a bool.
    const QString text = valueText(*success);
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

QString ReadReplyMessage(const QString &reply) {
    const std::optional<QList<JsonMember>> members = readJsonObject(reply);
    if (!members)
        return {};
    // msg is tried first; message is read only when there is no msg member at all, even when msg
    // is empty.
    for (const char16_t *name : {u"msg", u"message"}) {
        if (const JsonMember *member = findMember(*members, name))
            return valueText(*member);
    }
    return {};
}

std::optional<BarcodeSearchResult> ReadBarcodeSearchReply(const QString &reply) {
    // A quick text check before parsing: a reply with no "true" anywhere in it is refused at once.
    if (!reply.contains(QLatin1String("true")))
        return std::nullopt;
    const std::optional<QList<JsonMember>> members = readJsonObject(reply);
    if (!members)
        return std::nullopt;
    const JsonMember *name = findMember(*members, u"name");
    const JsonMember *guige = findMember(*members, u"guige");
    const JsonMember *price = findMember(*members, u"price");
    // All three members are required; when any one is missing there is no partial result.
    if (!name || !guige || !price)
        return std::nullopt;
    return BarcodeSearchResult{valueText(*name), valueText(*guige), valueText(*price)};
}

} // namespace veltaro
