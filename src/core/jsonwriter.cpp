/*
 * Builds compact JSON text. appendJsonString escapes one string, and JsonObjectWriter collects its
 * members as text without the braces until toJson() wraps them.
 */
#include "core/jsonwriter.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace veltaro {

namespace {

// Characters written as a reverse solidus and one letter.
constexpr std::pair<char16_t, char> kShortEscapes[] = {
    {u'"', '"'},  {u'\\', '\\'}, {u'\b', 'b'}, {u'\t', 't'},
    {u'\n', 'n'}, {u'\f', 'f'},  {u'\r', 'r'},
};

} // namespace

void appendJsonString(QString &out, QStringView text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
        // A linear search over seven entries; a character found there takes its short escape
        // before any other rule applies.
        const auto *escape =
            std::find_if(std::begin(kShortEscapes), std::end(kShortEscapes),
                         [code](const auto &entry) { return entry.first == code; });
        if (escape != std::end(kShortEscapes)) {
            out += QLatin1Char('\\');
            out += QLatin1Char(escape->second);
        } else if (code < 0x20) {
            out += QLatin1String("\\u00");
            out += QLatin1Char(hexDigits[code >> 4]);
            out += QLatin1Char(hexDigits[code & 0xF]);
        } else {
            out += ch;
        }
    }
    out += QLatin1Char('"');
}

void JsonObjectWriter::addName(QStringView name) {
    // Every earlier member left text behind, so a comma is needed exactly when m_members is not
    // empty. Repeated names are not checked and are written twice.
    if (!m_members.isEmpty())
        m_members += QLatin1Char(',');
    appendJsonString(m_members, name);
    m_members += QLatin1Char(':');
}

void JsonObjectWriter::addString(QStringView name, QStringView value) {
    addName(name);
    appendJsonString(m_members, value);
}

void JsonObjectWriter::addObjectArray(QStringView name, const QList<JsonObjectWriter> &elements) {
    addName(name);
    m_members += QLatin1Char('[');
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0)
            m_members += QLatin1Char(',');
        // Each element is written whole through its own toJson(); an empty list gives "[]".
        m_members += elements.at(i).toJson();
    }
    m_members += QLatin1Char(']');
}

QString JsonObjectWriter::toJson() const {
    // A writer with no members gives "{}".
    return QLatin1Char('{') + m_members + QLatin1Char('}');
}

} // namespace veltaro
