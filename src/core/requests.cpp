/*
 * Builds the JSON request bodies for the service, one function per request, each writing its
 * members in a fixed order through JsonObjectWriter. Every request except the barcode search names
 * branch kBranch under "fendian". Text members are left out when empty, while the three prices are
 * always written as plain decimals with "." as the separator. Barcodes lose leading and trailing
 * blanks first.
 */
#include "core/decimaltext.h"
#include "core/jsonwriter.h"
#include "core/messages.h"

namespace veltaro {
namespace {

// Requests always name branch 0.
constexpr QStringView kBranch = u"0";

// An empty value is never sent as "": the member is left out instead.
void addUnlessEmpty(JsonObjectWriter &object, QStringView name, const QString &value) {
    if (!value.isEmpty())
        object.addString(name, value);
}

} // namespace

QString trimmedText(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code unit at or below 0x20 counts as blank, so control characters go too, but nothing
    // above it does; an all-blank text gives an empty string.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString PriceText(double value) {
    // The separator is fixed to "." and does not follow the locale the price fields use.
    return plainDecimalText(value, u".");
}

QString BuildLoginRequest(const QString &shopId, const QString &password) {
    JsonObjectWriter request;
    addUnlessEmpty(request, u"shopid", shopId);
    request.addString(u"fendian", kBranch);
    addUnlessEmpty(request, u"password", password);
    return request.toJson();
}

QString BuildBarcodeSearchRequest(const QString &barcode) {
    JsonObjectWriter request;
    addUnlessEmpty(request, u"barcode", trimmedText(barcode));
    return request.toJson();
}

QString BuildGoodsAddRequest(const GoodsAddInput &goods) {
    JsonObjectWriter request;
    addUnlessEmpty(request, u"shopid", goods.shopId);
    request.addString(u"fendian", kBranch);
    addUnlessEmpty(request, u"barcode", trimmedText(goods.barcode));
    addUnlessEmpty(request, u"name", goods.name);
    addUnlessEmpty(request, u"goods_no", goods.goodsNo);
    // Prices are written even when zero; only the text members go through addUnlessEmpty.
    request.addString(u"costprice", PriceText(goods.costPrice));
    request.addString(u"price", PriceText(goods.price));
    request.addString(u"price2", PriceText(goods.memberPrice));
    // The quantity is sent as the text given, with no conversion to a number.
    addUnlessEmpty(request, u"amount", goods.quantity);
    addUnlessEmpty(request, u"guige", goods.size);
    return request.toJson();
}

QString BuildStockTakeRequest(const QString &shopId, const QString &barcode,
                              const QString &amount) {
    JsonObjectWriter row;
    // A row with a blank barcode and an empty amount becomes an empty object, but it is still
    // sent; rows always holds exactly one element.
    addUnlessEmpty(row, u"barcode", trimmedText(barcode));
    addUnlessEmpty(row, u"amount", amount);

    JsonObjectWriter request;
    addUnlessEmpty(request, u"shopid", shopId);
    request.addString(u"fendian", kBranch);
    request.addObjectArray(u"rows", {row});
    return request.toJson();
}

} // namespace veltaro
