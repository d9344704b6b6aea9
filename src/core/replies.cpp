#include "core/jsonreader.h"
#include "core/messages.h"

namespace veltaro {

bool IsSuccessReply(const QString &reply) {
    const std::optional<QList<JsonMember>> members = readJsonObject(reply);
    if (!members)
        return false;
    const JsonMember *success = findMember(*members, u"success");
    return success && valueText(*success) == QLatin1String("true");
}

std::optional<BarcodeSearchResult> ReadBarcodeSearchReply(const QString &reply) {
    if (!reply.contains(QLatin1String("true")))
        return std::nullopt;
    const std::optional<QList<JsonMember>> members = readJsonObject(reply);
    if (!members)
        return std::nullopt;
    const JsonMember *name = findMember(*members, u"name");
    const JsonMember *guige = findMember(*members, u"guige");
    const JsonMember *price = findMember(*members, u"price");
    if (!name || !guige || !price)
        return std::nullopt;
    return BarcodeSearchResult{valueText(*name), valueText(*guige), valueText(*price)};
}

} // namespace veltaro
