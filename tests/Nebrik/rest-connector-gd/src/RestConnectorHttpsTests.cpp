/*
 * Runs the static RestConnector operations over HTTPS against a loopback SimulatedGateway and
 * checks both what the caller gets back and what the gateway recorded. The fixture starts a
 * gateway, makes an HTTP client that trusts its certificate and points a terminal at its URL. A
 * test then queues replies, calls an operation and reads the response, the error out-parameter and
 * the recorded requests. The installed connector, the current HTTP client and the request timeout
 * are shared by the whole process, so the fixture sets them up and puts them back around every
 * test. The token rule is tested as a plain table without a gateway.
 */
#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreReversal.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleTrack.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSecureCard.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUnreferencedRefund.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreRefundResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSecureCardResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreEmvTag.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTax.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/RestConnector.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttps.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Storage/AppDirectories.h"
#include "Simulators/SimulatedGateway.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <unistd.h>

using platform::Dictionary;
using platform::Value;
using simulators::SimulatedGateway;
using namespace trovix;

namespace {

// start() gives this value to the terminal and, unless the options name another, to the gateway,
// so digests match until a test changes one side. It holds letters as well as digits, so
// containsSecret() counts any occurrence of it in a log line.
constexpr const char* kSecret = "s3cret";

class RestConnectorHttpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RestConnector::install(std::make_shared<RestConnectorHttps>());
        start(SimulatedGateway::Options{});
    }
    // The timeout has to be put back here because tests shorten it; the log test, for one, ends
    // with 200 ms still set, which would otherwise carry over into the next test.
    void TearDown() override {
        gateway.reset();
        platform::HttpClient::setCurrent(nullptr);
        RestConnector::setRequestTimeout(std::chrono::seconds(30));
        RestConnector::install(std::make_shared<RestConnectorHttps>());
    }
    // Replaces gateway, client and terminal as one set, since each depends on the one before.
    // Queued replies, recorded requests and changes made to the terminal are lost, so a test that
    // needs its own options must call this before onRequest() and before any terminal setter.
    void start(SimulatedGateway::Options options) {
        // Without this reset the new gateway would be built while the old one was still running,
        // because the assignment below destroys the old object last.
        gateway.reset();
        if (options.secret.empty()) options.secret = kSecret;
        gateway = std::make_unique<SimulatedGateway>(options);
        platform::CurlHttpClient::Settings settings;
        // The certificate is taken from the gateway just built, so the client must be made anew
        // after it.
        settings.trustedCertificates = gateway->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        // The terminal always holds a token here. A test that finds no authentication-token header
        // therefore shows that the token was held back, not that there was none to send.
        terminal = std::make_shared<CoreTerminal>(std::string("4321"), std::string(kSecret), 51, std::string("CHP"),
                                                  std::string("TOKEN-1"));
        terminal->setUrl(gateway->baseURL());
    }
    // Builds a new sale on each call, so no test sees changes made to another's. The device type
    // and firmware version come back as the pinpad headers in the first test, and the order number
    // and the card number in tag 5A are among the texts the log test searches for.
    static std::shared_ptr<CoreSaleEmv> emvSale() {
        auto sale = std::make_shared<CoreSaleEmv>(10.0, std::string("ORD123"));
        sale->setDeviceType(std::string("RDR"));
        sale->setDeviceFirmwareVersion(std::string("9.1"));
        sale->setCardType(std::string("BRANDX"));
        sale->setKsn(std::string("FFFF01"));
        // Tag 9F02 is the EMV amount in minor units: 000000001000 is 10.00 with two decimals,
        // which agrees with the sale amount of 10.0.
        sale->setEmvTags(Dictionary{{"9F02", Value("000000001000")}, {"5A", Value("4111111111111111")}});
        auto tax = std::make_shared<CoreTax>();
        tax->setName(std::string("VAT"));
        tax->setPercentage(10.0);
        sale->setTax(tax);
        auto tip = std::make_shared<CoreTip>();
        tip->setPercentage(15.0);
        tip->setTipType(std::string("PERCENTAGE"));
        sale->setTip(tip);
        sale->setAutoReady(true);
        return sale;
    }
    // The card number has different digits at the front, in the middle and at the end, so the
    // masking test can tell which part was replaced.
    static std::shared_ptr<CoreSaleKeyed> keyedSale() {
        auto sale = std::make_shared<CoreSaleKeyed>(5.0, std::string("ORD124"));
        sale->setCardNumber(std::string("1234000011115678"));
        sale->setCardCvv(std::string("987"));
        sale->setExpiryDate(std::string("1228"));
        sale->setCardType(std::string("VISA"));
        return sale;
    }
    // Copies the recorded requests into the fixture and returns the first by reference, so the
    // reference outlives the call but must not be used after the next call, which overwrites the
    // copy. A wrong count is only an expectation: with two requests the first is still returned,
    // while with none at() throws and the test fails instead of reading past the end.
    const SimulatedGateway::Request& only() {
        recorded = gateway->requests();
        EXPECT_EQ(recorded.size(), 1u);
        return recorded.at(0);
    }

    std::unique_ptr<SimulatedGateway> gateway;
    std::shared_ptr<CoreTerminal> terminal;
    std::vector<SimulatedGateway::Request> recorded;
};

