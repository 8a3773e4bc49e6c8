/*
 * Checks the conversion of stored cards between the core model and the gateway's messages, in both
 * directions, along with the order of the signed chain and the shape of the JSON. The helpers
 * build cards with fixed texts, so expected chains and key lists can be written out literally.
 * Outgoing tests inspect the chain or the serialized dictionary. Incoming tests start from JSON
 * text, or from a sent message that readBack has written and parsed again. The entry mode links
 * the two directions, because OCR details and keyed cards travel under the same JSON key and only
 * the mode tells them apart on return.
 */
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::Value;
using trovix::CoreCustomField;
using trovix::CoreEmvSecureCard;
using trovix::CoreKeyedSecureCard;
using trovix::CoreOCRSecureCard;
using trovix::CoreSecureCard;
using trovix::CoreTerminal;
using trovix::CoreTokenMethod;
using trovix::CoreTrackSecureCard;
using trovix::GDJSONModel;
using trovix::GDRLParserUtil;
using trovix::GDRLSecureCard;
using trovix::GDRLSecureCardResponse;

namespace {

// Fixed so that the end of the chain has a known length; ownChain both sets this value and cuts it
// off again.
constexpr const char* kDateTime = "2024-05-01T14:03:22";

// The terminal number and secret reappear in expected results: the number closes the chains below,
// and ownChain cuts off the secret by its length. Change them together with those expectations.
CoreTerminal terminal() { return CoreTerminal(std::string("4321"), std::string("s3cret"), 51, std::string("CHP")); }

// Gives the part of the chain that belongs to the message itself, without its first character and
// without the date and secret at the end. It changes the message passed in by setting its date.
std::string ownChain(GDRLSecureCard& message) {
    message.setDateTime(Value(kDateTime));
    // The date must be set before this call, since the tail removed below includes it.
    const std::string full = message.calcHash().value_or("");
    const std::string tail = std::string(":") + kDateTime + ":s3cret";
    // Only the length of the tail is used. It has 27 characters here (a colon, 19 of date, 7 of
    // colon and secret), so with the leading character 28 are dropped. An empty chain makes substr
    // throw, which fails the test.
    return full.substr(1, full.size() - 1 - tail.size());
}

// Returns a marker entry for a null pointer or a value that is not a dictionary, so that an absent
// object can be told from an empty one, which gives an empty list. Sorting makes the comparison
// independent of the dictionary's own key order.
std::vector<std::string> sortedKeys(const Value* object) {
    if (!object || !object->ifDictionary()) return {"<not an object>"};
    auto keys = object->ifDictionary()->keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Every card gets the same four texts, and tests add what they examine. A null method stands for a
// card without payment data.
std::shared_ptr<CoreSecureCard> card(std::shared_ptr<CoreTokenMethod> method) {
    auto c = std::make_shared<CoreSecureCard>();
    c->setMerchantReference(std::string("M1"));
    c->setCardReference(std::string("C1"));
    c->setDeviceType(std::string("RDR"));
    c->setPermittedTerminals(std::string("4321"));
    c->setTokenMethod(std::move(method));
    return c;
}

// Card type and KSN are set whatever the arguments are, so a test without tags and TLV still has
// EMV data that is not blank.
std::shared_ptr<CoreTokenMethod> emvMethod(std::optional<platform::Dictionary> tags, std::optional<std::string> tlv) {
    auto emv = std::make_shared<CoreEmvSecureCard>();
    emv->setEmvTags(std::move(tags));
    emv->setTlvString(std::move(tlv));
    emv->setCardType(std::string("VISA"));
    emv->setKsn(std::string("FFFF01"));
    auto method = std::make_shared<CoreTokenMethod>();
    method->setEmvSecureCard(emv);
    return method;
}

// Fills all five fields, CVV included, so tests can see exactly where the CVV is passed on and
// where it is dropped.
std::shared_ptr<CoreKeyedSecureCard> keyedCard() {
    auto keyed = std::make_shared<CoreKeyedSecureCard>();
    keyed->setCardNumber(std::string("4111111111111111"));
    keyed->setCardHolderName(std::string("J SMITH"));
    keyed->setCardType(std::string("VISA"));
    keyed->setExpiryDate(std::string("1226"));
    keyed->setCvv(std::string("987"));
    return keyed;
}

// Simulates a trip over the wire: the message is written to JSON text and parsed into a new
// object, so only what the JSON carries can survive. The result shares nothing with the sent
// message by way of this helper.
std::shared_ptr<GDRLSecureCard> readBack(GDRLSecureCard& sent) {
    // The returned hash is not needed; the call puts signing before writing.
    sent.calcHash();
    auto read = std::make_shared<GDRLSecureCard>();
    read->initWithJSONString(GDJSONModel::jsonText(Value(sent.serialize())));
    return read;
}

}  // namespace

// Keys chain in case-blind alphabetical order, "customer" before "customFields"; the customer needs a contact other
// than the mobile number.
TEST(GDRLParserUtil, ParseCoreSecureCard_FullCard_ChainOrderAndCustomer) {
    // No token method is given, so the chain holds only the card's own fields and the JSON must
    // lack "tokenMethod".
    auto c = card(nullptr);
    c->setCardEntryMode(1);
    c->setEmail(std::string("a@b.c"));
    c->setMobileNumber(std::string("087"));
    auto field = std::make_shared<CoreCustomField>();
    field->setName(std::string("N"));
    field->setValue(std::string("V"));
    c->setCustomFields(std::vector<std::shared_ptr<CoreCustomField>>{field});
    auto message = GDRLParserUtil::parseCoreSecureCard(*c, terminal());
    EXPECT_EQ(ownChain(*message), "KEYED:C1:a@b.c:087:N:V:RDR:M1:4321:4321");
    // Kept in a named variable because get returns pointers, which must not outlive the dictionary
    // they point into.
    const platform::Dictionary json = message->serialize();
    EXPECT_EQ(sortedKeys(json.get("customer")), (std::vector<std::string>{"eMail", "mobileNumber"}));
    EXPECT_EQ(sortedKeys(json.get("customFields")), std::vector<std::string>{"customField"});
    EXPECT_EQ(json.get("tokenMethod"), nullptr);

    auto mobileOnly = card(nullptr);
    mobileOnly->setMobileNumber(std::string("087"));
    mobileOnly->setCity(std::string(""));
    EXPECT_EQ(GDRLParserUtil::parseCoreSecureCard(*mobileOnly, terminal())->serialize().get("customer"), nullptr);
}

// An entry mode outside the table is not sent; read back, a missing or unknown text gives 0.
TEST(GDRLParserUtil, ParseCoreSecureCard_EntryModeOutsideTable_NotSentReadsZero) {
    // The values lie just past the low modes, far above them and below zero, so neither a range
    // end nor a negative number may slip through as text.
    for (int mode : {8, 1000, -2}) {
        auto c = card(nullptr);
        c->setCardEntryMode(mode);
        EXPECT_EQ(GDRLParserUtil::parseCoreSecureCard(*c, terminal())->serialize().get("cardEntryMode"), nullptr);
    }
    // The last case shows that a number is not taken as a mode: 5 reads as 0, not as 5.
    for (const char* json : {R"({})", R"({"cardEntryMode": "SIDEWAYS"})", R"({"cardEntryMode": 5})"}) {
        GDRLSecureCard wire;
        wire.initWithJSONString(json);
        EXPECT_EQ(GDRLParserUtil::parseSecureCard(wire)->cardEntryMode(), 0) << json;
    }
    // The counterpart with a known text shows that the zeros above come from the lookup failing,
    // not from the field being ignored.
    GDRLSecureCard stored;
    stored.initWithJSONString(R"({"cardEntryMode": "STORED"})");
    EXPECT_EQ(GDRLParserUtil::parseSecureCard(stored)->cardEntryMode(), 96);
}

// EMV data: tags win over TLV; with neither an empty token method; no kind at all gives no token method.
TEST(GDRLParserUtil, ParseCoreSecureCard_EmvData_TagsOrTlvOrEmpty) {
    // Both sources are filled with different content, so the output reveals which one was used.
    auto both = GDRLParserUtil::parseCoreSecureCard(
        *card(emvMethod(platform::Dictionary{{"9F02", Value("000000001000")}, {"5A", Value("4111")}}, "9F0206")),
        terminal());
    platform::Dictionary json = both->serialize();
    const Value* token = json.get("tokenMethod");
    EXPECT_EQ(sortedKeys(token), std::vector<std::string>{"emvSecureCard"});
    const auto* emv = token->ifDictionary()->get("emvSecureCard")->ifDictionary();
    EXPECT_EQ(emv->get("tlvString"), nullptr);
    // The tag dictionary is sent as an array with one element for each tag, here 9F02 and 5A.
    EXPECT_EQ(emv->get("emvTags")->ifArray()->size(), 2u);
    EXPECT_EQ(*emv->get("ksn"), Value("FFFF01"));
    // Searching the whole text also catches the TLV data under some other key, which the check of
    // "tlvString" alone would miss.
    EXPECT_EQ(GDJSONModel::jsonText(Value(json)).find("9F0206"), std::string::npos);

    auto tlvOnly = GDRLParserUtil::parseCoreSecureCard(*card(emvMethod(std::nullopt, "9F0206")), terminal());
    // Reassigning json ends the use of token and emv, which point into its former content.
    json = tlvOnly->serialize();
    // TLV data travels under its own key, not under the "emvSecureCard" used for tags.
    EXPECT_EQ(sortedKeys(json.get("tokenMethod")), std::vector<std::string>{"emvTlvSecureCard"});

    auto neither = GDRLParserUtil::parseCoreSecureCard(*card(emvMethod(std::nullopt, std::nullopt)), terminal());
    // An empty list means that the object is there without keys; a missing one would give the
    // marker from sortedKeys. Card type and KSN are set on this card, yet they alone do not
    // produce an EMV entry.
    EXPECT_EQ(sortedKeys(neither->serialize().get("tokenMethod")), std::vector<std::string>{});

    auto noKind = GDRLParserUtil::parseCoreSecureCard(*card(std::make_shared<CoreTokenMethod>()), terminal());
    EXPECT_EQ(noKind->serialize().get("tokenMethod"), nullptr);
}

// Card details go under "keyedSecureCard" without a CVV; a keyed card with it.
TEST(GDRLParserUtil, ParseCoreSecureCard_KeyedAndCardDetails_CvvOnlyForKeyed) {
    auto keyedMethod = std::make_shared<CoreTokenMethod>();
    keyedMethod->setKeyedSecureCard(keyedCard());
    auto keyed = GDRLParserUtil::parseCoreSecureCard(*card(keyedMethod), terminal());
    platform::Dictionary json = keyed->serialize();
    const Value* sent = json.get("tokenMethod")->ifDictionary()->get("keyedSecureCard");
    EXPECT_EQ(sortedKeys(sent),
              (std::vector<std::string>{"cardCvv", "cardHolderName", "cardNumber", "cardType", "expiryDate"}));
    EXPECT_EQ(*sent->ifDictionary()->get("cardCvv"), Value("987"));

    // Only the number is set, so the expected single key also shows that unset fields are left out
    // instead of being sent as null.
    auto details = std::make_shared<CoreOCRSecureCard>();
    details->setCardNumber(std::string("4111111111111111"));
    auto detailsMethod = std::make_shared<CoreTokenMethod>();
    detailsMethod->setOcrSecureCard(details);
    json = GDRLParserUtil::parseCoreSecureCard(*card(detailsMethod), terminal())->serialize();
    EXPECT_EQ(sortedKeys(json.get("tokenMethod")->ifDictionary()->get("keyedSecureCard")),
              std::vector<std::string>{"cardNumber"});
}

// Read back, a keyed card with entry mode OCR is card details, with KEYED a keyed card without CVV.
TEST(GDRLParserUtil, ParseSecureCard_KeyedToken_ByEntryMode) {
    auto method = std::make_shared<CoreTokenMethod>();
    method->setKeyedSecureCard(keyedCard());
    // Mode 4 should come back as OCR details and mode 1 as a keyed card. Both passes share one
    // token method, so the entry mode is the only difference between the cards.
    for (const auto& [mode, ocr] : {std::pair{4, true}, std::pair{1, false}}) {
        auto c = card(method);
        c->setCardEntryMode(mode);
        auto read = readBack(*GDRLParserUtil::parseCoreSecureCard(*c, terminal()));
        const auto back = GDRLParserUtil::parseSecureCard(*read);
        const auto token = back->tokenMethod();
        ASSERT_TRUE(token);
        EXPECT_EQ(back->cardEntryMode(), mode);
        if (ocr) {
            ASSERT_TRUE(token->ocrSecureCard());
            EXPECT_FALSE(token->keyedSecureCard());
            EXPECT_EQ(token->ocrSecureCard()->cardNumber(), "4111111111111111");
        } else {
            ASSERT_TRUE(token->keyedSecureCard());
            EXPECT_FALSE(token->ocrSecureCard());
            EXPECT_EQ(token->keyedSecureCard()->expiryDate(), "1226");
            // The CVV was set on the card that was sent, but the conversion back leaves it unset.
            EXPECT_FALSE(token->keyedSecureCard()->cvv());
        }
    }
}

// Track, tag-map and OCR stored cards survive message, JSON and conversion back with what the message carries.
TEST(GDRLParserUtil, ParseSecureCard_RoundTrip_KindsSurvive) {
    auto track = std::make_shared<CoreTrackSecureCard>();
    track->setKsn(std::string("K1"));
    track->setEncryptedData(std::string("ENC"));
    track->setCardType(std::string("VISA"));
    track->setCardHolderName(std::string("J SMITH"));
    auto trackMethod = std::make_shared<CoreTokenMethod>();
    trackMethod->setTrackSecureCard(track);
    auto c = card(trackMethod);
    c->setCity(std::string("Cork"));
    c->setCountry(std::string("IE"));
    auto back = GDRLParserUtil::parseSecureCard(*readBack(*GDRLParserUtil::parseCoreSecureCard(*c, terminal())));
    EXPECT_EQ(back->merchantReference(), "M1");
    EXPECT_EQ(back->cardReference(), "C1");
    EXPECT_EQ(back->deviceType(), "RDR");
    EXPECT_EQ(back->permittedTerminals(), "4321");
    EXPECT_EQ(back->city(), "Cork");
    EXPECT_EQ(back->country(), "IE");
    ASSERT_TRUE(back->tokenMethod()->trackSecureCard());
    EXPECT_EQ(back->tokenMethod()->trackSecureCard()->encryptedData(), "ENC");
    EXPECT_EQ(back->tokenMethod()->trackSecureCard()->ksn(), "K1");
    EXPECT_EQ(back->tokenMethod()->trackSecureCard()->cardHolderName(), "J SMITH");
    // No custom fields were set, and they come back unset, not as an empty list.
    EXPECT_FALSE(back->customFields());

    const platform::Dictionary tags{{"9F02", Value("000000001000")}};
    back = GDRLParserUtil::parseSecureCard(
        *readBack(*GDRLParserUtil::parseCoreSecureCard(*card(emvMethod(tags, std::nullopt)), terminal())));
    const auto emv = back->tokenMethod()->emvSecureCard();
    ASSERT_TRUE(emv);
    // The tags went out as an array, so equality here proves that reading rebuilds the dictionary
    // with the same names and values.
    EXPECT_EQ(emv->emvTags(), tags);
    EXPECT_EQ(emv->cardType(), "VISA");
    EXPECT_EQ(emv->ksn(), "FFFF01");

    auto details = std::make_shared<CoreOCRSecureCard>();
    details->setCardNumber(std::string("4111111111111111"));
    details->setExpiryDate(std::string("1226"));
    auto ocrMethod = std::make_shared<CoreTokenMethod>();
    ocrMethod->setOcrSecureCard(details);
    auto ocr = card(ocrMethod);
    // Needed for the result below: the details are sent as "keyedSecureCard", and mode 4 is what
    // turns them back into OCR details.
    ocr->setCardEntryMode(4);
    back = GDRLParserUtil::parseSecureCard(*readBack(*GDRLParserUtil::parseCoreSecureCard(*ocr, terminal())));
    ASSERT_TRUE(back->tokenMethod()->ocrSecureCard());
    EXPECT_EQ(back->tokenMethod()->ocrSecureCard()->expiryDate(), "1226");
}

// A returned "emvTlvSecureCard" becomes EMV data with TLV text, card type and KSN.
TEST(GDRLParserUtil, ParseSecureCard_EmvTlvToken_EmvDataWithTlv) {
    GDRLSecureCard wire;
    wire.initWithJSONString(
        R"({"tokenMethod": {"emvTlvSecureCard": {"tlvString": "9F0206", "cardType": "VISA", "ksn": "K"}}})");
    const auto emv = GDRLParserUtil::parseSecureCard(wire)->tokenMethod()->emvSecureCard();
    ASSERT_TRUE(emv);
    EXPECT_EQ(emv->tlvString(), "9F0206");
    EXPECT_EQ(emv->cardType(), "VISA");
    EXPECT_EQ(emv->ksn(), "K");
    // TLV text is not split into tags on reading; the tag dictionary stays unset.
    EXPECT_FALSE(emv->emvTags());
}

// A reply with reference and description but no stored card; with one the card is converted.
TEST(GDRLParserUtil, ParseSecureCardResponse_Reply_ReferenceDescriptionCard) {
    GDRLSecureCardResponse reply;
    reply.initWithJSONString(R"({"cardReference": "C9", "description": "Registered", "code": "A"})");
    EXPECT_EQ(*reply.descriptionResponse(), Value("Registered"));
    auto response = GDRLParserUtil::parseSecureCardResponseCoreSecureCardResponse(reply);
    EXPECT_EQ(response->secureCardReference(), "C9");
    EXPECT_EQ(response->secureCardDescription(), "Registered");
    EXPECT_FALSE(response->coreSecureCard());
    // The reply does contain a code, but this conversion does not carry it over to the response.
    EXPECT_FALSE(response->code());

    GDRLSecureCardResponse withCard;
    // Mixes parts of the wrong kind with good ones: a text as customer and an array as token
    // method must not stop the reference and the custom field from being read.
    withCard.initWithJSONString(R"({"secureCard": {"merchantReference": "M7", "customer": "not an object",
        "customFields": {"customField": [{"name": "N", "value": "V"}]}, "tokenMethod": [1]}})");
    const auto stored = GDRLParserUtil::parseSecureCardResponseCoreSecureCardResponse(withCard)->coreSecureCard();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->merchantReference(), "M7");
    EXPECT_FALSE(stored->city());
    ASSERT_TRUE(stored->customFields());
    ASSERT_EQ(stored->customFields()->size(), 1u);
    EXPECT_EQ((*stored->customFields())[0]->value(), "V");
    const auto token = stored->tokenMethod();
    // An array in place of the token method still yields a token method object, with none of its
    // four kinds set, so callers have to test the kinds and not just the pointer.
    ASSERT_TRUE(token);
    EXPECT_FALSE(token->emvSecureCard() || token->trackSecureCard() || token->keyedSecureCard() ||
                 token->ocrSecureCard());
}

