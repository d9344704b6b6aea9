#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace veltaro {

// A reply body as PostJson hands it on: decoded from UTF-8, a leading BOM kept as U+FEFF;
// nullopt when the bytes are not valid UTF-8. No replacement characters: one invalid sequence
// fails the whole text.
std::optional<QString> decodeUtf8(QByteArrayView bytes);

} // namespace veltaro
