#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace veltaro {

// Appends the text as a JSON string. Only the quotation mark, the reverse solidus and characters
// below U+0020 are escaped; "/" and everything beyond ASCII stay as they are, which is what the
// service expects byte for byte once the text is encoded in UTF-8.
void appendJsonString(QString &out, QStringView text);

// A JSON object written compactly, its members in the order added.
class JsonObjectWriter {
public:
    void addString(QStringView name, QStringView value);
    void addObjectArray(QStringView name, const QList<JsonObjectWriter> &elements);

    QString toJson() const;

private:
    void addName(QStringView name);

    QString m_members;
};

} // namespace veltaro
