/*
 * Checks which keys the sale, refund and stored-card responses export, and in what form. One
 * helper fills the common fields of whichever response type a test uses, and the test then adds
 * the fields that matter to it. The expected key lists are exact, so a field that is filled but
 * missing from a list is shown to be left out of that export.
 */
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSecureCardResponse.h"

#include <gtest/gtest.h>

using namespace trovix;

namespace {

// A template, so the setters run on the concrete response type. Expiry date, AVS code and date
// stay unset and so do not appear in the sale export. The two stored-card references are set on
// purpose: the sale and refund exports must not show them.
template <class R>
void fill(R& r) {
    r.setApprovalCode(std::string("A1B2"));
    r.setAuthorizedAmount(std::string("10.00"));
    r.setCurrency(51);
    r.setUniqueRef(std::string("U-9"));
    r.setDescriptionCode(std::string("APPROVAL"));
    r.setCode(std::string("A"));
    r.setCardNumber(std::string("4111********1111"));
    r.setCardType(std::string("VISA"));
    r.setSecureCardReference(std::string("SC-1"));
    r.setSecureCardMerchantRef(std::string("M-1"));
}

std::shared_ptr<CoreEmvTag> tag(const char* hex, const char* value, std::optional<std::string> description) {
    auto t = std::make_shared<CoreEmvTag>();
    // The decimal value is set on each tag made here, yet the expected exports hold no key for it.
    t->setDecimal(138);
    t->setHex(std::string(hex));
    t->setValue(std::string(value));
    t->setEmvDescription(std::move(description));
    return t;
}

}  // namespace

// A sale export: card keys, input method text, tags in order, base keys; currency a number.
TEST(CoreResponseExport, SaleResponse_Filled_ExportsCardInputTagsAndBaseKeys) {
    CoreSaleResponse r;
    fill(r);
    r.setInputMethod(2);
    // The second tag has no description, so its exported record holds just "hex" and "value".
    r.setEmvTagListArray(std::vector<std::shared_ptr<CoreEmvTag>>{tag("8A", "3030", std::string("Response")),
                                                                  tag("91", "0011", std::nullopt)});
    const platform::Dictionary json = CoreSaleResponse::getAsJsonObject(r);
    // The description code appears under the shorter key "description".
    EXPECT_EQ(json.keys(), (std::vector<std::string>{"approvalCode", "authorizedAmount", "cardNumber", "cardType",
                                                     "code", "currency", "description", "emvTags", "inputMethod",
                                                     "uniqueRef"}));
    EXPECT_EQ(json.textOr("inputMethod"), "emv");
    // The currency stays the number 51 here, while the transaction list export turns 51 into
    // "USD".
    EXPECT_EQ(*json.get("currency"), platform::Value(51));
    EXPECT_EQ(json.textOr("description"), "APPROVAL");
    EXPECT_EQ(json.array("emvTags").value(),
              (platform::Array{platform::Dictionary{{"emvDescription", "Response"}, {"hex", "8A"}, {"value", "3030"}},
                               platform::Dictionary{{"hex", "91"}, {"value", "0011"}}}));
}

// Input methods 0 to 5 have texts, others no key; no tags still give an empty list.
TEST(CoreResponseExport, SaleResponse_InputMethods_TextOrNoKey) {
    const char* texts[] = {"keyed", "swipeSig", "emv", "swipeFallback", "contactlessMsr", "contactlessEmv"};
    // The method number is also the index into the texts, so their order matters.
    for (int n = 0; n < 6; ++n) {
        CoreSaleResponse r;
        r.setInputMethod(n);
        EXPECT_EQ(CoreSaleResponse::getAsJsonObject(r).textOr("inputMethod"), texts[n]);
    }
    // Covers both sides of the range: 6 is the first number past the end and -1 the first below
    // it.
    for (int n : {7, 6, -1}) {
        CoreSaleResponse r;
        r.setInputMethod(n);
        const auto json = CoreSaleResponse::getAsJsonObject(r);
        EXPECT_FALSE(json.contains("inputMethod")) << n;
        EXPECT_EQ(json.array("emvTags").value(), platform::Array{});
        // The currency is exported even when it was never set, as 0.
        EXPECT_EQ(*json.get("currency"), platform::Value(0));
    }
}

// A refund export has the card and base keys only.
TEST(CoreResponseExport, RefundResponse_Filled_ExportsCardAndBaseKeys) {
    CoreRefundResponse r;
    fill(r);
    // These three fields are ones fill() leaves out; once set, they show up as extra keys.
    r.setExpiryDate(std::string("1225"));
    r.setAvsResponseCode(std::string("Y"));
    r.setDateTime(std::string("2020-05-01T09:00:00"));
    EXPECT_EQ(CoreRefundResponse::getAsJsonObject(r).keys(),
              (std::vector<std::string>{"approvalCode", "authorizedAmount", "avsResponseCode", "cardNumber",
                                        "cardType", "code", "currency", "dateTime", "description", "expiryDate",
                                        "uniqueRef"}));
}

// A stored-card export holds at most the reference and its description.
TEST(CoreResponseExport, SecureCardResponse_Filled_ExportsReferenceAndDescriptionOnly) {
    CoreSecureCardResponse r;
    fill(r);
    // The exported "description" comes from this field and not from the description code
    // "APPROVAL" that fill() set.
    r.setSecureCardDescription(std::string("Card registered"));
    EXPECT_EQ(CoreSecureCardResponse::getAsJsonObject(r),
              (platform::Dictionary{{"secureCardReference", "SC-1"}, {"description", "Card registered"}}));
    // With nothing set the export is empty, unlike a sale export, which keeps its currency and tag
    // list.
    EXPECT_TRUE(CoreSecureCardResponse::getAsJsonObject(CoreSecureCardResponse()).empty());
}