// An approved EMV sale: signed as the gateway checks it, with its reader headers, no token, the reply's tags.
TEST_F(RestConnectorHttpsTest, SendSale_ApprovedEmv_SaleResponseWithTagsAndReceipt) {
    // Replies are queued by path without the "/terminal/" prefix that shows up in the recorded
    // target.
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::approvedSale());
    RestConnector::Error error;
    auto response = RestConnector::sendSale(emvSale(), terminal, error);
    ASSERT_TRUE(response) << (error ? error->message().value_or("") : "");
    EXPECT_FALSE(error);
    const auto& request = only();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/terminal/payment/sale");
    EXPECT_EQ(request.digestMatched, true);
    EXPECT_EQ(request.header("pinpad-model"), "RDR");
    EXPECT_EQ(request.header("pinpad-firmware-version"), "9.1");
    EXPECT_EQ(request.header("sdk-version"), "1.4.6");
    EXPECT_FALSE(request.header("authentication-token"));
    EXPECT_EQ(response->code(), "A");
    EXPECT_EQ(response->uniqueRef(), "GW123456");
    auto tags = response->emvTagListArray();
    ASSERT_TRUE(tags);
    // The size is asserted, not just expected, so a shorter list ends the test before the indexing
    // below. The order of the tags is part of the check.
    ASSERT_EQ(tags->size(), 4u);
    EXPECT_EQ((*tags)[0]->hex(), "8A");
    EXPECT_EQ((*tags)[1]->hex(), "91");
    EXPECT_EQ((*tags)[2]->emvDescription(), "RECEIPT AID");
    EXPECT_EQ((*tags)[2]->value(), "A0000000031010");
    EXPECT_EQ((*tags)[3]->emvDescription(), "RECEIPT ARQC");
}

// A terminal whose secret the gateway does not know gets the digest error.
TEST_F(RestConnectorHttpsTest, SendSale_WrongSecret_RequestUnsuccessful) {
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::approvedSale());
    // Only the terminal's side changes. The request still reaches the gateway and is recorded
    // there, but the approval queued above must not come back.
    terminal->setSecret(std::string("other"));
    RestConnector::Error error;
    EXPECT_FALSE(RestConnector::sendSale(emvSale(), terminal, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->error(), 30);
    EXPECT_EQ(error->message(), "Request was unsuccessful");
    EXPECT_EQ(only().digestMatched, false);
}

