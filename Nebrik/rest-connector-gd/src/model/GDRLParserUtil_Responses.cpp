// The reply conversions: the gateway's transaction reply into the gateway
// SDK's sale, refund and plain responses, and the transaction list's
// summaries into the SDK's entries.
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include "Nebrik/common/src/CoreCurrencyTable.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLReceiptFields.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace trovix {

namespace {

using Field = GDJSONModel::Field;

// Only a value that already holds text comes through. A number or a boolean in a text field reads
// as absent and is not converted.
CorePropertyObject::Text text(const Field& v) {
    if (v && v->ifText()) return *v->ifText();
    return std::nullopt;
}

// A missing key becomes an empty field, so the result can go straight into text() or replyNumber()
// without a null check.
Field member(const platform::Dictionary& object, const char* key) {
    const platform::Value* v = object.get(key);
    if (!v) return std::nullopt;
    return *v;
}

// std::to_chars ignores the locale, so the decimal separator stays a point. The largest double has
// 309 digits before the point, so 400 characters also leave room for the sign, the point and two
// decimals. 12.5 gives "12.50".
std::string fixedTwoPlaces(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return "0.00";
    return std::string(buffer, result.ptr);
}

// The shortest text that reads back as the value, without an exponent.
std::string plainDecimal(const platform::Value& original, double value) {
    // Whole numbers are printed from the stored integer and not from the double, which would lose
    // digits above 2^53.
    if (const auto* s = original.ifSigned()) return std::to_string(*s);
    if (const auto* u = original.ifUnsigned()) return std::to_string(*u);
    char buffer[400];
    // With no precision given, std::to_chars writes just the digits needed to read the same double
    // back: 12.5 gives "12.5" and not "12.50".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) return fixedTwoPlaces(value);
    return std::string(buffer, result.ptr);
}

// The values every kind of response takes.
void fillCommon(const GDRLTransactionResponse& reply, CoreResponse& response) {
    // The authorized amount is left to the callers, because a refund formats it differently from a
    // sale or a plain response.
    response.setUniqueRef(text(reply.uniqueRef()));
    response.setApprovalCode(text(reply.approvalCode()));
    response.setCurrency(CoreCurrencyTable::currencyForCode(text(reply.currency())));
    response.setAvsResponseCode(text(reply.aVSResponseCode()));
    response.setDateTime(text(reply.dateTime()));
    response.setDescriptionCode(text(reply.descriptionCode()));
    response.setCode(text(reply.code()));
}

// An amount that is missing or not a number becomes "0.00" here, whereas a refund leaves its
// amount unset.
std::string amountTwoPlaces(const GDRLTransactionResponse& reply) {
    return fixedTwoPlaces(GDRLParserUtil::replyNumber(reply.authorizedAmount()).value_or(0.0));
}

// The input method of a receipt's "transactionType": 1-6 give 0-5.
int inputMethodOf(const platform::Dictionary& receipt) {
    const auto number = GDRLParserUtil::replyNumber(member(receipt, GDRLReceiptFields::kKeyTransactionType));
    if (!number) return 0;
    // The range is checked on the double before the cast, so a huge number cannot overflow the
    // int. 6.9 is cut to 6 and gives 5; 0.5 is cut to 0, falls outside the range and gives 0. A
    // result of 0 therefore stands for type 1 as well as for a missing or unknown type.
    const double whole = std::trunc(*number);
    return whole >= 1 && whole <= 6 ? static_cast<int>(whole) - 1 : 0;
}

// The hex text serves both as the key looked up in the receipt and as the tag's own hex. A tag
// missing from the receipt still yields an entry, with empty text as its value.
std::shared_ptr<CoreEmvTag> receiptTag(const platform::Dictionary& receiptTags, const char* description,
                                       const char* hex) {
    auto tag = std::make_shared<CoreEmvTag>();
    tag->setEmvDescription(std::string(description));
    tag->setHex(std::string(hex));
    tag->setValue(text(member(receiptTags, hex)).value_or(""));
    return tag;
}

// The reply's own tags come first, in their order, followed by the two receipt tags. The list thus
// has at least two entries, even for a reply without tags.
std::vector<std::shared_ptr<CoreEmvTag>> saleTagList(const GDRLTransactionResponse& reply) {
    std::vector<std::shared_ptr<CoreEmvTag>> list;
    for (const auto& wire : reply.emvTags().elementsOf<GDRLEmvTag>()) {
        auto tag = std::make_shared<CoreEmvTag>();
        const auto decimal = GDRLParserUtil::replyNumber(wire->decimal());
        // Casting a double outside the 64-bit range is undefined, and the limit of 9.2e18 lies
        // just below 2^63. A larger or unreadable number leaves the decimal unset; a fraction is
        // cut off.
        if (decimal && std::fabs(*decimal) < 9.2e18) tag->setDecimal(static_cast<std::int64_t>(*decimal));
        tag->setEmvDescription(text(wire->_description()));
        tag->setHex(text(wire->hex()));
        tag->setValue(text(wire->value()));
        list.push_back(std::move(tag));
    }
    // The empty dictionary is static so that the reference below has something to bind to when the
    // receipt has no tags or holds another type under that key.
    static const platform::Dictionary none;
    const platform::Value* tags = reply.receiptFields().get(GDRLReceiptFields::kKeyEmvTags);
    const platform::Dictionary& receiptTags = tags && tags->ifDictionary() ? *tags->ifDictionary() : none;
    list.push_back(receiptTag(receiptTags, "RECEIPT AID", "9F06"));
    list.push_back(receiptTag(receiptTags, "RECEIPT ARQC", "9F26"));
    return list;
}

}  // namespace

