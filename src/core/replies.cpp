#include "core/decimaltext.h"
#include "core/jsonreader.h"
#include "core/messages.h"

#include <QLocale>

namespace veltaro {
namespace {

// Long literals without a fraction, such as barcodes sent as numbers, keep every digit when they
// fit in 64 bits; a double would round them.
QString numberText(const QString &literal, const QLocale &locale) {
    if (literal.size() >= 12 && !literal.contains(QLatin1Char('.'))) {
        bool whole = false;
        const qlonglong number = literal.toLongLong(&whole);
        if (whole)
            return QString::number(number);
    }
    // The parser has checked the literal's grammar; out of range gives ±inf or 0.
    return compactDecimalText(QLocale::c().toDouble(literal), locale.decimalPoint());
}

} // namespace

QString valueText(const JsonMember &member) {
    switch (member.type) {
    case JsonType::String:
        return member.text;
    case JsonType::True:
        return QStringLiteral("true");
    case JsonType::False:
        return QStringLiteral("false");
    case JsonType::Null:
        return QStringLiteral("null");
    case JsonType::Number:
        return numberText(member.text, QLocale());
    case JsonType::Object:
    case JsonType::Array:
        break;
    }
    return {};
}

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