// A keyed sale is masked after an approved reply, and only then.
TEST_F(RestConnectorHttpsTest, SendSale_Keyed_MaskedOnlyAfterSuccess) {
    // Two replies on one path are handed out in the order they were queued: the decline answers
    // the first sale, the approval the second.
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::json(R"({"code":"D","message":"Declined"})"));
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::json(R"({"code":"A","uniqueRef":"K1"})"));
    auto sale = keyedSale();
    RestConnector::Error error;
    EXPECT_FALSE(RestConnector::sendSale(sale, terminal, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error(), 42);
    // After a decline the card data must still be whole, because the same sale object is sent
    // again below and a masked number would end up in that request.
    EXPECT_EQ(sale->cardNumber(), "1234000011115678");
    EXPECT_EQ(sale->cardCvv(), "987");

    auto response = RestConnector::sendSale(sale, terminal, error);
    ASSERT_TRUE(response);
    // The error still held the decline from the first call, so a successful operation has to clear
    // it.
    EXPECT_FALSE(error);
    // Of 16 digits the first four and last four stay and the eight between become asterisks: 1234
    // 00001111 5678 turns into 1234********5678. The CVV is masked in full.
    EXPECT_EQ(sale->cardNumber(), "1234********5678");
    EXPECT_EQ(sale->cardCvv(), "***");
    // Both bodies carry the full number, so the masking of the approved sale took place after its
    // body had been built.
    for (const auto& request : gateway->requests()) {
        EXPECT_EQ(request.digestMatched, true);
        EXPECT_NE(request.body.find("1234000011115678"), std::string::npos);
    }
}

