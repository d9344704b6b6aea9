// The reply readers on any bytes: decoded as the transport decodes them, and taken as raw UTF-16.

#include "core/jsonreader.h"
#include "core/jsonwriter.h"
#include "core/messages.h"
#include "fuzzcheck.h"
#include "net/utf8.h"

#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <rapidjson/reader.h>

using namespace veltaro;

namespace {

using Members = std::optional<QList<JsonMember>>;

bool sameMembers(const Members &a, const Members &b) {
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i) {
        const JsonMember &x = a->at(i);
        const JsonMember &y = b->at(i);
        if (x.name != y.name || x.type != y.type || x.text != y.text)
            return false;
    }
    return true;
}

bool isDigit(QChar ch) {
    return ch >= u'0' && ch <= u'9';
}

// The number grammar of RFC 8259: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(QStringView text) {
    qsizetype pos = 0;
    const auto digits = [&] {
        const qsizetype start = pos;
        while (pos < text.size() && isDigit(text[pos]))
            ++pos;
        return pos - start;
    };
    if (pos < text.size() && text[pos] == u'-')
        ++pos;
    if (pos < text.size() && text[pos] == u'0')
        ++pos;
    else if (digits() == 0)
        return false;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        if (digits() == 0)
            return false;
    }
    if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
            ++pos;
        if (digits() == 0)
            return false;
    }
    return pos == text.size();
}

// Digits that carry the value: leading and trailing zeros do not count.
qsizetype significantDigits(QStringView mantissa) {
    QString digits;
    for (const QChar ch : mantissa) {
        if (isDigit(ch))
            digits += ch;
    }
    qsizetype begin = 0;
    qsizetype end = digits.size();
    while (begin < end && digits[begin] == u'0')
        ++begin;
    while (end > begin && digits[end - 1] == u'0')
        --end;
    return end - begin;
}

// Beyond the range of a double.
bool outOfRange(const QByteArray &literal) {
    return !std::isfinite(std::strtod(literal.constData(), nullptr));
}

// Whether a literal without a point has a whole value: no digit that the exponent moves behind
// the point is other than zero.
bool isWhole(QStringView literal) {
    const qsizetype e = literal.indexOf(u'e', 0, Qt::CaseInsensitive);
    if (e < 0)
        return true;
    const QStringView digits = literal.first(e).sliced(literal.startsWith(u'-') ? 1 : 0);
    qsizetype shift = 0;
    for (const QChar ch : literal.sliced(e + 1)) {
        if (isDigit(ch))
            shift = std::min<qsizetype>(shift * 10 + ch.digitValue(), 100000);
    }
    if (!literal.sliced(e + 1).startsWith(u'-'))
        return true;
    for (qsizetype i = std::max<qsizetype>(digits.size() - shift, 0); i < digits.size(); ++i) {
        if (digits[i] != u'0')
            return false;
    }
    return true;
}

// A number's text under a "." locale, judged against the C library's reading of the literal.
void checkNumberText(const QString &literal, const QString &text) {
    FUZZ_CHECK(isJsonNumber(literal));
    const QByteArray latin = literal.toLatin1();
    // Beyond a double no rounded text is right: the literal stands, for either sign.
    if (outOfRange(latin)) {
        FUZZ_CHECK(text == literal);
        return;
    }
    const double value = std::strtod(latin.constData(), nullptr);
    // Long literals without a point keep every digit when their value is whole and fits in 64
    // bits; such a value is exact in a long double, which has 64 bits of significand.
    static_assert(std::numeric_limits<long double>::digits >= 64);
    if (literal.size() >= 12 && !literal.contains(QLatin1Char('.')) && isWhole(literal)) {
        const long double exact = std::strtold(latin.constData(), nullptr);
        if (exact >= -0x1p63L && exact < 0x1p63L) {
            FUZZ_CHECK(text == QString::number(static_cast<qlonglong>(exact)));
            return;
        }
    }
    FUZZ_CHECK(!text.isEmpty() && !text.startsWith(QLatin1Char('+')));
    FUZZ_CHECK(text != QLatin1String("-0"));
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    const QStringView mantissa = QStringView(text).left(e < 0 ? text.size() : e);
    FUZZ_CHECK(significantDigits(mantissa) <= 15);
    if (mantissa.contains(u'.'))
        FUZZ_CHECK(!mantissa.endsWith(u'0') && !mantissa.endsWith(u'.'));

    const QByteArray textLatin = text.toLatin1();
    char *end = nullptr;
    const double reread = std::strtod(textLatin.constData(), &end);
    FUZZ_CHECK(end == textLatin.constData() + textLatin.size());
    // Rounding to 15 significant digits moves the value by at most half a unit in the 15th digit.
    const double slack = 6e-15 * std::abs(value) + std::numeric_limits<double>::denorm_min();
    FUZZ_CHECK(std::abs(reread - value) <= slack);
    // The exponent form only where the plain one would be a long row of zeros.
    if (e >= 0)
        FUZZ_CHECK(reread != 0 && (std::abs(reread) < 1e-6 || std::abs(reread) >= 1e21));
}

