/*
 * Builds the JSON reply bodies with rapidjson. ReplyWriter opens an object and writes "success"
 * first, text() adds string members in the order it is called, and finish() closes the object and
 * copies the buffer out as bytes.
 */
#include "standin/replies.h"

#include "standin/decimal.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace veltaro::standin {

namespace {

class ReplyWriter {
public:
    explicit ReplyWriter(bool success)
        : m_writer(m_buffer) {
        // m_buffer is declared before m_writer, so the buffer already exists when the writer is
        // built on it and starts writing here.
        m_writer.StartObject();
        m_writer.Key("success");
        m_writer.Bool(success);
    }

    ReplyWriter &text(const char *name, const QString &value) {
        const QByteArray utf8 = value.toUtf8();
        m_writer.Key(name);
        // Passing the byte length writes the whole UTF-8 text, even one that holds a NUL
        // character.
        m_writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
        return *this;
    }

    QByteArray finish() {
        m_writer.EndObject();
        return QByteArray(m_buffer.GetString(), qsizetype(m_buffer.GetSize()));
    }

private:
    rapidjson::StringBuffer m_buffer;
    rapidjson::Writer<rapidjson::StringBuffer> m_writer;
};

} // namespace

QByteArray successReply() {
    return ReplyWriter(true).finish();
}

QByteArray failureReply(const QString &message) {
    // Checked only in debug builds; a release build passes any message through unchecked.
    Q_ASSERT(!message.contains(QLatin1String("true")));
    return ReplyWriter(false).text("message", message).finish();
}

QByteArray goodsReply(const Goods &goods) {
    // The price goes out as decimal text made from the integer cents, never as a JSON number.
    return ReplyWriter(true)
        .text("name", goods.name)
        .text("guige", goods.guige)
        .text("price", formatDecimal(goods.priceCents, kPriceFractionDigits, kPriceFractionDigits))
        .finish();
}

} // namespace veltaro::standin
