#include "standin/requestparser.h"

#include "standin/decimal.h"

#include "core/result.h"

#include <rapidjson/document.h>
#include <string_view>
#include <unordered_set>

namespace veltaro::standin {

namespace {

using JsonValue = rapidjson::Value;

// Our client nests two levels; the limit keeps the duplicate check's recursion small.
constexpr int kMaxDepth = 16;
// A stock-take push carries one row; the limit bounds one transaction.
constexpr rapidjson::SizeType kMaxRows = 1000;

Result<> checkNames(const JsonValue &value, int depth) {
    if (depth > kMaxDepth)
        return Result<>::failure(QStringLiteral("the JSON is nested too deeply"));
    if (value.IsArray()) {
        for (const JsonValue &element : value.GetArray()) {
            if (Result<> checked = checkNames(element, depth + 1); !checked)
                return checked;
        }
    }
    if (!value.IsObject())
        return {};
    // A set, not a comparison of every pair: a body of many members must not cost its square.
    std::unordered_set<std::string_view> names;
    for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
        if (!names.emplace(member->name.GetString(), member->name.GetStringLength()).second) {
            // A repeated member would leave open which of its values counts.
            return Result<>::failure(QStringLiteral("a member name appears twice"));
        }
        if (Result<> checked = checkNames(member->value, depth + 1); !checked)
            return checked;
    }
    return {};
}

// Reads the members of one request object, keeping the first problem met.
class MemberReader {
public:
    explicit MemberReader(const JsonValue &object)
        : m_object(object) {}

    QString problem() const { return m_problem; }

    // A string member that may be absent; absent gives the empty text.
    QString optionalText(const char *name) {
        const auto member = m_object.FindMember(name);
        if (member == m_object.MemberEnd())
            return QString(QLatin1String(""));
        if (!member->value.IsString()) {
            refuse(QStringLiteral("\"%1\" must be a string").arg(QLatin1String(name)));
            return {};
        }
        return QString::fromUtf8(member->value.GetString(), member->value.GetStringLength());
    }

    // A string member that must be present and hold more than blanks.
    QString requiredText(const char *name) {
        const bool present = m_object.HasMember(name);
        QString text = optionalText(name);
        if (m_problem.isEmpty() && (!present || text.trimmed().isEmpty()))
            refuse(QStringLiteral("\"%1\" is missing").arg(QLatin1String(name)));
        return text;
    }

    std::optional<ExactNumber> optionalPrice(const char *name) {
        if (!m_object.HasMember(name))
            return std::nullopt;
        return number(name, optionalText(name), kPriceFractionDigits,
                      QStringLiteral("a price: digits with at most one \".\" and two decimals"));
    }

    ExactNumber requiredQuantity(const char *name) {
        return number(name, requiredText(name), kQuantityFractionDigits,
                      QStringLiteral("a quantity: digits with at most one \".\" and six decimals"))
            .value_or(ExactNumber{});
    }

    void refuse(const QString &problem) {
        if (m_problem.isEmpty())
            m_problem = problem;
    }

private:
    std::optional<ExactNumber> number(const char *name, const QString &text, int fractionDigits,
                                      const QString &expected) {
        if (!m_problem.isEmpty())
            return std::nullopt;
        const std::optional<qint64> scaled = parseDecimal(text, fractionDigits);
        if (!scaled) {
            refuse(QStringLiteral("\"%1\" is not %2").arg(QLatin1String(name), expected));
            return std::nullopt;
        }
        return ExactNumber{text, *scaled};
    }

    const JsonValue &m_object;
    QString m_problem;
};

// Parses the body and hands its top-level object to read, which fills the request.
template <typename T, typename Read> Parsed<T> parseObject(const QByteArray &body, Read read) {
    rapidjson::Document document;
    // Iterative parsing keeps deeply nested input from exhausting the stack.
    document.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(
        body.constData(), size_t(body.size()));
    if (document.HasParseError())
        return {std::nullopt, QStringLiteral("the body is not valid JSON")};
    if (!document.IsObject())
        return {std::nullopt, QStringLiteral("the body is not a JSON object")};
    if (const Result<> checked = checkNames(document, 0); !checked)
        return {std::nullopt, checked.error()};
    MemberReader reader(document);
    T value = read(reader, document);
    if (!reader.problem().isEmpty())
        return {std::nullopt, reader.problem()};
    return {std::move(value), {}};
}

} // namespace

Parsed<LoginRequest> parseLoginRequest(const QByteArray &body) {
    return parseObject<LoginRequest>(body, [](MemberReader &reader, const JsonValue &) {
        LoginRequest request;
        request.shopId = reader.requiredText("shopid");
        reader.optionalText("fendian");
        // A password is taken as it was typed: blanks are part of it.
        request.password = reader.optionalText("password");
        if (request.password.isEmpty())
            reader.refuse(QStringLiteral("\"password\" is missing"));
        return request;
    });
}

Parsed<QString> parseBarcodeSearchRequest(const QByteArray &body) {
    return parseObject<QString>(body, [](MemberReader &reader, const JsonValue &) {
        return reader.requiredText("barcode");
    });
}

Parsed<StockIn> parseGoodsAddRequest(const QByteArray &body) {
    return parseObject<StockIn>(body, [](MemberReader &reader, const JsonValue &) {
        StockIn in;
        in.shopId = reader.requiredText("shopid");
        in.fendian = reader.optionalText("fendian");
        in.barcode = reader.requiredText("barcode");
        in.name = reader.optionalText("name");
        in.goodsNo = reader.optionalText("goods_no");
        in.costPrice = reader.optionalPrice("costprice");
        in.price = reader.optionalPrice("price");
        in.price2 = reader.optionalPrice("price2");
        // A stock-in without a quantity would book nothing: the form marks it as required.
        in.amount = reader.requiredQuantity("amount");
        in.guige = reader.optionalText("guige");
        return in;
    });
}

Parsed<StockTake> parseStockTakeRequest(const QByteArray &body) {
    return parseObject<StockTake>(body, [](MemberReader &reader, const JsonValue &object) {
        StockTake take;
        take.shopId = reader.requiredText("shopid");
        take.fendian = reader.optionalText("fendian");
        const auto rows = object.FindMember("rows");
        if (rows == object.MemberEnd()) {
            reader.refuse(QStringLiteral("\"rows\" is missing"));
            return take;
        }
        if (!rows->value.IsArray() || rows->value.Empty()) {
            reader.refuse(QStringLiteral("\"rows\" must be a non-empty array of rows"));
            return take;
        }
        if (rows->value.Size() > kMaxRows) {
            reader.refuse(QStringLiteral("\"rows\" holds more than %1 rows").arg(kMaxRows));
            return take;
        }
        for (const JsonValue &row : rows->value.GetArray()) {
            if (!row.IsObject()) {
                reader.refuse(QStringLiteral("every row must be a JSON object"));
                return take;
            }
            MemberReader rowReader(row);
            StockCount count;
            count.barcode = rowReader.requiredText("barcode");
            count.amount = rowReader.requiredQuantity("amount");
            if (!rowReader.problem().isEmpty()) {
                reader.refuse(rowReader.problem());
                return take;
            }
            take.rows.append(count);
        }
        return take;
    });
}

} // namespace veltaro::standin
