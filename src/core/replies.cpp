#include "core/decimaltext.h"
#include "core/jsonreader.h"
#include "core/messages.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace veltaro {
namespace {

// The value of a literal without a fraction part, when it is whole and fits in 64 bits.
std::optional<qlonglong> exactWhole(QStringView literal) {
    const qsizetype e = literal.indexOf(u'e', 0, Qt::CaseInsensitive);
    QStringView mantissa = e < 0 ? literal : literal.first(e);
    const bool negative = mantissa.startsWith(u'-');
    if (negative)
        mantissa = mantissa.sliced(1);
    while (mantissa.size() > 1 && mantissa.startsWith(u'0'))
        mantissa = mantissa.sliced(1);
    if (mantissa == u"0")
        return 0;

    // Capped well beyond the 19 digits of 64 bits, so that no exponent overflows.
    constexpr qsizetype kCap = 1000;
    qsizetype exponent = 0;
    if (e >= 0) {
        QStringView digits = literal.sliced(e + 1);
        const bool down = digits.startsWith(u'-');
        if (down || digits.startsWith(u'+'))
            digits = digits.sliced(1);
        for (const QChar digit : digits)
            exponent = std::min(exponent * 10 + (digit.unicode() - u'0'), kCap);
        if (down)
            exponent = -exponent;
    }
    QString digits = mantissa.toString();
    if (exponent < 0) {
        if (-exponent >= digits.size() ||
            QStringView(digits).last(-exponent).count(u'0') != -exponent)
            return std::nullopt;
        digits.chop(-exponent);
    } else if (digits.size() + exponent <= 19) {
        digits += QString(exponent, u'0');
    } else {
        return std::nullopt;
    }
    bool fits = false;
    const qlonglong value = (negative ? u'-' + digits : digits).toLongLong(&fits);
    return fits ? std::optional<qlonglong>(value) : std::nullopt;
}

// Long literals without a fraction, such as barcodes sent as numbers, keep every digit; a double
// would round them.
QString numberText(const QString &literal, const QLocale &locale) {
    if (literal.size() >= 12 && !literal.contains(QLatin1Char('.'))) {
        if (const std::optional<qlonglong> whole = exactWhole(literal))
            return QString::number(*whole);
    }
    // The reader has checked the literal's grammar.
    const double value = QLocale::c().toDouble(literal);
    // Beyond the range of a double no rounded text is right; the literal is, whatever its sign.
    if (!std::isfinite(value))
        return literal;
    return compactDecimalText(value, locale.decimalPoint());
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
