/*
 * Checks how an update, the terminal it belongs to and optional event data become one signed
 * message, and how such a message is read back. The parse tests build an update, parse it with a
 * terminal and a dictionary, then compare both the JSON and the text that goes into the hash. That
 * text is compared without its leading colon, date-time and secret, so an expected chain starts
 * with the terminal, its type and the reference and ends with the optional records.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::Value;
using trovix::CoreSignature;
using trovix::CoreTerminal;
using trovix::CoreTip;
using trovix::CoreUpdate;
using trovix::GDJSONModel;
using trovix::GDRLParserUtil;
using trovix::TransactionUpdate;

namespace {

// Fixed, so that the suffix ownChain cuts off has a known length.
constexpr const char* kDateTime = "2024-05-01T14:03:22";

// The secret must stay the same text as in ownChain's tail, because the tail's length is worked
// out from it.
CoreTerminal terminal(const char* id = "4321", int currency = 51) {
    return CoreTerminal(std::string(id), std::string("s3cret"), currency, std::string("CHP"));
}

// Gives the message's own part of the hash text. The date-time is set first because calcHash signs
// a preset one; it stays set on the message afterwards.
std::string ownChain(TransactionUpdate& message) {
    message.setDateTime(Value(kDateTime));
    const std::string full = message.calcHash().value_or("");
    const std::string tail = std::string(":") + kDateTime + ":s3cret";
    // Drops the leading colon and the tail: ":4321:CHP:U:2024-05-01T14:03:22:s3cret" has 38
    // characters, the tail 27, so 10 remain from index 1, "4321:CHP:U". If calcHash gives nothing,
    // substr throws std::out_of_range and the test fails.
    return full.substr(1, full.size() - 1 - tail.size());
}

// A missing or non-object value gives a marker that no expected list contains, so an absent record
// can't pass for an empty object, which gives an empty list. Sorting makes the comparison
// independent of key order.
std::vector<std::string> sortedKeys(const Value* object) {
    if (!object || !object->ifDictionary()) return {"<not an object>"};
    auto keys = object->ifDictionary()->keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Unset and empty contacts are passed on as they are, so a test can tell the two apart.
std::shared_ptr<CoreUpdate> update(std::optional<std::string> email, std::optional<std::string> mobile) {
    auto u = std::make_shared<CoreUpdate>();
    u->setUniqueRef(std::string("U"));
    u->setEmail(std::move(email));
    u->setMobile(std::move(mobile));
    return u;
}

}  // namespace

// Receipt contacts: only what is set and not empty is sent; without any the record is an empty object.
TEST(GDRLParserUtil, ParseCoreUpdate_Contacts_NonEmptyOnly) {
    // std::nullopt is a contact never set and "" one set to nothing; both must leave out the key
    // and the chain part.
    struct Case {
        std::optional<std::string> email, mobile;
        std::vector<std::string> keys;
        const char* chain;
    } cases[] = {
        {std::string("a@b.c"), std::nullopt, {"eMail"}, "4321:CHP:U:a@b.c"},
        {std::string("a@b.c"), std::string(""), {"eMail"}, "4321:CHP:U:a@b.c"},
        {std::string(""), std::string("0871234"), {"mobileNumber"}, "4321:CHP:U:0871234"},
        {std::nullopt, std::nullopt, {}, "4321:CHP:U"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        auto message = GDRLParserUtil::parseCoreUpdate(*update(c.email, c.mobile), terminal(), {});
        const platform::Dictionary json = message->serialize();
        // In the last row an empty list matches only if "customerDetails" is present as an empty
        // object.
        EXPECT_EQ(sortedKeys(json.get("customerDetails")), c.keys);
        // Unlike the customer details, these records must be missing altogether when the update
        // has no source for them.
        EXPECT_EQ(json.get("tipAdjustment"), nullptr);
        EXPECT_EQ(json.get("issuerScriptResults"), nullptr);
        EXPECT_EQ(json.get("customerSignature"), nullptr);
        EXPECT_EQ(ownChain(*message), c.chain);
    }
}

// A tip adjustment takes the terminal currency's code and type "tip"; currency 0 leaves the code out.
TEST(GDRLParserUtil, ParseCoreUpdate_TipAdjustment_CurrencyAndType) {
    auto u = update(std::nullopt, std::nullopt);
    auto tip = std::make_shared<CoreTip>();
    tip->setAmount(2.5);
    tip->setTipType(std::string("FIXED_AMOUNT"));
    u->setTipAdjustment(tip);

    auto message = GDRLParserUtil::parseCoreUpdate(*u, terminal("4321", 51), {});
    platform::Dictionary json = message->serialize();
    // This pointer comes from json, which is assigned anew further down, so it is only read before
    // that.
    const auto* adjustment = json.get("tipAdjustment")->ifDictionary();
    ASSERT_TRUE(adjustment);
    EXPECT_EQ(*adjustment->get("currency"), Value("USD"));
    EXPECT_EQ(*adjustment->get("type"), Value("tip"));
    EXPECT_EQ(*adjustment->get("amount"), Value("2.50"));
    EXPECT_EQ(*adjustment->get("tipType"), Value("FIXED_AMOUNT"));
    // The amount 2.5 has two forms: "2.50" in the JSON and 250, in hundredths, in the chain. The
    // type "tip" is written but not chained.
    EXPECT_EQ(ownChain(*message), "4321:CHP:U:FIXED_AMOUNT:250:USD");

    // The same update is parsed a second time, so the first parse must have left its tip in place.
    auto noCurrency = GDRLParserUtil::parseCoreUpdate(*u, terminal("4321", 0), {});
    json = noCurrency->serialize();
    EXPECT_EQ(sortedKeys(json.get("tipAdjustment")), (std::vector<std::string>{"amount", "tipType", "type"}));
}

// Terminal T of type CHP, reference U, signature text S and e-mail E chain as T:CHP:U:S:E; the capture is cleared.
TEST(GDRLParserUtil, ParseCoreUpdate_SignatureAndEmail_ChainOrder) {
    auto u = update(std::string("E"), std::nullopt);
    auto capture = std::make_shared<CoreSignature>();
    capture->startTouch(10, 20);
    capture->upTouch();
    u->setSignature(capture);
    // Parsing clears the capture, so its text can't be read afterwards. A twin with the same
    // touches supplies the expected text instead.
    auto probe = std::make_shared<CoreSignature>();
    probe->startTouch(10, 20);
    probe->upTouch();
    probe->signatureText();
    const std::string s = probe->signature().value_or("");
    // With an empty text the expected chain would be "T:CHP:U::E", which says nothing about the
    // order, so the test stops here.
    ASSERT_FALSE(s.empty());

    auto message = GDRLParserUtil::parseCoreUpdate(*u, terminal("T"), {});
    EXPECT_EQ(ownChain(*message), "T:CHP:U:" + s + ":E");
    EXPECT_EQ(*message->serialize().get("customerSignature")->ifDictionary()->get("signature"), Value(s));
    // Cleared means set to an empty text, not unset: an empty optional would not equal "".
    EXPECT_EQ(capture->signature(), "");
    EXPECT_TRUE(capture->sigX().empty());
}

// A capture without points attaches an empty signature object that chains nothing, and is cleared too.
TEST(GDRLParserUtil, ParseCoreUpdate_EmptyCapture_EmptyObjectNothingChained) {
    auto u = update(std::nullopt, std::nullopt);
    auto capture = std::make_shared<CoreSignature>();
    u->setSignature(capture);
    auto message = GDRLParserUtil::parseCoreUpdate(*u, terminal(), {});
    // The capture is set but has no touches, so the key is still there with an empty object; with
    // no capture at all the key is missing, as the contacts test shows.
    EXPECT_EQ(sortedKeys(message->serialize().get("customerSignature")), std::vector<std::string>{});
    EXPECT_EQ(ownChain(*message), "4321:CHP:U");
    EXPECT_EQ(capture->signature(), "");
}

// Event data with a script result gives one issuer-script tag and the KSN; without "scriptResult" nothing.
TEST(GDRLParserUtil, ParseCoreUpdate_ScriptResult_IssuerScriptResults) {
    const platform::Dictionary data{{"scriptResult", Value("0001")},
                                    {"decimal", Value(57137)},
                                    {"description", Value("Issuer Script Results")},
                                    {"ksn", Value("FFFF01")}};
    auto message = GDRLParserUtil::parseCoreUpdate(*update(std::nullopt, std::nullopt), terminal(), data);
    const platform::Dictionary json = message->serialize();
    const auto* results = json.get("issuerScriptResults")->ifDictionary();
    ASSERT_TRUE(results);
    EXPECT_EQ(*results->get("ksn"), Value("FFFF01"));
    const auto* tags = results->get("emvTags")->ifArray();
    ASSERT_TRUE(tags);
    // Stops the test before the first tag is read from a list that might be empty.
    ASSERT_EQ(tags->size(), 1u);
    const auto* tag = (*tags)[0].ifDictionary();
    EXPECT_EQ(*tag->get("value"), Value("0001"));
    EXPECT_EQ(*tag->get("decimal"), Value(57137));
    EXPECT_EQ(*tag->get("description"), Value("Issuer Script Results"));
    // The tag comes before the KSN and chains as decimal, description and value, which differs
    // from the order in the event data.
    EXPECT_EQ(ownChain(*message), "4321:CHP:U:57137:Issuer Script Results:0001:FFFF01");

    // The other entries are given on purpose: a decimal and a KSN alone must not create the
    // record.
    const platform::Dictionary noResult{{"decimal", Value(1)}, {"ksn", Value("K")}};
    auto none = GDRLParserUtil::parseCoreUpdate(*update(std::nullopt, std::nullopt), terminal(), noResult);
    EXPECT_EQ(none->serialize().get("issuerScriptResults"), nullptr);
}

// Reading an update back takes every record but the tip adjustment.
TEST(TransactionUpdate, Deserialize_WithTipAdjustment_TipLeftUnset) {
    TransactionUpdate read;
    read.initWithJSONString(R"({"account": {"terminalId": "T"}, "uniqueRef": "U", "customerDetails": {"eMail": "E"},
        "customerSignature": {"signature": "S"}, "issuerScriptResults": {"ksn": "K"},
        "tipAdjustment": {"amount": "1.00", "currency": "USD"}, "dateTime": "D"})");
    // The text does contain a tip adjustment, so the unset field comes from the reading itself.
    // The checks below show that the rest of the same text was taken.
    EXPECT_FALSE(read.tipAdjustment());
    EXPECT_EQ(*read.account()->terminalId(), Value("T"));
    EXPECT_EQ(*read.uniqueRef(), Value("U"));
    EXPECT_EQ(*read.customerDetails()->eMail(), Value("E"));
    EXPECT_EQ(*read.customerSignature()->signature(), Value("S"));
    EXPECT_EQ(*read.issuerScriptResults()->ksn(), Value("K"));
    EXPECT_EQ(*read.dateTime(), Value("D"));
}