std::optional<double> GDRLParserUtil::replyNumber(const GDJSONModel::Field& value) {
    // A boolean is turned away before the general conversion at the end, so true or false cannot
    // pass for an amount.
    if (!value || value->ifBool()) return std::nullopt;
    if (const auto* t = value->ifText()) {
        // Wholly a number, with no blanks around it.
        if (t->empty() || std::isspace(static_cast<unsigned char>(t->front()))) return std::nullopt;
        double number = 0;
        // The end pointer must reach the end of the text, so "12.50" gives 12.5 while "12.50 EUR"
        // gives nothing.
        const auto result = std::from_chars(t->data(), t->data() + t->size(), number);
        if (result.ec != std::errc() || result.ptr != t->data() + t->size()) return std::nullopt;
        // std::from_chars also accepts "inf" and "nan", which must not reach the amount formatting
        // or the casts.
        if (!std::isfinite(number)) return std::nullopt;
        return number;
    }
    const auto number = value->toDouble();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

std::shared_ptr<CoreSaleResponse> GDRLParserUtil::parseTransactionResponseCoreSale(
    const GDRLTransactionResponse& response, const CoreSale& sale) {
    auto out = std::make_shared<CoreSaleResponse>();
    fillCommon(response, *out);
    out->setAuthorizedAmount(amountTwoPlaces(response));
    const platform::Dictionary& receipt = response.receiptFields();
    out->setCardHolderName(text(member(receipt, GDRLReceiptFields::kKeyCardHolderName)));
    out->setCardNumber(text(member(receipt, GDRLReceiptFields::kKeyMaskedPan)));
    out->setExpiryDate(text(member(receipt, GDRLReceiptFields::kKeyExpiryDate)));
    // The card type is taken from the request's sale and not from the reply; the refund
    // conversion, which is given no request, reads it from the receipt.
    out->setCardType(sale.cardType());
    out->setSecureCardReference(text(response.secureCardReference()));
    out->setSecureCardMerchantRef(text(response.secureCardMerchantRef()));
    out->setInputMethod(inputMethodOf(receipt));
    // Exactly an EMV sale; a class derived from it gets no list.
    if (typeid(sale) == typeid(CoreSaleEmv)) out->setEmvTagListArray(saleTagList(response));
    return out;
}

std::shared_ptr<CoreRefundResponse> GDRLParserUtil::parseTransactionResponseCoreRefund(
    const GDRLTransactionResponse& response) {
    auto out = std::make_shared<CoreRefundResponse>();
    fillCommon(response, *out);
    // An amount sent as text is formatted from the parsed number, so "12.50" comes out as "12.5".
    // One sent as a number is passed on in its original form, which keeps integers exact. A
    // missing or unreadable amount is left unset.
    if (const auto amount = replyNumber(response.authorizedAmount())) {
        const auto& value = *response.authorizedAmount();
        out->setAuthorizedAmount(value.ifText() ? plainDecimal(platform::Value(*amount), *amount)
                                                : plainDecimal(value, *amount));
    }
    const platform::Dictionary& receipt = response.receiptFields();
    out->setCardHolderName(text(member(receipt, GDRLReceiptFields::kKeyCardHolderName)));
    out->setCardNumber(text(member(receipt, GDRLReceiptFields::kKeyMaskedPan)));
    out->setCardType(text(member(receipt, GDRLReceiptFields::kKeyCardType)));
    out->setExpiryDate(text(member(receipt, GDRLReceiptFields::kKeyExpiryDate)));
    return out;
}

std::shared_ptr<CoreResponse> GDRLParserUtil::parseTransactionResponseCore(const GDRLTransactionResponse& response) {
    auto out = std::make_shared<CoreResponse>();
    fillCommon(response, *out);
    out->setAuthorizedAmount(amountTwoPlaces(response));
    return out;
}

std::vector<std::shared_ptr<CoreTransactionSummary>> GDRLParserUtil::parseTransactionSummaries(
    const GDRLTransactionList::Summaries* summaries) {
    std::vector<std::shared_ptr<CoreTransactionSummary>> entries;
    // A null list gives an empty result, so the caller can loop over it without a check.
    if (!summaries) return entries;
    for (const auto& summary : *summaries) {
        // Null summaries are skipped, so the result can be shorter than the input and positions
        // need not match.
        if (summary) entries.push_back(CoreTransactions::summaryFromWireSummary(*summary));
    }
    return entries;
}

}  // namespace trovix
