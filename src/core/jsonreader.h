#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace veltaro {

enum class JsonType { Null, False, True, Number, String, Object, Array };

// One member of a reply object. Nested objects and arrays keep only their type: nothing in a
// reply is read below the top level.
struct JsonMember {
    QString name;
    JsonType type = JsonType::Null;
    QString text; // a string's contents or a number's literal; empty otherwise
};

// The members of a reply that is one JSON object, in reply order and with repeated names kept.
// nullopt for any other text: unparseable (a raw U+0000 included) or a top-level value that is not
// an object. One leading U+FEFF is ignored. Whatever RFC 8259 allows is read: a number keeps its
// literal however large, and a lone surrogate escape gives that code unit.
std::optional<QList<JsonMember>> readJsonObject(QStringView reply);

// The first member of exactly that name.
const JsonMember *findMember(const QList<JsonMember> &members, QStringView name);

// The text of a value as the reply readers take it: a string's contents, "true", "false", "null",
// a number in the notation of QLocale() (its literal when beyond the range of a double), the empty
// text for an object or an array.
QString valueText(const JsonMember &member);

} // namespace veltaro
