// The reply readers on any bytes: decoded as the transport decodes them, and taken as raw UTF-16.

#include "core/jsonreader.h"
#include "core/jsonwriter.h"
#include "core/messages.h"
#include "fuzzcheck.h"
#include "net/postjson.h"

#include <QLocale>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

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

// A number's text under a "." locale, judged against the C library's reading of the literal.
void checkNumberText(const QString &literal, const QString &text) {
    FUZZ_CHECK(isJsonNumber(literal));
    const QByteArray latin = literal.toLatin1();
    const double value = std::strtod(latin.constData(), nullptr);
    if (!std::isfinite(value)) {
        FUZZ_CHECK(text == QLatin1String(value < 0 ? "-inf" : "inf"));
        return;
    }
    // Long whole literals keep every digit when they fit in 64 bits.
    const bool whole = !literal.contains(QLatin1Char('.')) && !literal.contains(QLatin1Char('e')) &&
                       !literal.contains(QLatin1Char('E'));
    if (literal.size() >= 12 && whole) {
        errno = 0;
        std::strtoll(latin.constData(), nullptr, 10);
        if (errno != ERANGE) {
            FUZZ_CHECK(text == literal);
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
        FUZZ_CHECK(QStringView(member.name).isValidUtf16());
        switch (member.type) {
        case JsonType::String:
            FUZZ_CHECK(QStringView(member.text).isValidUtf16());
            break;
        case JsonType::Number:
            break;
        default:
            FUZZ_CHECK(member.text.isEmpty());
        }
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
        FUZZ_CHECK(commaTexts.at(i) ==
                   (member.type == JsonType::Number ? QString(text).replace(u'.', u',') : text));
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

void checkReply(const QString &reply) {
    const Members members = readJsonObject(reply);
    if (reply.contains(QChar(0)))
        FUZZ_CHECK(!members);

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

    const JsonMember *success = members ? findMember(*members, u"success") : nullptr;
    const bool isSuccess = IsSuccessReply(reply);
    FUZZ_CHECK(isSuccess == (success && valueText(*success) == QLatin1String("true")));
    if (isSuccess)
        FUZZ_CHECK(success->type == JsonType::True || success->type == JsonType::String);

    const std::optional<BarcodeSearchResult> found = ReadBarcodeSearchReply(reply);
    if (!reply.contains(QLatin1String("true")) || !members) {
        FUZZ_CHECK(!found);
        return;
    }
    const JsonMember *name = findMember(*members, u"name");
    const JsonMember *guige = findMember(*members, u"guige");
    const JsonMember *price = findMember(*members, u"price");
    FUZZ_CHECK(found.has_value() == (name && guige && price));
    if (found) {
        FUZZ_CHECK(found->name == valueText(*name));
        FUZZ_CHECK(found->guige == valueText(*guige));
        FUZZ_CHECK(found->price == valueText(*price));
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