void checkMembers(const QList<JsonMember> &members) {
    for (const JsonMember &member : members) {
        if (member.type != JsonType::String && member.type != JsonType::Number)
            FUZZ_CHECK(member.text.isEmpty());
    }

    // The text of a value under "." and under "," regional settings.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QStringList commaTexts;
    for (const JsonMember &member : members)
        commaTexts.append(valueText(member));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    for (qsizetype i = 0; i < members.size(); ++i) {
        const JsonMember &member = members.at(i);
        const QString text = valueText(member);
        switch (member.type) {
        case JsonType::String:
            FUZZ_CHECK(text == member.text);
            break;
        case JsonType::Number:
            checkNumberText(member.text, text);
            break;
        case JsonType::Object:
        case JsonType::Array:
            FUZZ_CHECK(text.isEmpty());
            break;
        default:
            FUZZ_CHECK(text == QLatin1String(member.type == JsonType::True    ? "true"
                                             : member.type == JsonType::False ? "false"
                                                                              : "null"));
        }
        const bool localised =
            member.type == JsonType::Number && !outOfRange(member.text.toLatin1());
        FUZZ_CHECK(commaTexts.at(i) == (localised ? QString(text).replace(u'.', u',') : text));
    }
}

// The members written out again read back the same.
void checkRewritten(const QList<JsonMember> &members) {
    QString json = QStringLiteral("{");
    for (const JsonMember &member : members) {
        if (json.size() > 1)
            json += QLatin1Char(',');
        appendJsonString(json, member.name);
        json += QLatin1Char(':');
        switch (member.type) {
        case JsonType::String:
            appendJsonString(json, member.text);
            break;
        case JsonType::Number:
            json += member.text;
            break;
        case JsonType::True:
            json += QLatin1String("true");
            break;
        case JsonType::False:
            json += QLatin1String("false");
            break;
        case JsonType::Null:
            json += QLatin1String("null");
            break;
        case JsonType::Object:
            json += QLatin1String("{}");
            break;
        case JsonType::Array:
            json += QLatin1String("[]");
            break;
        }
    }
    json += QLatin1Char('}');
    FUZZ_CHECK(sameMembers(readJsonObject(json), members));
}

// The top-level members as RapidJSON reads the same text: a reader written by others, so that a
// grammar fault of ours shows as a difference.
class OtherReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, OtherReader> {
public:
    bool Null() { return value(JsonType::Null); }
    bool Bool(bool b) { return value(b ? JsonType::True : JsonType::False); }
    bool RawNumber(const char *literal, rapidjson::SizeType length, bool) {
        return value(JsonType::Number, QString::fromLatin1(literal, length));
    }
    bool String(const char *text, rapidjson::SizeType length, bool) {
        return value(JsonType::String, decode(text, length));
    }
    bool Key(const char *text, rapidjson::SizeType length, bool) {
        if (m_depth == 1 && rootIsObject)
            members.append(JsonMember{decode(text, length), JsonType::Null, {}});
        return true;
    }
    bool StartObject() { return enter(JsonType::Object); }
    bool EndObject(rapidjson::SizeType) { return leave(); }
    bool StartArray() { return enter(JsonType::Array); }
    bool EndArray(rapidjson::SizeType) { return leave(); }

