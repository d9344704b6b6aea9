#pragma once

#include "standin/records.h"

#include <QByteArray>
#include <QString>

// Reply bodies: one JSON object led by "success". A failure never holds the four letters the
// client's barcode lookup looks for, so a refused lookup can never pass for a found one.
namespace veltaro::standin {

inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";

QByteArray successReply();
// message is one of the stand-in's own fixed texts, never text taken from a request.
QByteArray failureReply(const QString &message);
QByteArray goodsReply(const Goods &goods);

} // namespace veltaro::standin
