#pragma once

#include <QChar>

// What the window's fields admit, shared with everything else that fills a request from text.
namespace veltaro {

// The most characters (UTF-16 code units) that the operator can enter into each field.
inline constexpr int kBarcodeLimit = 30;
inline constexpr int kNameLimit = 50;
inline constexpr int kGoodsNoLimit = 30;
inline constexpr int kSizeLimit = 15;
inline constexpr int kQuantityLimit = 8;
inline constexpr int kShopIdLimit = 6;
inline constexpr int kPasswordLimit = 20;

// A quantity holds digits and "." only; the dots are not counted.
inline bool isQuantityCharacter(QChar c) {
    return c == u'.' || (c >= u'0' && c <= u'9');
}

} // namespace veltaro
