#include "core/jsonreader.h"

#include "core/decimaltext.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace veltaro {
namespace {

// Reads RFC 8259 directly from UTF-16. Nothing that the grammar allows makes a reply unreadable:
// numbers of any size keep their literal, and a lone surrogate escape is that code unit, which
// QString can hold. Nesting is tracked on a heap stack so that deep replies cannot exhaust the
// call stack.
class ObjectReader {
public:
    explicit ObjectReader(QStringView text)
        : m_text(text) {}

    std::optional<QList<JsonMember>> read() {
        skipBlanks();
        if (!take(u'{'))
            return std::nullopt;
        open('}');
        if (!readNested())
            return std::nullopt;
        skipBlanks();
        if (m_pos != m_text.size())
            return std::nullopt;
        return m_members;
    }

private:
    bool atTopLevel() const { return m_open.size() == 1; }

    void open(char close) {
        m_open.append(close);
        m_justOpened = true;
    }

    // Members, elements, separators and closings, until the outer object has closed.
    bool readNested() {
        while (!m_open.isEmpty()) {
            skipBlanks();
            const char close = m_open.back();
            if (take(QChar::fromLatin1(close))) {
                m_open.chop(1);
                m_justOpened = false;
                continue;
            }
            if (!m_justOpened && !take(u','))
                return false;
            m_justOpened = false;
            if (close == '}' ? !readMember() : !readValue())
                return false;
        }
        return true;
    }

    bool readMember() {
        skipBlanks();
        const bool topLevel = atTopLevel();
        QString name;
        if (!readString(topLevel ? &name : nullptr))
            return false;
        if (topLevel)
            m_members.append(JsonMember{std::move(name), JsonType::Null, {}});
        skipBlanks();
        return take(u':') && readValue();
    }

    // One value; an object or an array is only opened, and readNested() goes on inside it.
    bool readValue() {
        skipBlanks();
        const bool topLevel = atTopLevel();
        if (m_pos == m_text.size())
            return false;
        const QChar next = m_text[m_pos];
        JsonType type;
        QString text;
        if (next == u'{' || next == u'[') {
            ++m_pos;
            type = next == u'{' ? JsonType::Object : JsonType::Array;
            open(next == u'{' ? '}' : ']');
        } else if (next == u'"') {
            type = JsonType::String;
            if (!readString(topLevel ? &text : nullptr))
                return false;
        } else if (next == u'-' || isDigit(next)) {
            type = JsonType::Number;
            if (!readNumber(topLevel ? &text : nullptr))
                return false;
        } else if (takeWord(u"true")) {
            type = JsonType::True;
        } else if (takeWord(u"false")) {
            type = JsonType::False;
        } else if (takeWord(u"null")) {
            type = JsonType::Null;
        } else {
            return false;
        }
        if (topLevel) {
            m_members.last().type = type;
            m_members.last().text = std::move(text);
        }
        return true;
    }

    // Checks a string and, unless `out` is null, appends its contents: below the top level
    // nothing is kept, so nothing is copied.
    bool readString(QString *out) {
        if (!take(u'"'))
            return false;
        while (m_pos < m_text.size()) {
            // Plain runs are copied whole: a reply may hold megabytes of text.
            const qsizetype runStart = m_pos;
            while (m_pos < m_text.size() && isPlain(m_text[m_pos]))
                ++m_pos;
            if (out)
                *out += m_text.sliced(runStart, m_pos - runStart);
            if (m_pos == m_text.size())
                return false;
            const QChar ch = m_text[m_pos++];
            if (ch == u'"')
                return true;
            if (ch != u'\\')
                return false;
            if (m_pos == m_text.size())
                return false;
            char16_t unit = 0;
            switch (m_text[m_pos++].unicode()) {
            case u'"':
                unit = u'"';
                break;
            case u'\\':
                unit = u'\\';
                break;
            case u'/':
                unit = u'/';
                break;
            case u'b':
                unit = u'\b';
                break;
            case u'f':
                unit = u'\f';
                break;
            case u'n':
                unit = u'\n';
                break;
            case u'r':
                unit = u'\r';
                break;
            case u't':
                unit = u'\t';
                break;
            case u'u':
                // Each escape is one UTF-16 code unit, so a pair needs no joining.
                for (int i = 0; i < 4; ++i) {
                    const int digit = m_pos < m_text.size() ? hexValue(m_text[m_pos++]) : -1;
                    if (digit < 0)
                        return false;
                    unit = char16_t(unit * 16 + digit);
                }
                break;
            default:
                return false;
            }
            if (out)
                *out += QChar(unit);
        }
        return false;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool readNumber(QString *literal) {
        const qsizetype start = m_pos;
        take(u'-');
        if (!take(u'0') && skipDigits() == 0)
            return false;
        if (take(u'.') && skipDigits() == 0)
            return false;
        if (take(u'e') || take(u'E')) {
            if (!take(u'+'))
                take(u'-');
            if (skipDigits() == 0)
                return false;
        }
        if (literal)
            *literal = m_text.sliced(start, m_pos - start).toString();
        return true;
    }

    qsizetype skipDigits() {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
            ++m_pos;
        return m_pos - start;
    }

    void skipBlanks() {
        while (m_pos < m_text.size()) {
            const char16_t ch = m_text[m_pos].unicode();
            if (ch != u' ' && ch != u'\t' && ch != u'\n' && ch != u'\r')
                return;
            ++m_pos;
        }
    }

    bool take(QChar ch) {
        if (m_pos == m_text.size() || m_text[m_pos] != ch)
            return false;
        ++m_pos;
        return true;
    }

    bool takeWord(QStringView word) {
        if (!m_text.sliced(m_pos).startsWith(word))
            return false;
        m_pos += word.size();
        return true;
    }

    static bool isPlain(QChar ch) { return ch.unicode() >= 0x20 && ch != u'"' && ch != u'\\'; }
    static bool isDigit(QChar ch) { return ch >= u'0' && ch <= u'9'; }
    static int hexValue(QChar ch) {
        if (isDigit(ch))
            return ch.unicode() - u'0';
        if (ch >= u'a' && ch <= u'f')
            return ch.unicode() - u'a' + 10;
        if (ch >= u'A' && ch <= u'F')
            return ch.unicode() - u'A' + 10;
        return -1;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    QByteArray m_open; // the closing character of each object or array we are inside
    bool m_justOpened = false;
    QList<JsonMember> m_members;
};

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

std::optional<QList<JsonMember>> readJsonObject(QStringView reply) {
    if (reply.startsWith(QChar(0xFEFF)))
        reply = reply.mid(1);
    return ObjectReader(reply).read();
}

const JsonMember *findMember(const QList<JsonMember> &members, QStringView name) {
    for (const JsonMember &member : members) {
        if (member.name == name)
            return &member;
    }
    return nullptr;
}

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

} // namespace veltaro