    QList<JsonMember> members;
    bool lossy = false; // it turns a lone low surrogate escape into ill-formed UTF-8
    bool rootIsObject = false;

private:
    bool value(JsonType type, const QString &text = {}) {
        if (m_depth == 0) {
            rootIsObject = type == JsonType::Object;
        } else if (m_depth == 1 && rootIsObject) {
            members.last().type = type;
            members.last().text = text;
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
    QString decode(const char *text, rapidjson::SizeType length) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        QString result = decoder.decode(QByteArrayView(text, length));
        lossy = lossy || decoder.hasError();
        return result;
    }
    int m_depth = 0;
};

// Where the other reader can judge the reply, ours must agree. It cannot where the text holds
// what it refuses although JSON allows it (a number beyond a double, a lone surrogate escape) or
// what UTF-8 cannot carry (a lone surrogate in the text itself).
void checkAgainstOtherReader(const QString &reply, const Members &members) {
    if (!QStringView(reply).isValidUtf16())
        return;
    const QByteArray utf8 = (reply.startsWith(QChar(0xFEFF)) ? reply.mid(1) : reply).toUtf8();
    if (utf8.contains('\0')) {
        FUZZ_CHECK(!members);
        return;
    }
    OtherReader other;
    rapidjson::Reader reader;
    rapidjson::StringStream stream(utf8.constData());
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, other);
    if (result.IsError()) {
        if (result.Code() != rapidjson::kParseErrorNumberTooBig &&
            result.Code() != rapidjson::kParseErrorStringUnicodeSurrogateInvalid)
            FUZZ_CHECK(!members);
        return;
    }
    if (other.lossy)
        return;
    FUZZ_CHECK(sameMembers(members, other.rootIsObject ? Members(other.members) : std::nullopt));
}

// The first member of that name, found without the reader's own lookup.
const JsonMember *first(const Members &members, QStringView name) {
    if (!members)
        return nullptr;
    const auto found = std::find_if(members->begin(), members->end(),
                                    [name](const JsonMember &m) { return m.name == name; });
    return found == members->end() ? nullptr : &*found;
}

// A value's text as the readers hand it on, for a member that is not a number.
QString plainValueText(const JsonMember &member) {
    switch (member.type) {
    case JsonType::String:
        return member.text;
    case JsonType::True:
        return QStringLiteral("true");
    case JsonType::False:
        return QStringLiteral("false");
    case JsonType::Null:
        return QStringLiteral("null");
    default:
        return {};
    }
}

void checkLookedUp(const JsonMember &member, const QString &text) {
    if (member.type == JsonType::Number)
        checkNumberText(member.text, text);
    else
        FUZZ_CHECK(text == plainValueText(member));
}

void checkReply(const QString &reply) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const Members members = readJsonObject(reply);
    if (reply.contains(QChar(0)))
        FUZZ_CHECK(!members);
    checkAgainstOtherReader(reply, members);

    // One leading BOM and white space around the value change nothing.
    const QString blanks = QStringLiteral(" \t\r\n");
    FUZZ_CHECK(sameMembers(readJsonObject(QString(reply + blanks)), members));
    if (!reply.startsWith(QChar(0xFEFF))) {
        FUZZ_CHECK(sameMembers(readJsonObject(QString(QChar(0xFEFF) + reply)), members));
        FUZZ_CHECK(sameMembers(readJsonObject(QString(blanks + reply)), members));
    }

    if (members) {
        checkMembers(*members);
        checkRewritten(*members);
    }

    // Success is the first "success" being the literal true or exactly the string "true".
    const JsonMember *success = first(members, u"success");
    FUZZ_CHECK(IsSuccessReply(reply) == (success && (success->type == JsonType::True ||
                                                     (success->type == JsonType::String &&
                                                      success->text == QLatin1String("true")))));

    // Found when "true" occurs anywhere and the object has all three members.
    const std::optional<BarcodeSearchResult> found = ReadBarcodeSearchReply(reply);
    const JsonMember *name = first(members, u"name");
    const JsonMember *guige = first(members, u"guige");
    const JsonMember *price = first(members, u"price");
    FUZZ_CHECK(found.has_value() ==
               (reply.contains(QLatin1String("true")) && name && guige && price));
    if (found) {
        checkLookedUp(*name, found->name);
        checkLookedUp(*guige, found->size);
        checkLookedUp(*price, found->price);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView bytes(data, qsizetype(size));
    if (const std::optional<QString> text = decodeUtf8(bytes))
        checkReply(*text);

    QString utf16(qsizetype(size / sizeof(char16_t)), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, size_t(utf16.size()) * sizeof(char16_t));
    checkReply(utf16);
    return 0;
}
