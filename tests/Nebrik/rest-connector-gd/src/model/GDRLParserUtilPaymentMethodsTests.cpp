/*
 * Checks how the card data of a core sale request becomes the payment method of a GDRLSale, and
 * what that gives in the JSON body and the hash chain. The builders doKeyed, doEmv, doTrackData
 * and doApplePay take a request and write into the sale passed to them: the payment method, and
 * depending on the kind also the entry mode, device type or terminal type. The helpers below make
 * small requests that the tests complete with the one field under study. The address record is
 * tested on its own and then through the keyed builder.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleAppleWallet.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrackContactless.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include <gtest/gtest.h>

#include <functional>

using platform::Value;
using trovix::CoreSaleAppleWallet;
using trovix::CoreSaleEmv;
using trovix::CoreSaleKeyed;
using trovix::CoreSaleTrack;
using trovix::CoreSaleTrackContactless;
using trovix::GDJSONModel;
using trovix::GDRLParserUtil;
using trovix::GDRLSale;

namespace {

// The account is needed because the wallet builder changes its terminal type; starting from "CHP"
// shows whether a builder touched it.
std::shared_ptr<GDRLSale> saleWithAccount() {
    auto sale = std::make_shared<GDRLSale>();
    auto account = std::make_shared<trovix::GDRLAccount>();
    account->setTerminalId(Value("4321"));
    account->setTerminalType(Value("CHP"));
    sale->setAccount(account);
    return sale;
}

// "(none)" keeps a missing payment method apart from one that is set but empty, which prints as
// "{}".
std::string paymentMethodJson(GDRLSale& sale) {
    return sale.paymentMethod() ? GDJSONModel::jsonText(Value(sale.paymentMethod()->serialize())) : "(none)";
}

// The device type is set on purpose: the clear-card case expects it not to reach the sale.
std::shared_ptr<CoreSaleKeyed> keyedInClear() {
    auto k = std::make_shared<CoreSaleKeyed>();
    k->setCardNumber(std::string("4111111111111111"));
    k->setExpiryDate(std::string("1226"));
    k->setCardCvv(std::string("123"));
    k->setDeviceType(std::string("RDR"));
    return k;
}

// Has neither tags nor TLV, so a test decides which chip alternative applies by adding one.
std::shared_ptr<CoreSaleEmv> chip() {
    auto e = std::make_shared<CoreSaleEmv>();
    e->setDeviceType(std::string("RDR"));
    e->setKsn(std::string("K"));
    return e;
}

// The fallback flag and device type stay unset; the builder treats an unset flag differently from
// false.
std::shared_ptr<CoreSaleTrack> swipe() {
    auto t = std::make_shared<CoreSaleTrack>();
    t->setEncryptedTrackData(std::string("ENC"));
    t->setKsn(std::string("K"));
    return t;
}

}  // namespace

// Each builder picks its alternative by the data present and sets the entry mode and device type it owns.
TEST(GDRLParserUtil, PaymentBuilders_RequestKinds_AlternativeEntryModeAndDevice) {
    // An empty entryMode or deviceType means that the builder must leave that field of the sale
    // unset, not blank.
    struct Case {
        const char* name;
        std::function<void(GDRLSale&)> build;
        std::string method;
        std::optional<std::string> entryMode;
        std::optional<std::string> deviceType;
    };
    const Case cases[] = {
        {"keyed, encrypted data without ksn",
         [](GDRLSale& s) {
             // Encrypted data alone is not enough: without a KSN the clear card fields are sent
             // and the device type is left out.
             auto k = keyedInClear();
             k->setEncryptedData(std::string("ENC"));
             GDRLParserUtil::doKeyed(*k, s);
         },
         R"({"keyedCard":{"cardNumber":"4111111111111111","cvv":"123","expiryDate":"1226"}})", "KEYED", std::nullopt},
        {"keyed, encrypted data and ksn",
         [](GDRLSale& s) {
             // An empty KSN still counts as present, so the encrypted form is chosen. The clear
             // number, CVV and expiry date then stay out of the JSON.
             auto k = keyedInClear();
             k->setEncryptedData(std::string("ENC"));
             k->setKsn(std::string(""));
             GDRLParserUtil::doKeyed(*k, s);
         },
         R"({"keyedAsTrack2":{"encryptedData":"ENC","ksn":""}})", "KEYED", "RDR"},
        {"chip, tags and TLV",
         [](GDRLSale& s) {
             // Tags win over TLV when both are set. They are written in key order, so 5A comes
             // before 9F02 although it was added second.
             auto e = chip();
             e->setEmvTags(platform::Dictionary{{"9F02", Value("000000001000")}, {"5A", Value("41")}});
             e->setTlvString(std::string("9F0206000000001000"));
             GDRLParserUtil::doEmv(*e, s);
         },
         R"({"emv":{"emvTags":[{"hex":"5A","value":"41"},{"hex":"9F02","value":"000000001000"}],"ksn":"K"}})", "ICC",
         "RDR"},
        {"chip, neither tags nor TLV", [](GDRLSale& s) { GDRLParserUtil::doEmv(*chip(), s); }, "{}", "ICC", "RDR"},
        {"chip TLV, input method 3",
         [](GDRLSale& s) {
             // Input method 3 gives contactless true, and 5 in the next case gives false; with no
             // method set the key is absent, as the second-call test further down shows.
             auto e = chip();
             e->setTlvString(std::string("ABC"));
             e->setTransactionInputMethod(3);
             e->setSerial(std::string("SN1"));
             GDRLParserUtil::doEmv(*e, s);
         },
         R"({"emvTlv":{"contactless":true,"ksn":"K","serial":"SN1","tlvString":"ABC"}})", "ICC", "RDR"},
        {"chip TLV, input method 5",
         [](GDRLSale& s) {
             // The empty TLV string still selects emvTlv, because presence counts and not content.
             auto e = chip();
             e->setTlvString(std::string(""));
             e->setTransactionInputMethod(5);
             GDRLParserUtil::doEmv(*e, s);
         },
         R"({"emvTlv":{"contactless":false,"ksn":"K","tlvString":""}})", "ICC", "RDR"},
        {"swipe, fallback with a reason",
         [](GDRLSale& s) {
             // Reason 4 is written by name, and only because the fallback flag is true.
             auto t = swipe();
             t->setFallback(true);
             t->setFallbackReason(4);
             GDRLParserUtil::doTrackData(*t, s);
         },
         R"({"track2":{"encryptedData":"ENC","fallback":true,"fallbackReason":"EMPTY_CANDIDATE_LIST","ksn":"K"}})",
         "SWIPED", std::nullopt},
        {"swipe, no fallback with a reason",
         [](GDRLSale& s) {
             // With the flag false, the flag itself is still written but the reason is dropped.
             auto t = swipe();
             t->setFallback(false);
             t->setFallbackReason(4);
             GDRLParserUtil::doTrackData(*t, s);
         },
         R"({"track2":{"encryptedData":"ENC","fallback":false,"ksn":"K"}})", "SWIPED", std::nullopt},
        {"swipe, fallback with reason 0",
         [](GDRLSale& s) {
             // No reason is set here, so the flag goes out without a fallbackReason key.
             auto t = swipe();
             t->setFallback(true);
             GDRLParserUtil::doTrackData(*t, s);
         },
         R"({"track2":{"encryptedData":"ENC","fallback":true,"ksn":"K"}})", "SWIPED", std::nullopt},
        {"swipe, no fallback flag, PIN, contactless stripe read",
         [](GDRLSale& s) {
             // With the flag unset, neither it nor reason 4 is written. The additional tags do not
             // show up in the JSON either, while the PIN block and its KSN go into a nested record
             // of their own.
             CoreSaleTrackContactless t;
             t.setEncryptedTrackData(std::string("ENC"));
             t.setFallbackReason(4);
             t.setAdditionalTags(std::string("9F6E"));
             t.setEncryptedPinBlock(std::string("PB"));
             t.setPinBlockKsn(std::string("PK"));
             t.setDeviceType(std::string("RDR"));
             GDRLParserUtil::doTrackData(t, s);
         },
         R"({"track2":{"encryptedData":"ENC","pinDetails":{"dukptPinDetails":{"pin":"PB","pinKsn":"PK"}}}})",
         "SWIPED", "RDR"},
        {"wallet",
         [](GDRLSale& s) {
             // The payload travels as one text, so its quotes are escaped instead of becoming
             // nested JSON. The device type set on the request does not reach the sale.
             CoreSaleAppleWallet w;
             w.setPayload(std::string("{\"data\":\"X\"}"));
             w.setDeviceType(std::string("RDR"));
             GDRLParserUtil::doApplePay(w, s);
         },
         R"({"applePay":{"payload":"{\"data\":\"X\"}"}})", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builders write into the sale, so a fresh one per case keeps the entry mode or device
        // type of one case out of the next.
        auto sale = saleWithAccount();
        c.build(*sale);
        EXPECT_EQ(paymentMethodJson(*sale), c.method);
        EXPECT_EQ(GDJSONModel::Field(sale->cardEntryMode()), c.entryMode ? GDJSONModel::Field(Value(*c.entryMode))
                                                                           : GDJSONModel::Field());
        EXPECT_EQ(sale->deviceType(), c.deviceType ? GDJSONModel::Field(Value(*c.deviceType)) : GDJSONModel::Field());
        // The wallet is the only kind here that rewrites the account's terminal type; the others
        // must leave "CHP" alone.
        EXPECT_EQ(sale->account()->terminalType(), Value(std::string(c.name) == "wallet" ? "INTERNET" : "CHP"));
    }
}

// The AVS record holds each line that is not null or empty (blanks count), and none when both are.
TEST(GDRLParserUtil, ReturnAVS_AddressAndPostCode_RecordOfNonEmptyLines) {
    using Text = std::optional<std::string>;
    const std::tuple<Text, Text, const char*> cases[] = {
        {"   ", "", R"({"address1":"   "})"},
        {"", "", nullptr},
        {std::nullopt, std::nullopt, nullptr},
        {std::nullopt, "AB1 2CD", R"({"postCode":"AB1 2CD"})"},
        {"1 Main", "AB1", R"({"address1":"1 Main","postCode":"AB1"})"},
    };
    for (const auto& [address, postCode, record] : cases) {
        SCOPED_TRACE(record ? record : "none");
        CoreSaleKeyed keyed;
        keyed.setAvsAddress1(address);
        keyed.setAvsPostCode(postCode);
        const auto avs = GDRLParserUtil::returnAVS(keyed);
        if (!record) {
            EXPECT_FALSE(avs);
            continue;
        }
        // Stops here if there is no record, since it is dereferenced next.
        ASSERT_TRUE(avs);
        EXPECT_EQ(GDJSONModel::jsonText(Value(avs->serialize())), record);
    }
    EXPECT_TRUE(GDRLParserUtil::isNullOrEmpty(std::nullopt));
    EXPECT_TRUE(GDRLParserUtil::isNullOrEmpty(std::string()));
    EXPECT_FALSE(GDRLParserUtil::isNullOrEmpty(std::string(" ")));
}

// The keyed builder leaves its AVS record on the object; the signed message neither chains nor writes it.
TEST(GDRLParserUtil, DoKeyed_AvsLines_KeptOnObjectOutOfChainAndBody) {
    auto keyed = keyedInClear();
    keyed->setAvsAddress1(std::string("1 MAIN STREET"));
    keyed->setAvsPostCode(std::string("AB1 2CD"));
    auto sale = saleWithAccount();
    sale->setSecret(std::string("s3cret"));
    sale->setDateTime(Value("2024-05-01T14:03:22"));
    GDRLParserUtil::doKeyed(*keyed, *sale);
    ASSERT_TRUE(sale->avs());
    EXPECT_EQ(sale->avs()->address1(), Value("1 MAIN STREET"));
    const auto chain = sale->calcHash();
    // After the leading colon come the entry mode, the CVV, card number and expiry date, the
    // account's id and type, the date and time, and last the secret. A change in this order would
    // change the signed text.
    EXPECT_EQ(chain, ":KEYED:123:4111111111111111:1226:4321:CHP:2024-05-01T14:03:22:s3cret");
    const std::string body = GDJSONModel::jsonText(Value(sale->serialize()));
    // Searches for a piece of each address line; nothing else in this sale contains either, so a
    // hit could only come from the AVS record.
    EXPECT_EQ(body.find("MAIN"), std::string::npos);
    EXPECT_EQ(body.find("AB1"), std::string::npos);
}

// A second builder call replaces the payment method, not adds to it.
TEST(GDRLParserUtil, PaymentBuilders_SecondCall_ReplacesPaymentMethod) {
    auto sale = saleWithAccount();
    GDRLParserUtil::doTrackData(*swipe(), *sale);
    const auto first = sale->paymentMethod();
    auto e = chip();
    e->setTlvString(std::string("ABC"));
    GDRLParserUtil::doEmv(*e, *sale);
    EXPECT_NE(sale->paymentMethod(), first);
    // No track2 key is left over from the swipe. The entry mode is replaced as well, from SWIPED
    // to ICC.
    EXPECT_EQ(paymentMethodJson(*sale), R"({"emvTlv":{"ksn":"K","tlvString":"ABC"}})");
    EXPECT_EQ(sale->cardEntryMode(), Value("ICC"));
}

// Card data of any length or content passes unchanged: odd-length hex, non-ASCII names, odd tag values.
TEST(GDRLParserUtil, PaymentBuilders_OddCardData_PassesUnchanged) {
    const std::string name = "Zo\xC3\xAB \xE5\xB1\xB1\xE7\x94\xB0";
    const std::string longData(5000, 'F');
    auto t = swipe();
    // 5000 characters plus one make 5001, an odd count that a round trip through whole hex bytes
    // could not keep.
    t->setEncryptedTrackData(longData + "A");
    t->setCardHolderName(name);
    auto sale = saleWithAccount();
    GDRLParserUtil::doTrackData(*t, *sale);
    EXPECT_EQ(sale->paymentMethod()->track2()->encryptedData(), Value(longData + "A"));
    // The card holder name comes first in the chain, then the encrypted data and the KSN.
    EXPECT_EQ(sale->paymentMethod()->calcHash(), name + ":" + longData + "A:K");

    auto e = chip();
    // Covers a tag of odd length, an empty tag with an empty value, and a value that is a number
    // instead of text.
    e->setEmvTags(platform::Dictionary{{"9F0", Value("ABC")}, {"", Value("")}, {"5F20", Value(7)}});
    auto chipSale = saleWithAccount();
    GDRLParserUtil::doEmv(*e, *chipSale);
    EXPECT_EQ(paymentMethodJson(*chipSale),
              R"({"emv":{"emvTags":[{"hex":"","value":""},{"hex":"5F20","value":7},{"hex":"9F0","value":"ABC"}],)"
              R"("ksn":"K"}})");
    // The body above keeps all three tags, but the chain takes only non-empty text: the empty tag
    // adds nothing, 5F20 adds its name without the number 7, and 9F0 adds both name and value
    // before the KSN.
    EXPECT_EQ(chipSale->paymentMethod()->calcHash(), "5F20:9F0:ABC:K");
}
