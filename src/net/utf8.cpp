/*
 * Decodes in one stateless call, so an incomplete sequence at the end counts as an error instead
 * of waiting for more bytes.
 */
#include "net/utf8.h"

#include <QStringDecoder>

namespace veltaro {

std::optional<QString> decodeUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace veltaro
