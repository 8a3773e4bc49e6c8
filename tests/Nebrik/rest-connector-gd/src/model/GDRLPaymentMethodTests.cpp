/*
 * Checks the records that describe how a card was presented: their JSON, their part of the hash
 * text, what is read back, how card data is masked, and the table of entry modes. A payment or
 * token method wraps alternative records, adds nothing of its own to the chain, and keeps a single
 * alternative when read. Fields that were not set leave neither a key in the JSON nor an empty
 * part in the chain. Masking overwrites the values inside the record, so the clear value can't be
 * read from it afterwards.
 */
#include "Nebrik/rest-connector-gd/src/model/CoreCardEntryMode.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLKeyedSecureCard.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLPaymentMethod.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTokenMethod.h"

#include <gtest/gtest.h>

using platform::Value;
using trovix::CoreCardEntryModeTable;
using trovix::GDJSONModel;
using trovix::GDRLCardDetails;
using trovix::GDRLDukptPinDetails;
using trovix::GDRLEmvTlv;
using trovix::GDRLKeyedAsTrackData;
using trovix::GDRLKeyedCard;
using trovix::GDRLKeyedSecureCard;
using trovix::GDRLPaymentMethod;
using trovix::GDRLPinDetails;
using trovix::GDRLTokenMethod;
using trovix::GDRLTrackData;
using trovix::GDRLTrackDataContactless;

namespace {

// Renders the whole record as text, so a comparison also catches extra keys and a changed key
// order.
std::string jsonOf(GDJSONModel& model) { return GDJSONModel::jsonText(Value(model.serialize())); }

// The PIN values sit two levels deep in the JSON, but chain flat as pin and then pinKsn.
std::shared_ptr<GDRLPinDetails> pinDetails(const char* pin, const char* pinKsn) {
    auto dukpt = std::make_shared<GDRLDukptPinDetails>();
    dukpt->setPin(Value(pin));
    dukpt->setPinKsn(Value(pinKsn));
    auto details = std::make_shared<GDRLPinDetails>();
    details->setDukptPinDetails(dukpt);
    return details;
}

}  // namespace

// A payment method holding only emvTlv writes that alternative alone and chains its record alone.
TEST(GDRLPaymentMethod, Serialize_OnlyEmvTlv_WritesAndChainsThatRecordAlone) {
    auto tlv = std::make_shared<GDRLEmvTlv>();
    tlv->setCardType(Value("BRANDX"));
    tlv->setTlvString(Value("9F0206000000001000"));
    tlv->setKsn(Value("FFFF01"));
    // false is a value that was set, so it must appear in the JSON and the chain and not be
    // treated as missing.
    tlv->setContactless(Value(false));
    tlv->setSerial(Value("SN1"));
    GDRLPaymentMethod method;
    method.setEmvTlv(tlv);
    EXPECT_EQ(jsonOf(method), R"({"emvTlv":{"cardType":"BRANDX","contactless":false,"ksn":"FFFF01",)"
                              R"("serial":"SN1","tlvString":"9F0206000000001000"}})");
    // These are the record's five values in the order of its JSON keys; the name "emvTlv" itself
    // is not chained.
    EXPECT_EQ(method.calcHash(), "BRANDX:false:FFFF01:SN1:9F0206000000001000");
}

// Reading takes the first alternative in the reading order and leaves the others unset.
TEST(GDRLPaymentMethod, Deserialize_SeveralAlternatives_TakesFirstInReadingOrder) {
    GDRLPaymentMethod both;
    both.initWithJSONString(R"({"track2":{"ksn":"T"},"emv":{"ksn":"E"}})");
    ASSERT_TRUE(both.track2());
    EXPECT_EQ(both.track2()->ksn(), Value("T"));
    EXPECT_FALSE(both.emv());

    GDRLPaymentMethod three;
    // track2Contactless stands last in the text and still wins, so the position in the JSON does
    // not decide. Together with the case above, the order is track2Contactless, then track2, then
    // emv.
    three.initWithJSONString(R"({"track2":{"ksn":"T"},"emv":{"ksn":"E"},"track2Contactless":{"ksn":"C"}})");
    ASSERT_TRUE(three.track2Contactless());
    EXPECT_EQ(three.track2Contactless()->ksn(), Value("C"));
    EXPECT_FALSE(three.track2());
    EXPECT_FALSE(three.emv());

    GDRLPaymentMethod none;
    // An unknown key is ignored. The method then writes an empty object, and calcHash gives no
    // value instead of an empty text.
    none.initWithJSONString(R"({"other":{}})");
    EXPECT_EQ(jsonOf(none), "{}");
    EXPECT_FALSE(none.calcHash());

    GDRLTokenMethod token;
    // The track is read from the key "trackSecureCard" and wins over the keyed card, although the
    // keyed card comes first in the text.
    token.initWithJSONString(R"({"keyedSecureCard":{"cardCvv":"123"},"trackSecureCard":{"ksn":"T"}})");
    ASSERT_TRUE(token.track2());
    EXPECT_EQ(token.track2()->ksn(), Value("T"));
    EXPECT_FALSE(token.keyedSecureCard());
}

