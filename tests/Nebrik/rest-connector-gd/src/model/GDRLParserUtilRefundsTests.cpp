/*
 * Checks how refund and reversal requests become gateway messages: the text chained for the hash,
 * the JSON keys, and the values that must stay out. Small builders make a request, GDRLParserUtil
 * combines it with a terminal, and ownChain stamps a fixed date-time, asks the message for its
 * hash input and cuts the chain out of it. The JSON is then serialized from that same message, so
 * it holds the date-time set by ownChain. The last two tests read JSON back into the model and
 * watch the log while card data passes through.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using platform::Value;
using trovix::CoreRefund;
using trovix::CoreReversal;
using trovix::CoreTerminal;
using trovix::CoreUnreferencedRefund;
using trovix::GDJSONModel;
using trovix::GDRLParserUtil;
using trovix::GDRLRefund;
using trovix::GDRLRefundMethod;

namespace {

// Fixed so that the hash input is repeatable; ownChain builds the tail it cuts off from this same
// constant.
constexpr const char* kDateTime = "2024-05-01T14:03:22";

// The id and type end up in the account part of the chain, the secret at the end of the hash
// input. Currency 51 is the number the chains below show as USD.
CoreTerminal terminal(int currency = 51) {
    return CoreTerminal(std::string("4321"), std::string("s3cret"), currency, std::string("CHP"));
}

// The chain before signing: what the signing step wraps as ":" chain ":" dateTime ":" secret.
template <class Message>
std::string ownChain(Message& message) {
    // Must come before calcHash, because the date-time is part of the text being hashed and of the
    // tail compared below.
    message.setDateTime(Value(kDateTime));
    // calcHash hands back the plain text that gets hashed, not the digest, which is why the chain
    // can be read out of it.
    const std::string full = message.calcHash().value_or("");
    const std::string tail = std::string(":") + kDateTime + ":s3cret";
    EXPECT_EQ(full.substr(full.size() - tail.size()), tail);
    // Drops the leading colon and the tail. For the chain "A" the full text has 29 characters and
    // the tail 27, so one character is taken from position 1.
    return full.substr(1, full.size() - 1 - tail.size());
}

// Sorting makes the key comparisons independent of the order in which the dictionary lists its
// keys.
std::vector<std::string> sortedKeys(const platform::Dictionary& object) {
    auto keys = object.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Lets nested look-ups be chained without null checks: a missing key or a value that is no
// dictionary gives an empty dictionary, so a wrong path shows up as an empty key list. The result
// otherwise refers into the given object, which must outlive it.
const platform::Dictionary& child(const platform::Dictionary& object, const char* key) {
    // Static, because a reference to it is returned and has to stay valid after the call.
    static const platform::Dictionary none;
    const Value* v = object.get(key);
    return v && v->ifDictionary() ? *v->ifDictionary() : none;
}

// The order id is a marker: the shape test searches the whole JSON text for it and expects no
// match.
std::shared_ptr<CoreRefund> referencedRefund() {
    auto refund = std::make_shared<CoreRefund>(5.0, std::string("IGNORED"));
    refund->setUniqueRef(std::string("ABC123"));
    refund->setReason(std::string("Damaged"));
    return refund;
}

// Sets no card number, and that absence is what makes the conversion write a track. Tests of keyed
// refunds add the number themselves. Passing nullopt as order id leads to a generated one, while
// an empty text is kept as given.
std::shared_ptr<CoreUnreferencedRefund> swipedRefund(std::optional<std::string> orderId) {
    auto refund = std::make_shared<CoreUnreferencedRefund>(5.0, std::move(orderId));
    refund->setReason(std::string("Damaged"));
    refund->setKsn(std::string("FFFF9876"));
    refund->setEncryptedTrackData(std::string("ENCTRACK"));
    refund->setCardType(std::string("VISA"));
    refund->setCardHolderName(std::string("J SMITH"));
    return refund;
}

}  // namespace

// A referenced refund of 5 USD of ABC123: the chain of the example, no kind word on the wire, the order id ignored.
TEST(GDRLParserUtil, ParseCoreRefund_Referenced_ExampleChainAndShape) {
    auto message = GDRLParserUtil::parseCoreRefund(*referencedRefund(), terminal());
    // Unique reference, reason and kind come first, then the account, then the amount: 5.0 USD
    // chains as 500 in minor units, although the JSON below writes it as "5.00".
    EXPECT_EQ(ownChain(*message), "ABC123:Damaged:REFERENCED:4321:CHP:500:USD");
    const platform::Dictionary json = message->serialize();
    // Neither autoReady nor an operator was set, so no key for them may appear here or in the
    // account.
    EXPECT_EQ(sortedKeys(json), (std::vector<std::string>{"account", "amount", "dateTime", "hash", "receiptDetailsRequired",
                                                          "refundMethod"}));
    EXPECT_EQ(*json.get("receiptDetailsRequired"), Value(true));
    const auto& method = child(json, "refundMethod");
    EXPECT_EQ(sortedKeys(method), std::vector<std::string>{"referenced"});
    EXPECT_EQ(sortedKeys(child(method, "referenced")), (std::vector<std::string>{"reason", "uniqueRef"}));
    EXPECT_EQ(sortedKeys(child(json, "account")), (std::vector<std::string>{"terminalId", "terminalType"}));
    EXPECT_EQ(*child(json, "amount").get("amount"), Value("5.00"));
    // Searching the full text covers nested levels that the key lists above do not look at.
    EXPECT_EQ(GDJSONModel::jsonText(Value(json)).find("IGNORED"), std::string::npos);
    EXPECT_EQ(GDJSONModel::jsonText(Value(json)).find("\"type\""), std::string::npos);
}

// An operator chains first in the account; autoReady unset gives no key, true gives true and "true".
TEST(GDRLParserUtil, ParseCoreRefund_OperatorAndAutoReady_ChainedAndWritten) {
    auto refund = referencedRefund();
    refund->set_operator(std::string("OP7"));
    refund->setAutoReady(true);
    auto message = GDRLParserUtil::parseCoreRefund(*refund, terminal());
    // The flag is chained last, after the currency, so it does not shift the parts before it.
    EXPECT_EQ(ownChain(*message), "ABC123:Damaged:REFERENCED:OP7:4321:CHP:500:USD:true");
    const platform::Dictionary json = message->serialize();
    EXPECT_EQ(*json.get("autoReady"), Value(true));
    EXPECT_EQ(*child(json, "account").get("operator"), Value("OP7"));

    auto plain = GDRLParserUtil::parseCoreRefund(*referencedRefund(), terminal());
    // A null pointer means that the key itself is missing, which differs from a key holding null
    // or false.
    EXPECT_EQ(plain->serialize().get("autoReady"), nullptr);
}

// A terminal currency outside the table: the amount has no currency and two places.
TEST(GDRLParserUtil, ParseCoreRefund_CurrencyOutsideTable_NoCurrencyTwoPlaces) {
    for (int currency : {55, -1}) {
        SCOPED_TRACE(currency);
        auto refund = referencedRefund();
        // Replaces the 5.0 of the builder. Two places turn 12.345 into "12.35", so the fallback
        // precision also rounds.
        refund->setAmount(12.345);
        auto message = GDRLParserUtil::parseCoreRefund(*refund, terminal(currency));
        const platform::Dictionary json = message->serialize();
        // The currency key is left out altogether rather than written empty.
        EXPECT_EQ(sortedKeys(child(json, "amount")), std::vector<std::string>{"amount"});
        EXPECT_EQ(*child(json, "amount").get("amount"), Value("12.35"));
    }
}

// A keyed unreferenced refund: card details (an empty number too), no track even with track data, never the CVV.
TEST(GDRLParserUtil, ParseCoreUnreferencedRefund_CardNumberSet_CardDetailsOnly) {
    // What counts is whether a number was set, not whether it has content: the empty text still
    // selects card details over the track.
    for (const char* number : {"4111111111111111", ""}) {
        SCOPED_TRACE(number);
        auto refund = swipedRefund(std::string("ORD9"));
        refund->setCardNumber(std::string(number));
        refund->setExpiryDate(std::string("1226"));
        // The CVV is given to the request so that the two searches for 987 below have something to
        // catch.
        refund->setCardCvv(std::string("987"));
        auto message = GDRLParserUtil::parseCoreUnreferencedRefund(*refund, terminal());
        const std::string chain = ownChain(*message);
        const platform::Dictionary json = message->serialize();
        const auto& unreferenced = child(child(json, "refundMethod"), "unreferenced");
        EXPECT_EQ(sortedKeys(unreferenced), (std::vector<std::string>{"cardDetails", "orderId", "reason"}));
        EXPECT_EQ(*child(unreferenced, "cardDetails").get("cardNumber"), Value(number));
        EXPECT_EQ(*child(unreferenced, "cardDetails").get("expiryDate"), Value("1226"));
        const std::string text = GDJSONModel::jsonText(Value(json));
        // The KSN FFFF9876 of the builder contains 987 too, so this search also fails if the KSN
        // gets into a keyed refund.
        EXPECT_EQ(text.find("987"), std::string::npos);
        EXPECT_EQ(chain.find("987"), std::string::npos);
        EXPECT_EQ(text.find("ENCTRACK"), std::string::npos);
        // An empty number adds no part and no extra colon: the chain starts "J SMITH:VISA:1226"
        // instead of "J SMITH:4111111111111111:VISA:1226".
        const std::string card = std::string("J SMITH:") + (*number ? std::string(number) + ":" : "") + "VISA:1226";
        EXPECT_EQ(chain, card + ":ORD9:Damaged:UNREFERENCED:4321:CHP:500:USD");
    }
}

// A swiped unreferenced refund: the track as a fallback; a generated order id, then reason and UNREFERENCED.
TEST(GDRLParserUtil, ParseCoreUnreferencedRefund_Swiped_FallbackTrackAndGeneratedOrderId) {
    auto message = GDRLParserUtil::parseCoreUnreferencedRefund(*swipedRefund(std::nullopt), terminal());
    // The generated order id differs between runs, so it is read from the message first and then
    // built into the expected chain.
    const auto& unreferenced = message->refundMethod()->refundUnreferenced();
    ASSERT_TRUE(unreferenced);
    const std::string orderId = *unreferenced->orderId()->ifText();
    EXPECT_TRUE(std::regex_match(orderId, std::regex("[0-9A-F]{6}"))) << orderId;
    // The track contributes holder, card type, encrypted data, the fallback flag as "true" and the
    // KSN, in that order, before the order id.
    EXPECT_EQ(ownChain(*message),
              "J SMITH:VISA:ENCTRACK:true:FFFF9876:" + orderId + ":Damaged:UNREFERENCED:4321:CHP:500:USD");
    const platform::Dictionary json = message->serialize();
    const auto& track = child(child(child(json, "refundMethod"), "unreferenced"), "track2");
    EXPECT_EQ(sortedKeys(track),
              (std::vector<std::string>{"cardHolderName", "cardType", "encryptedData", "fallback", "ksn"}));
    EXPECT_EQ(*track.get("fallback"), Value(true));
}

// With a given order id 3F9A0C the chain ends with it, the reason and UNREFERENCED after the track's chain.
TEST(GDRLParserUtil, ParseCoreUnreferencedRefund_OrderIdGiven_ChainsAfterTrack) {
    auto message = GDRLParserUtil::parseCoreUnreferencedRefund(*swipedRefund(std::string("3F9A0C")), terminal());
    EXPECT_EQ(ownChain(*message), "J SMITH:VISA:ENCTRACK:true:FFFF9876:3F9A0C:Damaged:UNREFERENCED:4321:CHP:500:USD");
}

// Neither card number nor track data: a track holding only the fallback flag; an empty order id is sent, not chained.
TEST(GDRLParserUtil, ParseCoreUnreferencedRefund_NoCardEmptyOrderId_OnlyFallbackAndEmptyId) {
    auto refund = std::make_shared<CoreUnreferencedRefund>(5.0, std::string(""));
    refund->setReason(std::string("R"));
    auto message = GDRLParserUtil::parseCoreUnreferencedRefund(*refund, terminal());
    // Unset track fields and the empty order id leave no gap in the chain, so "true" is followed
    // directly by the reason. The JSON still carries the order id as empty text, so chain and JSON
    // differ here.
    EXPECT_EQ(ownChain(*message), "true:R:UNREFERENCED:4321:CHP:500:USD");
    const platform::Dictionary json = message->serialize();
    const auto& unreferenced = child(child(json, "refundMethod"), "unreferenced");
    EXPECT_EQ(sortedKeys(child(unreferenced, "track2")), std::vector<std::string>{"fallback"});
    EXPECT_EQ(*unreferenced.get("orderId"), Value(""));
    EXPECT_EQ(*json.get("receiptDetailsRequired"), Value(true));
}

// A reversal: its JSON shape, no operator in the account, chain account, deviceType, reason, uniqueRef.
TEST(GDRLParserUtil, ParseCoreReversal_Request_ShapeAndChain) {
    CoreReversal reversal;
    reversal.setUniqueRef(std::string("U1"));
    reversal.setDeviceType(std::string("RDR"));
    reversal.setReason(std::string("Timeout"));
    auto message = GDRLParserUtil::parseCoreReversal(reversal, terminal());
    // A reversal chains no amount and no currency, and the keys below have no amount either.
    EXPECT_EQ(ownChain(*message), "4321:CHP:RDR:Timeout:U1");
    const platform::Dictionary json = message->serialize();
    EXPECT_EQ(sortedKeys(json), (std::vector<std::string>{"account", "dateTime", "deviceType", "hash", "reason",
                                                          "receiptDetailsRequired", "uniqueRef"}));
    EXPECT_EQ(sortedKeys(child(json, "account")), (std::vector<std::string>{"terminalId", "terminalType"}));
    EXPECT_EQ(*json.get("receiptDetailsRequired"), Value(true));
}

// A refund method read with both kinds takes the referenced one; a refund read back keeps its keys.
TEST(GDRLRefundMethod, Deserialize_BothKinds_ReferencedOnly) {
    GDRLRefundMethod method;
    // With both kinds present the referenced one wins and the other is dropped, so a method never
    // holds two kinds after this read.
    method.deserialize(Value(platform::Dictionary{
        {"referenced", Value(platform::Dictionary{{"uniqueRef", Value("U")}, {"reason", Value("R")}})},
        {"unreferenced", Value(platform::Dictionary{{"orderId", Value("O")}})}}));
    ASSERT_TRUE(method.refundReferenced());
    EXPECT_FALSE(method.refundUnreferenced());
    EXPECT_EQ(*method.refundReferenced()->uniqueRef(), Value("U"));
    EXPECT_EQ(*method.refundReferenced()->reason(), Value("R"));

    // The second half is a round trip: a keyed refund is converted, written as JSON text and read
    // into a fresh GDRLRefund.
    auto keyed = swipedRefund(std::string("O1"));
    keyed->setCardNumber(std::string("4111"));
    auto sent = GDRLParserUtil::parseCoreUnreferencedRefund(*keyed, terminal());
    sent->calcHash();
    GDRLRefund read;
    read.initWithJSONString(GDJSONModel::jsonText(Value(sent->serialize())));
    // Stops the test before the dereferences below if the nested part was not read.
    ASSERT_TRUE(read.refundMethod() && read.refundMethod()->refundUnreferenced());
    const auto& part = *read.refundMethod()->refundUnreferenced();
    EXPECT_EQ(*part.orderId(), Value("O1"));
    EXPECT_EQ(*part.cardDetails()->cardNumber(), Value("4111"));
    EXPECT_FALSE(part.track2());
    // The kind is not written to the JSON as a type, so nothing can fill this field when reading
    // back.
    EXPECT_FALSE(part.type());
    EXPECT_EQ(*read.account()->terminalId(), Value("4321"));
}

// Converting, signing and writing refunds logs nothing, so no card data reaches a log line.
TEST(GDRLParserUtil, ParseCoreUnreferencedRefund_CardData_NoLogLine) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    // Destinations are registered with the log as a whole, not with this test, so this one has to
    // be removed again below.
    platform::Log::addDestination(capture);
    auto keyed = swipedRefund(std::nullopt);
    keyed->setCardNumber(std::string("4111111111111111"));
    keyed->setCardCvv(std::string("987"));
    // One request of each kind, so that both the card details and the track path run while the log
    // is captured.
    for (const auto& request : {keyed, swipedRefund(std::nullopt)}) {
        auto message = GDRLParserUtil::parseCoreUnreferencedRefund(*request, terminal());
        message->calcHash();
        // The text is thrown away; the call is made just to see whether writing JSON logs
        // something.
        GDJSONModel::jsonText(Value(message->serialize()));
    }
    platform::Log::removeDestination(capture);
    EXPECT_TRUE(capture->lines().empty());
}