// Incomplete terminals and sale fields fail with code 10 and send nothing.
TEST_F(RestConnectorHttpsTest, Operations_IncompleteInput_Code10AndNothingSent) {
    auto track = std::make_shared<CoreSaleTrack>(5.0, std::string("ORD125"));
    // One row: change damages a fresh terminal, and userInfo is the complete dictionary expected
    // in the error, so an extra key would fail the row too.
    struct Case {
        const char* name;
        std::function<void(CoreTerminal&)> change;
        std::shared_ptr<CoreSale> sale;
        Dictionary userInfo;
    };
    // Each kind of gap has its own number: 11 for the currency, 10 for the secret, and 9 for
    // either a missing id or a missing type. The last row leaves the terminal intact and fails on
    // the sale, with a message naming the field.
    const Case cases[] = {
        {"currency 0", [](CoreTerminal& t) { t.setCurrency(0); }, emvSale(), Dictionary{{"error", Value(11)}}},
        {"no secret", [](CoreTerminal& t) { t.setSecret(std::nullopt); }, emvSale(), Dictionary{{"error", Value(10)}}},
        {"no id", [](CoreTerminal& t) { t.setTerminalId(std::nullopt); }, emvSale(), Dictionary{{"error", Value(9)}}},
        {"no type", [](CoreTerminal& t) { t.setTerminalType(std::nullopt); }, emvSale(),
         Dictionary{{"error", Value(9)}}},
        {"track without data", [](CoreTerminal&) {}, track,
         Dictionary{{"error", Value(7)}, {"message", Value("Missing field: encryptedTrackData")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new terminal for each row keeps one row's damage out of the next.
        auto copy = std::make_shared<CoreTerminal>(std::string("4321"), std::string(kSecret), 51, std::string("CHP"));
        copy->setUrl(gateway->baseURL());
        c.change(*copy);
        RestConnector::Error error;
        EXPECT_FALSE(RestConnector::sendSale(c.sale, copy, error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 10);
        EXPECT_EQ(error->userInfo(), c.userInfo);
    }
    RestConnector::Error error;
    // A null terminal is reported like one without an id, with number 9.
    EXPECT_FALSE(RestConnector::requestReversal(std::make_shared<CoreReversal>(), nullptr, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userInfo(), (Dictionary{{"error", Value(9)}}));
    // The gateway has not been restarted since the test began, so this covers every row above as
    // well as the null terminal.
    EXPECT_TRUE(gateway->requests().empty());
}

// A transaction update skips the currency test and sends its tip without a currency.
TEST_F(RestConnectorHttpsTest, UpdateTransaction_NoCurrency_SentWithTipWithoutCurrency) {
    gateway->onRequest("payment/updateTransaction", SimulatedGateway::Reply::json(R"({"code":"A","uniqueRef":"U1"})"));
    // Zero is the value that makes a sale fail with number 11 in the incomplete input table.
    terminal->setCurrency(0);
    auto update = std::make_shared<CoreUpdate>();
    update->setUniqueRef(std::string("U1"));
    auto tip = std::make_shared<CoreTip>();
    tip->setAmount(2.0);
    tip->setTipType(std::string("FIXED_AMOUNT"));
    update->setTipAdjustment(tip);
    RestConnector::Error error;
    auto response = RestConnector::updateTransaction(update, terminal, nullptr, error);
    ASSERT_TRUE(response);
    EXPECT_FALSE(error);
    EXPECT_EQ(response->uniqueRef(), "U1");
    EXPECT_EQ(only().digestMatched, true);
    const auto body = nlohmann::json::parse(only().body);
    // This must be an assertion: the body is const, and operator[] on a const JSON object is
    // undefined for a key that does not exist.
    ASSERT_TRUE(body.contains("tipAdjustment"));
    EXPECT_FALSE(body["tipAdjustment"].contains("currency"));
    EXPECT_EQ(body["tipAdjustment"]["type"], "tip");
    // The update was given no customer details, yet the key is still expected in the body.
    EXPECT_TRUE(body.contains("customerDetails"));
}

// The token rule on refunds: needed and missing sends nothing; not needed sends none.
TEST_F(RestConnectorHttpsTest, RequestReferencedRefund_TokenRule_HeaderOnlyWhenRequired) {
    SimulatedGateway::Options options;
    options.refundToken = "TOKEN-1";
    // The restart replaces the gateway and terminal made by SetUp(), so the reply and the
    // terminal's flag and token are set after it.
    start(options);
    gateway->onRequest("payment/refund", SimulatedGateway::Reply::json(R"({"code":"A","uniqueRef":"R1"})"));
    auto refund = std::make_shared<CoreRefund>(2.5);
    refund->setUniqueRef(std::string("S1"));
    refund->setReason(std::string("returned"));

    terminal->setRequiresTokenForRefunds(true);
    // An empty token counts as a missing one.
    terminal->setToken(std::string(""));
    RestConnector::Error error;
    EXPECT_FALSE(RestConnector::requestReferencedRefund(refund, terminal, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error(), 1);
    EXPECT_EQ(error->message(), "Invalid authentication token");
    // Number 1 is also what the gateway's own refusal gives further down. The empty list proves
    // that this one was raised before anything was sent.
    EXPECT_TRUE(gateway->requests().empty());

    terminal->setToken(std::string("TOKEN-1"));
    auto response = RestConnector::requestReferencedRefund(refund, terminal, error);
    ASSERT_TRUE(response);
    EXPECT_FALSE(error);
    EXPECT_EQ(response->uniqueRef(), "R1");
    // The refused call left no record, so exactly one request is expected here.
    EXPECT_EQ(only().header("authentication-token"), "TOKEN-1");
    EXPECT_EQ(only().digestMatched, true);

    // The terminal still holds TOKEN-1, but with the flag off it is not sent, and this gateway was
    // started with a refund token and so refuses the request.
    terminal->setRequiresTokenForRefunds(false);
    EXPECT_FALSE(RestConnector::requestReferencedRefund(refund, terminal, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error(), 1);  // the gateway's G0004: no token travelled
    EXPECT_FALSE(gateway->requests().at(1).header("authentication-token"));
}

// An unreferenced keyed refund is signed as the gateway checks it and comes back as a refund response.
TEST_F(RestConnectorHttpsTest, RequestUnreferencedRefund_Keyed_RefundResponse) {
    // Unreferenced refunds use the same path as referenced ones.
    gateway->onRequest("payment/refund", SimulatedGateway::Reply::json(R"({"code":"A","uniqueRef":"R2"})"));
    auto refund = std::make_shared<CoreUnreferencedRefund>();
    refund->setAmount(7.25);
    refund->setOrderId(std::string("ORD777"));
    refund->setCardNumber(std::string("4111111111111111"));
    refund->setExpiryDate(std::string("1228"));
    refund->setCardHolderName(std::string("A HOLDER"));
    refund->setReason(std::string("goodwill"));
    RestConnector::Error error;
    auto response = RestConnector::requestUnreferencedRefund(refund, terminal, error);
    ASSERT_TRUE(response);
    EXPECT_FALSE(error);
    EXPECT_EQ(response->uniqueRef(), "R2");
    EXPECT_EQ(only().digestMatched, true);
    EXPECT_FALSE(only().header("authentication-token"));
}

// Which paths need the token, and what the rule answers.
TEST(RestConnectorTokenRule, CheckRequiredToken_Table_TokenEmptyOrNone) {
    // The expected value has three meanings: a text is the token to send, an empty text means the
    // path needs none, and no value means one is needed but missing.
    struct Case {
        const char* path;
        bool flag;
        std::optional<std::string> token;
        std::optional<std::string> expected;
    };
    // The refund path has to match exactly: payment/refund/x needs no token even with the flag on.
    // A reporting path needs one with further segments after it, as reporting/list/2 shows, and of
    // the two settings paths only the update does.
    const Case cases[] = {
        {"payment/refund", true, "T", "T"},      {"payment/refund", true, "", std::nullopt},
        {"payment/refund", true, std::nullopt, std::nullopt}, {"payment/refund", false, "T", ""},
        {"payment/refund/x", true, "T", ""},     {"payment/sale", true, "T", ""},
        {"reporting/list/2", true, "T", "T"},    {"settings/update", true, "T", "T"},
        {"settings/get", true, "T", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CoreTerminal terminal(std::string("1"), std::string("s"), 51, std::string("CHP"), c.token);
        // All three flags get the same value, so within a row the path alone decides which of them
        // counts.
        terminal.setRequiresTokenForRefunds(c.flag);
        terminal.setRequiresTokenForReporting(c.flag);
        terminal.setRequiresTokenForTerminalUpdate(c.flag);
        RestConnector::Error error;
        EXPECT_EQ(RestConnector::checkRequiredToken(c.path, terminal, error), c.expected);
        // A missing token leaves the error unset even here. The caller has to look at the returned
        // value and raise the error itself.
        EXPECT_FALSE(error);
    }
}

// A reversal comes back as a plain response; the gateway checks its digest.
TEST_F(RestConnectorHttpsTest, RequestReversal_Answered_CoreResponse) {
    gateway->onRequest("payment/reversal", SimulatedGateway::Reply::json(R"({"code":"A","uniqueRef":"V1"})"));
    auto reversal = std::make_shared<CoreReversal>();
    reversal->setUniqueRef(std::string("S1"));
    reversal->setReason(std::string("timeout"));
    reversal->setDeviceType(std::string("RDR"));
    RestConnector::Error error;
    auto response = RestConnector::requestReversal(reversal, terminal, error);
    ASSERT_TRUE(response);
    EXPECT_FALSE(error);
    // The request carried S1, so V1 can only have come from the reply.
    EXPECT_EQ(response->uniqueRef(), "V1");
    EXPECT_EQ(only().digestMatched, true);
}

// A stored-card read is one GET path segment with the signature in the query; removal posts.
TEST_F(RestConnectorHttpsTest, RequestSecureCard_GetAndRemove_PathsAndMethods) {
    // The reference "a/b? c" is escaped as a whole: the slash becomes %2F, the question mark %3F
    // and the space %20. Left as they are, the slash would split the segment and the question mark
    // would start the query.
    gateway->onRequest("securecard/a%2Fb%3F%20c",
                       SimulatedGateway::Reply::json(R"({"code":"A","cardReference":"C1"})"));
    gateway->onRequest("securecard/remove", SimulatedGateway::Reply::json(R"({"code":"A"})"));
    auto card = std::make_shared<CoreSecureCard>();
    card->setMerchantReference(std::string("a/b? c"));
    RestConnector::Error error;
    EXPECT_TRUE(RestConnector::requestSecureCard(card, terminal, std::string("get"), error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(RestConnector::requestSecureCard(card, terminal, std::string("remove"), error));
    EXPECT_FALSE(error);
    auto requests = gateway->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "securecard/a%2Fb%3F%20c");
    EXPECT_TRUE(requests[0].body.empty());
    ASSERT_TRUE(requests[0].query);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix. The values of digest and dateTime are left out of both query checks; only the fixed
    // text around them is compared.
    EXPECT_EQ(requests[0].query->rfind("terminalId=4321&digest=", 0), 0u);
    EXPECT_NE(requests[0].query->find("&messageDigestAlgorithm=SHA_256&dateTime="), std::string::npos);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "securecard/remove");
}

// A sale answered late fails as the time-out, its outcome unknown, is recorded once, and its late reply answers
// nothing else.
TEST_F(RestConnectorHttpsTest, SendSale_AnsweredLate_TimeoutOutcomeUnknownRecordedOnce) {
    // The client gives up at 300 ms and the reply is due at 800 ms, which leaves half a second
    // between the two.
    RestConnector::setRequestTimeout(std::chrono::milliseconds(300));
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::approvedSale().after(std::chrono::milliseconds(800)));
    // This reply has code D and still comes back as a response, unlike the D with the message
    // "Declined" in the keyed test, which becomes error 42.
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::json(R"({"code":"D","uniqueRef":"LATER"})"));
    RestConnector::Error error;
    EXPECT_FALSE(RestConnector::sendSale(emvSale(), terminal, error));
    ASSERT_TRUE(error);
    // The gateway did receive the sale, so the time-out must not be read as a decline;
    // outcomeUnknown tells the caller so.
    EXPECT_EQ(error->userInfo(), (Dictionary{{"error", Value(5)},
                                             {"message", Value("Timeout has occurred while waiting for the response")},
                                             {"outcomeUnknown", Value(true)}}));
    // One record means that the connector did not send the sale again by itself, which could have
    // charged the card twice.
    EXPECT_EQ(gateway->requests().size(), 1u);
    RestConnector::setRequestTimeout(std::chrono::seconds(30));
    auto next = RestConnector::sendSale(emvSale(), terminal, error);
    ASSERT_TRUE(next);
    // The late approval would have carried GW123456. Getting LATER shows that the second sale
    // received its own reply.
    EXPECT_EQ(next->uniqueRef(), "LATER");
    EXPECT_EQ(gateway->requests().size(), 2u);
}

// Odd replies never crash: each gives a record or a response, and the error exactly when no result.
TEST_F(RestConnectorHttpsTest, SendSale_OddReplies_ErrorExactlyWhenNoResult) {
    // A row without a number expects a response; otherwise the number is the one expected in the
    // error.
    struct Case {
        const char* name;
        SimulatedGateway::Reply reply;
        std::optional<int> number;
    };
    // A code in the body outweighs the HTTP status: code A with status 500 is a result, while a
    // 502 without a code gives 4, just like an HTML page. Bodies that cannot be parsed give 16 and
    // a dropped connection 6. When the code is not text, the message still leads to a number, 22.
    // The binary body passes its length of 3 because it contains a null byte.
    const Case cases[] = {
        {"html 503", SimulatedGateway::Reply::bytes("<html>down</html>", 503), 4},
        {"json 503", SimulatedGateway::Reply::json(R"({"code":"EIA01"})", 503), 40},
        {"truncated", SimulatedGateway::Reply::json(R"({"code":"A",)"), 16},
        {"empty", SimulatedGateway::Reply::json(""), 16},
        {"binary", SimulatedGateway::Reply::bytes(std::string("\xff\x00\xfe", 3), 200, "application/octet-stream"), 16},
        {"cut short", SimulatedGateway::Reply::dropped(), 6},
        {"status 500 approved", SimulatedGateway::Reply::json(R"({"code":"A"})", 500), std::nullopt},
        {"status 502 without a code", SimulatedGateway::Reply::json(R"({"uniqueRef":"X"})", 502), 4},
        {"code not text", SimulatedGateway::Reply::json(R"({"code":{"x":1},"message":"Invalid refund amount"})"), 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gateway->onRequest("payment/sale", c.reply);
        RestConnector::Error error;
        auto response = RestConnector::sendSale(emvSale(), terminal, error);
        // Exactly one of the two must be set: a response without an error, or an error without a
        // response.
        EXPECT_EQ(response == nullptr, error.has_value());
        if (c.number) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->error(), *c.number);
        }
        // Each row leaves a fresh gateway, client and terminal behind, so nothing from an odd
        // reply, such as a broken connection, reaches the next row.
        start(SimulatedGateway::Options{});
    }
}

// A secret of digits counts only as a number of its own: the loopback
// server's port or a time in a line may hold the same digits.
bool containsSecret(const std::string& line, std::string_view secret) {
    const bool digits = std::all_of(secret.begin(), secret.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The search moves on by one character after a rejected match, so a later match that stands
    // alone is still found.
    for (auto at = line.find(secret); at != std::string::npos; at = line.find(secret, at + 1)) {
        if (!digits) return true;
        // A position past the end is not a digit, so a secret that closes the line counts as
        // standing alone.
        const auto isDigit = [&](std::size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
        if (!(at > 0 && isDigit(at - 1)) && !isDigit(at + secret.size())) return true;
    }
    return false;
}

// With debug on, no log line carries a body, a header value, the token, the secret or card data.
TEST_F(RestConnectorHttpsTest, Operations_DebugLog_OnlyUrlAndFailureLines) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const auto root = std::filesystem::temp_directory_path() / ("rest-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Documents");
    platform::AppDirectories::setDataDirectory(root.string());
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    CoreLogger::singleton().sdkMode(1);
    terminal->setIsvToken(std::string("ISV-SECRET"));
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::approvedSale());
    // The reply comes after 600 ms and the timeout set before the second sale is 200 ms, so that
    // sale fails and produces the failure line checked below. The first sale runs before the
    // timeout is shortened.
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::approvedSale().after(std::chrono::milliseconds(600)));
    RestConnector::Error error;
    RestConnector::sendSale(keyedSale(), terminal, error);
    RestConnector::setRequestTimeout(std::chrono::milliseconds(200));
    RestConnector::sendSale(emvSale(), terminal, error);
    // Debug mode and the data directory are changed back before the temporary directory is
    // deleted.
    CoreLogger::singleton().sdkMode(0);
    platform::AppDirectories::setDataDirectory("");
    std::filesystem::remove_all(root);

    bool sawUrl = false;
    bool sawFailure = false;
    for (const std::string& line : capture->lines()) {
        SCOPED_TRACE(line);
        sawUrl |= line.find("API URL : ") != std::string::npos;
        sawFailure |= line.find("Error is:  ") != std::string::npos;
        // GW123456 comes from the approved reply, so reply bodies are covered as well as requests.
        // ORD12 is the common start of both order numbers sent here, ORD123 and ORD124.
        for (const char* secret : {kSecret, "TOKEN-1", "ISV-SECRET", "1234000011115678", "987", "4111111111111111",
                                   "GW123456", "ORD12"})
            EXPECT_FALSE(containsSecret(line, secret)) << secret;
    }
    // These two checks keep the test from passing on an empty capture, where the loop above would
    // have nothing to look at.
    EXPECT_TRUE(sawUrl);
    EXPECT_TRUE(sawFailure);
}

}  // namespace