// A token method writes its alternatives under the stored-card keys; a keyed card's code goes as "cardCvv".
TEST(GDRLTokenMethod, Serialize_KeyedSecureCard_WritesStoredCardKeys) {
    auto keyed = std::make_shared<GDRLKeyedSecureCard>();
    keyed->setCardNumber(Value("4111111111111111"));
    keyed->setCvv(Value("123"));
    GDRLTokenMethod token;
    token.setKeyedSecureCard(keyed);
    EXPECT_EQ(jsonOf(token), R"({"keyedSecureCard":{"cardCvv":"123","cardNumber":"4111111111111111"}})");
    // The code chains before the number, in the same order as the keys "cardCvv" and "cardNumber".
    EXPECT_EQ(token.calcHash(), "123:4111111111111111");
}

// A track without PIN details goes from ksn to serial; flags chain as true/false and false is written.
TEST(GDRLTrackData, CalcHash_WithAndWithoutPin_PinChainBetweenKsnAndSerial) {
    // Builds a new record on each call, so the PIN and flags added to one can't show up in the
    // other.
    auto track = [] {
        auto t = std::make_shared<GDRLTrackData>();
        t->setCardHolderName(Value("A HOLDER"));
        t->setCardType(Value("BRANDX"));
        t->setEncryptedData(Value("ENC"));
        t->setFallback(Value(false));
        t->setKsn(Value("KSN"));
        t->setSerial(Value("SN1"));
        return t;
    };
    auto plain = track();
    EXPECT_EQ(jsonOf(*plain), R"({"cardHolderName":"A HOLDER","cardType":"BRANDX","encryptedData":"ENC",)"
                              R"("fallback":false,"ksn":"KSN","serial":"SN1"})");
    // The unset contactless flag, fallback reason and PIN leave no empty parts: the chain goes
    // straight from BRANDX to ENC and from KSN to SN1.
    EXPECT_EQ(plain->calcHash(), "A HOLDER:BRANDX:ENC:false:KSN:SN1");

    auto withPin = track();
    withPin->setPinDetails(pinDetails("PINBLOCK", "PINKSN"));
    withPin->setContactless(Value(true));
    withPin->setFallbackReason(Value("EMPTY_CANDIDATE_LIST"));
    // Each added field has its own place: true after the card type, the reason after the fallback
    // flag, and PINBLOCK:PINKSN between KSN and SN1.
    EXPECT_EQ(withPin->calcHash(), "A HOLDER:BRANDX:true:ENC:false:EMPTY_CANDIDATE_LIST:KSN:PINBLOCK:PINKSN:SN1");
    // Only the nesting of the PIN record matters here, so the text is searched and not compared as
    // a whole.
    EXPECT_NE(jsonOf(*withPin).find(R"("pinDetails":{"dukptPinDetails":{"pin":"PINBLOCK","pinKsn":"PINKSN"}})"),
              std::string::npos);

    GDRLTrackDataContactless contactless;
    contactless.setAdditionalTags(Value("9F6E04"));
    contactless.setKsn(Value("KSN"));
    EXPECT_EQ(jsonOf(contactless), R"({"additionalTags":"9F6E04","ksn":"KSN"})");
    EXPECT_EQ(contactless.calcHash(), "9F6E04:KSN");
}

// A keyed-as-track record puts its PIN chain between ksn and serial, and writes no key without one.
TEST(GDRLKeyedAsTrackData, CalcHash_WithAndWithoutPin_PinChainBetweenKsnAndSerial) {
    GDRLKeyedAsTrackData plain;
    plain.setEncryptedData(Value("ENC"));
    plain.setKsn(Value("KSN"));
    plain.setSerial(Value("SN1"));
    EXPECT_EQ(jsonOf(plain), R"({"encryptedData":"ENC","ksn":"KSN","serial":"SN1"})");
    EXPECT_EQ(plain.calcHash(), "ENC:KSN:SN1");

    GDRLKeyedAsTrackData withPin;
    withPin.setEncryptedData(Value("ENC"));
    withPin.setKsn(Value("KSN"));
    withPin.setSerial(Value("SN1"));
    withPin.setPinDetails(pinDetails("PB", "PK"));
    EXPECT_EQ(withPin.calcHash(), "ENC:KSN:PB:PK:SN1");

    GDRLKeyedAsTrackData read;
    // The key serial number of the PIN is left out of the text, which must not keep the PIN itself
    // from being read.
    read.initWithJSONString(R"({"ksn":"K","pinDetails":{"dukptPinDetails":{"pin":"PB"}}})");
    ASSERT_TRUE(read.pinDetails());
    EXPECT_EQ(read.pinDetails()->dukptPinDetails()->pin(), Value("PB"));
}

