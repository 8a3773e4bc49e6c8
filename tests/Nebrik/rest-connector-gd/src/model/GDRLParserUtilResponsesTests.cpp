/*
 * Checks how gateway replies become core responses. Each test parses JSON text into a
 * GDRLTransactionResponse with reply() and hands it to one or more of three converters: for sales,
 * for plain responses and for refunds. Running the same reply through several of them shows where
 * they differ, as in amount text, card fields and the source of the card type. The sale converter
 * also takes the original sale, whose exact class decides whether an EMV tag list is built. The
 * last test looks at the parsed reply itself, before conversion.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include <gtest/gtest.h>

using platform::Value;
using trovix::CoreSaleEmv;
using trovix::GDRLParserUtil;
using trovix::GDRLTransactionResponse;

namespace {

// A sale kind derived from the EMV sale.
class DerivedEmvSale : public CoreSaleEmv {};

// Goes through the same JSON reading as a real message, so the tests cover parsing and conversion
// together. Keys missing from the text leave the response's own defaults in place.
std::shared_ptr<GDRLTransactionResponse> reply(const std::string& json) {
    auto response = std::make_shared<GDRLTransactionResponse>();
    response->initWithJSONString(json);
    return response;
}

// Values that could be mixed up are kept distinct, such as RECEIPTBRAND against the card type of
// the request. The two emvTags differ in form: the outer one is an array of records, the one in
// the receipt an object that maps a tag to its value.
constexpr const char* kEmvReply = R"({
  "code": "A", "description": "APPROVAL", "uniqueRef": "U1", "approvalCode": "OK1",
  "authorizedAmount": 12.5, "currency": "EUR", "dateTime": "2024-05-01T14:03:22",
  "aVSResponseCode": "Y", "cVVResponseCode": "M",
  "secureCardReference": "SC1", "secureCardMerchantRef": "MR1",
  "emvTags": [{"decimal": 138, "description": "ARC", "hex": "8A", "value": "3030"},
              {"hex": "91", "value": "0102"}, {"hex": "71", "value": "AA"}],
  "receiptFields": {"cardHolderName": "J SMITH", "maskedPan": "4111********1111", "expiryDate": "1226",
                    "cardType": "RECEIPTBRAND", "transactionType": 3,
                    "emvTags": {"9F06": "A0000000031010", "9F26": "1122334455667788"}}})";

}  // namespace

// An EMV sale: the reply's three tags in order, then the two receipt entries; every common field.
TEST(GDRLParserUtil, ParseTransactionResponseCoreSale_EmvReply_FiveTagsAndFields) {
    CoreSaleEmv sale;
    // Differs from the receipt's brand on purpose of comparison: the sale response has to show
    // this one, the refund response the receipt's.
    sale.setCardType(std::string("REQUESTBRAND"));
    const auto response = GDRLParserUtil::parseTransactionResponseCoreSale(*reply(kEmvReply), sale);
    const auto tags = response->emvTagListArray();
    ASSERT_TRUE(tags);
    // Three tags from the reply plus two from the receipt. The assertion also guards the indexing
    // below.
    ASSERT_EQ(tags->size(), 5u);
    EXPECT_EQ((*tags)[0]->hex(), "8A");
    EXPECT_EQ((*tags)[0]->decimal(), 138);
    EXPECT_EQ((*tags)[0]->emvDescription(), "ARC");
    EXPECT_EQ((*tags)[0]->value(), "3030");
    EXPECT_EQ((*tags)[1]->hex(), "91");
    EXPECT_EQ((*tags)[2]->hex(), "71");
    EXPECT_EQ((*tags)[3]->emvDescription(), "RECEIPT AID");
    EXPECT_EQ((*tags)[3]->hex(), "9F06");
    EXPECT_EQ((*tags)[3]->value(), "A0000000031010");
    // The receipt maps a tag straight to its value, so there is no decimal number to take over.
    EXPECT_FALSE((*tags)[3]->decimal());
    EXPECT_EQ((*tags)[4]->emvDescription(), "RECEIPT ARQC");
    EXPECT_EQ((*tags)[4]->value(), "1122334455667788");

    // The JSON number 12.5 is written with two places.
    EXPECT_EQ(response->authorizedAmount(), "12.50");
    EXPECT_EQ(response->currency(), 18);
    EXPECT_EQ(response->uniqueRef(), "U1");
    EXPECT_EQ(response->approvalCode(), "OK1");
    EXPECT_EQ(response->avsResponseCode(), "Y");
    // The reply does contain "M" for this, but the converter does not pass it on.
    EXPECT_FALSE(response->cvvResponseCode());
    EXPECT_EQ(response->dateTime(), "2024-05-01T14:03:22");
    EXPECT_EQ(response->descriptionCode(), "APPROVAL");
    EXPECT_EQ(response->code(), "A");
    EXPECT_EQ(response->cardHolderName(), "J SMITH");
    EXPECT_EQ(response->cardNumber(), "4111********1111");
    EXPECT_EQ(response->expiryDate(), "1226");
    EXPECT_EQ(response->cardType(), "REQUESTBRAND");
    // The receipt's transactionType 3 becomes 2, as the input method counts from zero.
    EXPECT_EQ(response->inputMethod(), 2);
    EXPECT_EQ(response->secureCardReference(), "SC1");
    EXPECT_EQ(response->secureCardMerchantRef(), "MR1");
}

// The receipt without tag values (or without an emvTags object): the two entries are there with empty values.
TEST(GDRLParserUtil, ParseTransactionResponseCoreSale_ReceiptWithoutTags_EmptyReceiptEntries) {
    // The first reply has no receipt, the second has text where the tag object belongs, the third
    // has an array as receipt. Wrong kinds are treated like missing ones instead of failing.
    for (const char* json : {R"({"emvTags": [{"hex": "8A"}]})", R"({"receiptFields": {"emvTags": "9F06"}})",
                             R"({"receiptFields": [1, 2]})"}) {
        SCOPED_TRACE(json);
        CoreSaleEmv sale;
        const auto tags = GDRLParserUtil::parseTransactionResponseCoreSale(*reply(json), sale)->emvTagListArray();
        ASSERT_TRUE(tags);
        // Needed before the index size() - 2 below, which would wrap around for a shorter list.
        ASSERT_GE(tags->size(), 2u);
        // Read from the end, because the first reply puts its own 8A tag in front and gives three
        // entries while the others give two.
        EXPECT_EQ(tags->back()->value(), "");
        EXPECT_EQ((*tags)[tags->size() - 2]->value(), "");
    }
}

// Swiped, keyed and derived EMV sales get no tag list at all, even with tags in the reply.
TEST(GDRLParserUtil, ParseTransactionResponseCoreSale_NotExactlyEmv_NoTagList) {
    trovix::CoreSaleTrack track;
    trovix::CoreSaleKeyed keyed;
    DerivedEmvSale derived;
    // The explicit element type is needed since the three addresses have different types. The
    // derived sale is an EMV sale by inheritance, yet gets no list: the class has to match
    // exactly.
    for (const trovix::CoreSale* sale : std::initializer_list<const trovix::CoreSale*>{&track, &keyed, &derived}) {
        // Uses the reply with five possible tags, so a missing list can come from the sale's class
        // alone.
        EXPECT_FALSE(GDRLParserUtil::parseTransactionResponseCoreSale(*reply(kEmvReply), *sale)->emvTagListArray());
    }
}

// The amount text of each converter for numbers, numeric text, other kinds and no amount.
TEST(GDRLParserUtil, ParseTransactionResponse_AuthorizedAmount_TextPerConverter) {
    // One expected text serves the sale and the plain converter, which agree. The refund converter
    // has its own, optional because it leaves the amount unset where the others write "0.00".
    struct Case {
        const char* json;
        const char* sale;
        std::optional<std::string> refund;
    } cases[] = {
        {R"({"authorizedAmount": 12.5})", "12.50", "12.5"},
        {R"({"authorizedAmount": 100})", "100.00", "100"},
        {R"({"authorizedAmount": 1000, "currency": "JPY"})", "1000.00", "1000"},
        {R"({"authorizedAmount": "12.50"})", "12.50", "12.5"},
        {R"({})", "0.00", std::nullopt},
        {R"({"authorizedAmount": null})", "0.00", std::nullopt},
        {R"({"authorizedAmount": "abc"})", "0.00", std::nullopt},
        {R"({"authorizedAmount": " 5"})", "0.00", std::nullopt},
        {R"({"authorizedAmount": "inf"})", "0.00", std::nullopt},
        {R"({"authorizedAmount": true})", "0.00", std::nullopt},
        {R"({"authorizedAmount": [1]})", "0.00", std::nullopt},
        {R"({"authorizedAmount": {"a": 1}})", "0.00", std::nullopt},
    };
    // The loop below compares formats: 100 becomes "100.00" for sales but "100" for refunds, and
    // the text "12.50" is read as a number, so a refund shows "12.5". JPY still gets two places in
    // a sale. Text with a leading space or "inf" does not count as a number.
    trovix::CoreSaleKeyed sale;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto r = reply(c.json);
        EXPECT_EQ(GDRLParserUtil::parseTransactionResponseCoreSale(*r, sale)->authorizedAmount(), c.sale);
        EXPECT_EQ(GDRLParserUtil::parseTransactionResponseCore(*r)->authorizedAmount(), c.sale);
        EXPECT_EQ(GDRLParserUtil::parseTransactionResponseCoreRefund(*r)->authorizedAmount(), c.refund);
    }
}

// The currency look-up is case-sensitive; unknown, missing or non-text codes give 0.
TEST(GDRLParserUtil, ParseTransactionResponse_Currency_TableNumberOrZero) {
    // The number 51 gives 0 even though it is what "USD" maps to, since the look-up accepts a text
    // code and nothing else.
    const std::pair<const char*, int> cases[] = {{R"({"currency": "EUR"})", 18}, {R"({"currency": "USD"})", 51},
                                                 {R"({"currency": "usd"})", 0},  {R"({"currency": "XXX"})", 0},
                                                 {R"({"currency": 51})", 0},     {R"({})", 0}};
    for (const auto& [json, number] : cases) {
        SCOPED_TRACE(json);
        const auto r = reply(json);
        EXPECT_EQ(GDRLParserUtil::parseTransactionResponseCore(*r)->currency(), number);
        EXPECT_EQ(GDRLParserUtil::parseTransactionResponseCoreRefund(*r)->currency(), number);
        EXPECT_EQ(GDRLParserUtil::parseTransactionResponseCoreSale(*r, trovix::CoreSaleKeyed())->currency(), number);
    }
}

// The receipt's transactionType: 1-6 give 0-5 (numeric text too); anything else 0.
TEST(GDRLParserUtil, ParseTransactionResponseCoreSale_TransactionType_InputMethod) {
    // Valid types map to one less, so 6 gives 5. Out-of-range input gives 0, the same result as
    // type 1, so a caller cannot tell the two apart. The value 1e300 checks a number far beyond
    // the range of int.
    const std::pair<const char*, int> cases[] = {
        {"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}, {"6", 5}, {"\"3\"", 2}, {"7", 0},
        {"0", 0}, {"-1", 0}, {"null", 0}, {"\"x\"", 0}, {"[3]", 0}, {"{\"a\": 3}", 0}, {"1e300", 0}};
    trovix::CoreSaleTrack sale;
    for (const auto& [value, method] : cases) {
        SCOPED_TRACE(value);
        // The value is pasted in as raw JSON, so 3 arrives as a number and "3" in quotes as text.
        const std::string json = std::string(R"({"receiptFields": {"transactionType": )") + value + "}}";
        EXPECT_EQ(GDRLParserUtil::parseTransactionResponseCoreSale(*reply(json), sale)->inputMethod(), method);
    }
}

// Refund responses take the receipt's card fields and brand; plain ones take no card field.
TEST(GDRLParserUtil, ParseTransactionResponse_CardFields_RefundYesPlainNo) {
    // Both converters read this one reply, so differences between the results come from the
    // converters.
    const auto r = reply(kEmvReply);
    const auto refund = GDRLParserUtil::parseTransactionResponseCoreRefund(*r);
    EXPECT_EQ(refund->cardHolderName(), "J SMITH");
    EXPECT_EQ(refund->cardNumber(), "4111********1111");
    EXPECT_EQ(refund->cardType(), "RECEIPTBRAND");
    EXPECT_EQ(refund->expiryDate(), "1226");
    // The reply holds SC1, but a refund response does not take over stored-card references.
    EXPECT_FALSE(refund->secureCardReference());
    EXPECT_EQ(refund->avsResponseCode(), "Y");
    EXPECT_EQ(refund->descriptionCode(), "APPROVAL");

    const auto plain = GDRLParserUtil::parseTransactionResponseCore(*r);
    // The same receipt is present here; the plain converter ignores its card fields.
    EXPECT_FALSE(plain->cardHolderName());
    EXPECT_FALSE(plain->cardNumber());
    EXPECT_FALSE(plain->cardType());
    EXPECT_FALSE(plain->expiryDate());
    EXPECT_FALSE(plain->secureCardReference());
    EXPECT_EQ(plain->avsResponseCode(), "Y");
    EXPECT_EQ(plain->uniqueRef(), "U1");
}

// Reading the reply: "description" fills both fields, taxes and tips are read, missing keys leave empty records.
TEST(GDRLTransactionResponse, Deserialize_Reply_FieldsAndEmptyDefaults) {
    // Three conditions in one reply: a tax list with an entry, an empty tip list, and emvTags of
    // the wrong kind.
    const auto full = reply(
        R"({"description": "D", "terminalTaxes": {"terminalTax": [{"name": "VAT"}]}, "terminalTips": {"terminalTip": []},
            "emvTags": {"not": "an array"}})");
    EXPECT_EQ(*full->descriptionCode(), Value("D"));
    EXPECT_EQ(*full->descriptionResponse(), Value("D"));
    ASSERT_TRUE(full->terminalTaxes());
    EXPECT_EQ(full->terminalTaxes()->terminalTax().size(), 1u);
    // An object in place of the array reads as an empty list and does not disturb the other
    // fields.
    EXPECT_TRUE(full->emvTags().empty());

    const auto empty = reply("{}");
    // Even from an empty object the nested records exist, whereas a plain value such as the code
    // stays unset.
    ASSERT_TRUE(empty->terminalTaxes() && empty->terminalTips());
    EXPECT_TRUE(empty->terminalTaxes()->terminalTax().empty());
    EXPECT_TRUE(empty->receiptFields().empty());
    EXPECT_FALSE(empty->code());
}
