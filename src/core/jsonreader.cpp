#include "core/jsonreader.h"

#include <QStringDecoder>
#include <rapidjson/reader.h>

namespace veltaro {
namespace {

// Collects the top-level members; the iterative parser keeps deep nesting off the call stack.
class ObjectHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ObjectHandler> {
public:
    bool Null() { return value(JsonType::Null); }
    bool Bool(bool b) { return value(b ? JsonType::True : JsonType::False); }
    bool RawNumber(const char *literal, rapidjson::SizeType length, bool) {
        return value(JsonType::Number, QString::fromLatin1(literal, length));
    }
    bool String(const char *text, rapidjson::SizeType length, bool) {
        const std::optional<QString> decoded = decode(text, length);
        return decoded && value(JsonType::String, *decoded);
    }
    bool Key(const char *text, rapidjson::SizeType length, bool) {
        const std::optional<QString> decoded = decode(text, length);
        if (!decoded)
            return false;
        if (atTopLevel())
            m_members.append(JsonMember{*decoded, JsonType::Null, {}});
        return true;
    }
    bool StartObject() { return enter(JsonType::Object); }
    bool EndObject(rapidjson::SizeType) { return leave(); }
    bool StartArray() { return enter(JsonType::Array); }
    bool EndArray(rapidjson::SizeType) { return leave(); }

    bool isObject() const { return m_rootType == JsonType::Object; }
    const QList<JsonMember> &members() const { return m_members; }

private:
    bool atTopLevel() const { return m_depth == 1 && isObject(); }

    bool value(JsonType type, const QString &text = {}) {
        if (m_depth == 0) {
            m_rootType = type;
        } else if (atTopLevel()) {
            m_members.last().type = type;
            m_members.last().text = text;
        }
        return true;
    }
    bool enter(JsonType type) {
        value(type);
        ++m_depth;
        return true;
    }
    bool leave() {
        --m_depth;
        return true;
    }

    // The parser turns a lone low surrogate escape into ill-formed UTF-8 (it rejects a lone high
    // one itself); both make the reply unparseable rather than silently altered.
    static std::optional<QString> decode(const char *text, rapidjson::SizeType length) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        QString result = decoder.decode(QByteArrayView(text, length));
        if (decoder.hasError())
            return std::nullopt;
        return result;
    }

    QList<JsonMember> m_members;
    JsonType m_rootType = JsonType::Null;
    int m_depth = 0;
};

} // namespace

std::optional<QList<JsonMember>> readJsonObject(QStringView reply) {
    if (reply.startsWith(QChar(0xFEFF)))
        reply = reply.mid(1);
    const QByteArray utf8 = reply.toUtf8();
    // The parser stops at a NUL byte as if the text ended there; JSON never holds one raw.
    if (utf8.contains('\0'))
        return std::nullopt;

    ObjectHandler handler;
    rapidjson::Reader reader;
    rapidjson::StringStream stream(utf8.constData());
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(stream, handler).IsError() || !handler.isObject())
        return std::nullopt;
    return handler.members();
}

const JsonMember *findMember(const QList<JsonMember> &members, QStringView name) {
    for (const JsonMember &member : members) {
        if (member.name == name)
            return &member;
    }
    return nullptr;
}

} // namespace veltaro