// The read message chains only the merchant reference and the terminal identifier.
TEST(GDRLParserUtil, SecureCardReadMessage_Card_ReferenceAndTerminalOnly) {
    // City and EMV data are filled in so that the short chain below proves they are left out.
    auto c = card(emvMethod(std::nullopt, "9F02"));
    c->setCity(std::string("Cork"));
    auto message = GDRLParserUtil::secureCardReadMessage(*c, terminal());
    EXPECT_EQ(ownChain(*message), "M1:4321");
    EXPECT_EQ(message->secret(), "s3cret");
}

// Converting, signing and writing a keyed stored card logs nothing, so neither number nor CVV reaches a log line.
TEST(GDRLParserUtil, ParseCoreSecureCard_CardData_NoLogLine) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    // Registered before the conversion starts, so that all the steps that follow are captured.
    platform::Log::addDestination(capture);
    auto method = std::make_shared<CoreTokenMethod>();
    method->setKeyedSecureCard(keyedCard());
    auto message = GDRLParserUtil::parseCoreSecureCard(*card(method), terminal());
    GDRLParserUtil::parseSecureCard(*readBack(*message));
    // Removed before the check so that later tests do not write into this capture; the local
    // pointer keeps its lines readable.
    platform::Log::removeDestination(capture);
    // Demands complete silence, not just the absence of the number, so a harmless log line added
    // to these steps fails this test too.
    EXPECT_TRUE(capture->lines().empty());
}