// Security codes: 3 characters give "***", any other length (none included) "****"; the number is masked too.
TEST(GDRLKeyedCard, MaskData_CvvLengths_ThreeOrFourStars) {
    // The last code is four bytes but three characters, 1, é and 3, so it gives three stars: the
    // length counts characters, not bytes. Its literal is split because a 3 right after \xA9 would
    // be taken as part of the hex escape.
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"1234", "****"}, {"123", "***"}, {"12", "****"}, {std::nullopt, "****"}, {"1\xC3\xA9" "3", "***"}};
    for (const auto& [code, masked] : cases) {
        SCOPED_TRACE(code.value_or("(none)"));
        GDRLKeyedCard keyed;
        GDRLKeyedSecureCard secure;
        // Without a code the setter is never called, and masking must still put "****" there, so
        // the result doesn't show that the code was missing.
        if (code) {
            keyed.setCvv(Value(*code));
            secure.setCvv(Value(*code));
        }
        keyed.setCardNumber(Value("4111111111111111"));
        keyed.maskData();
        secure.maskData();
        EXPECT_EQ(keyed.cvv(), Value(masked));
        EXPECT_EQ(secure.cvv(), Value(masked));
        // The first and last four of the sixteen digits stay. The stored card never got a number,
        // and masking must not invent one.
        EXPECT_EQ(keyed.cardNumber(), Value("4111********1111"));
        EXPECT_FALSE(secure.cardNumber());
    }
}

// Card-number masks keep the '#' positions, star the '*' ones and give nothing past the number's end.
TEST(GDRLCardDetails, MaskCardNumber_Lengths_KeepsMaskPositionsOnly) {
    struct Case {
        const char* number;
        const char* mask;
        const char* masked;
    };
    // The mask is walked along the number and sets the longest possible result: with 19 digits,
    // the last three are dropped. With 7 digits the result ends after three stars. In "#-#**#" the
    // dash writes nothing and uses up no character, so 4 and 1 are kept, the number's own dash and
    // the next 1 become stars, and the last 1 is kept. The last row shows that whole characters
    // are counted, not bytes.
    const Case cases[] = {
        {"4111222233334444", "####********####", "4111********4444"},
        {"4111222233334444555", "####********####", "4111********4444"},
        {"4111222233334444", "", ""},
        {"4111222", "####********####", "4111***"},
        {"", "####********####", ""},
        {"41-11", "#-#**#", "41**1"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", "##*#", "\xC3\xA9\xC3\xA9*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " / " + c.mask);
        GDRLCardDetails details;
        details.setCardNumber(Value(c.number));
        details.maskCardNumber(c.mask);
        EXPECT_EQ(details.cardNumber(), Value(c.masked));
    }
    // A number read as a JSON number is dropped rather than kept in clear.
    GDRLCardDetails numeric;
    numeric.initWithJSONString(R"({"cardNumber":4111222233334444})");
    numeric.maskData();
    EXPECT_FALSE(numeric.cardNumber());
}

// Entry modes: one table both ways; outside numbers give no text, outside texts 0.
TEST(CoreCardEntryMode, Lookup_BothWays_TableOrNothing) {
    std::size_t count = 0;
    // rows returns the first row and reports the number of rows through count, which bounds the
    // loop below.
    const auto* rows = CoreCardEntryModeTable::rows(count);
    ASSERT_EQ(count, 17u);
    // Checking both directions also guards the table against ambiguity: two rows with the same
    // number but different texts, or the reverse, would fail here.
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(CoreCardEntryModeTable::textForMode(rows[i].number), std::string(rows[i].wireText));
        EXPECT_EQ(CoreCardEntryModeTable::modeForText(std::string(rows[i].wireText)), rows[i].number);
    }
    EXPECT_EQ(CoreCardEntryModeTable::textForMode(79), "KEYED_FALLBACK");
    // A negative number can have a text, so a caller can't use the sign to tell whether a mode is
    // known.
    EXPECT_EQ(CoreCardEntryModeTable::textForMode(-1), "UNKNOWN");
    EXPECT_FALSE(CoreCardEntryModeTable::textForMode(8));
    EXPECT_EQ(CoreCardEntryModeTable::modeForText(std::string("STORED")), 96);
    // The lookup is case-sensitive. An unknown text and a missing one both give 0, so the result
    // doesn't tell them apart.
    EXPECT_EQ(CoreCardEntryModeTable::modeForText(std::string("stored")), 0);
    EXPECT_EQ(CoreCardEntryModeTable::modeForText(std::nullopt), 0);
}
