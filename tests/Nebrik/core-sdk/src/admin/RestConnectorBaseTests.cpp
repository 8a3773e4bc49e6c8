/*
 * Tests how RestConnectorBase sends a request, screens the reply and validates a terminal. The
 * first fixture swaps in a fake client and a virtual clock, so replies are scripted and time-outs
 * need no real waiting. The second sends real requests with the curl client to a simulated gateway
 * on the loopback interface, to cover failures of connection and certificate. In both, doRequest
 * returns the reply and reports the error through a reference, and the two can be present
 * together. The current client, the scheduler and the request time-out are global, so each fixture
 * resets what its tests change.
 */
#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/admin/RestConnectorBase.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Network/Fake/FakeHttpClient.h"
#include "Simulators/SimulatedGateway.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::Dictionary;
using platform::Value;
using simulators::SimulatedGateway;
using trovix::CoreTerminal;
using trovix::HeaderParameters;
using trovix::RestConnectorBase;

namespace {

// Keeps the scheduler and the fake client as members, so that tests can read the virtual time and
// look at the requests that were sent.
class RestConnectorBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        fake = std::make_shared<platform::FakeHttpClient>();
        platform::HttpClient::setCurrent(fake);
    }
    // The time-out goes back to 30 seconds because the header and time-out tests expect exactly
    // that value without setting it.
    void TearDown() override {
        platform::HttpClient::setCurrent(nullptr);
        RestConnectorBase::setRequestTimeout(std::chrono::seconds(30));
        platform::Scheduler::setCurrent(nullptr);
    }
    // Address, method and body are fixed, since the scripted answer doesn't depend on them; tests
    // vary only the headers and the answer.
    std::optional<Value> request(RestConnectorBase::Error& error, const HeaderParameters& headers = {}) {
        return RestConnectorBase::doRequest("https://gateway.test/terminal/payment/sale", "POST",
                                            std::string("{}"), error, headers, false);
    }
    // One scripted answer can serve several requests: the header test sets it once and sends two.
    void answer(const std::string& body, int status = 200) {
        fake->answerWith(platform::HttpOutcome::answered(status, platform::Bytes(body.begin(), body.end())));
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeHttpClient> fake;
};

// Compares names exactly, including case, and returns the first match; none means that the header
// wasn't sent.
std::optional<std::string> headerOf(const platform::HttpRequest& request, const std::string& name) {
    for (const auto& [n, v] : request.headers)
        if (n == name) return v;
    return std::nullopt;
}

// The screening of a reply by its body, whatever its status; a server failure (5xx) whose JSON body holds no result
// code is an error of its own (500), never a transaction reply.
TEST_F(RestConnectorBaseTest, DoRequest_ScreeningTable_ErrorExactlyForGatewayErrors) {
    // Error and reply are expected separately, because a rejected reply is still handed to the
    // caller. A missing errorCode means that no error may be set.
    struct Case {
        const char* body;
        int status;
        std::optional<int> errorCode;
        bool hasReply;
    };
    // Codes are compared as text and with case: "A" and "00" pass, while "a", "05" and the number
    // 0 give 31. A message key gives 31 even when it is null or stands beside a D. JSON with
    // neither code nor message passes, be it an object or an array. An empty body gives 3840 and
    // no reply. With a 5xx status, a body without a code gives 500, but an accepted code still
    // passes.
    const Case cases[] = {
        {R"({"code": "A"})", 200, std::nullopt, true},
        {R"({"code": "00"})", 200, std::nullopt, true},
        {R"({"code": "a"})", 200, 31, true},
        {R"({"code": "05"})", 200, 31, true},
        {R"({"code": 0})", 200, 31, true},
        {R"({"message": null})", 200, 31, true},
        {R"({"code": "D", "message": "x"})", 200, 31, true},
        {R"({"settings": {}})", 200, std::nullopt, true},
        {R"([1, 2])", 200, std::nullopt, true},
        {"", 200, 3840, false},
        {"<html>busy</html>", 503, 500, false},  // a failure page is the server's error
        {R"({"code": "A"})", 500, std::nullopt, true},
        {R"({"status": 503})", 503, 500, true},
        {R"({})", 502, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        answer(c.body, c.status);
        // Fresh for each row, so an error from the row before can't be mistaken for this one.
        RestConnectorBase::Error error;
        auto reply = request(error);
        EXPECT_EQ(reply.has_value(), c.hasReply);
        // Has to be an ASSERT: the lines below read both optionals, which is valid only if they
        // agree.
        ASSERT_EQ(error.has_value(), c.errorCode.has_value());
        if (!error) continue;
        EXPECT_EQ(error->code(), *c.errorCode);
        // Only the 31 has a fixed text here; for the other codes the table checks the number
        // alone.
        if (error->code() == 31) {
            EXPECT_EQ(error->description(), "Error from server!");
        }
    }
}

// Fixed headers always; the optional ones only when set and not empty.
TEST_F(RestConnectorBaseTest, DoRequest_Headers_OptionalOnlyWhenNonEmpty) {
    answer(R"({"code": "A"})");
    RestConnectorBase::Error error;
    // Mixes empty texts with unset ones; both must leave their header out.
    request(error, HeaderParameters{std::string(""), std::nullopt, std::string(""), std::nullopt});
    // Filled by position: authentication token, integration token, pinpad model, pinpad firmware
    // version.
    HeaderParameters all{std::string("TOK"), std::string("ISV"), std::string("Model X"), std::string("1.2")};
    request(error, all);
    auto sent = fake->requests();
    ASSERT_EQ(sent.size(), 2u);
    // Compares the whole list, so an additional header or another order fails too.
    EXPECT_EQ(sent[0].headers, (platform::HttpHeaderList{{"Accept", "application/json"},
                                                         {"Content-Type", "application/json"},
                                                         {"sdk-version", "1.4.6"}}));
    EXPECT_EQ(headerOf(sent[1], "authentication-token"), "TOK");
    EXPECT_EQ(headerOf(sent[1], "isv-integration-token"), "ISV");
    EXPECT_EQ(headerOf(sent[1], "pinpad-model"), "Model X");
    EXPECT_EQ(headerOf(sent[1], "pinpad-firmware-version"), "1.2");
    EXPECT_EQ(sent[1].timeout, std::chrono::seconds(30));
}

// An unanswered exchange fails after exactly 30 s of virtual time, as the time-out (-1001) with {"error": "error"}.
TEST_F(RestConnectorBaseTest, DoRequest_Unanswered_ServerErrorAfterThirtySeconds) {
    // Nothing will ever answer, so only the time-out can end the call; the virtual clock gets
    // there without a real wait of 30 seconds.
    fake->leaveUnanswered();
    const auto start = scheduler->now();
    RestConnectorBase::Error error;
    auto reply = request(error);
    EXPECT_EQ(scheduler->now() - start, std::chrono::seconds(30));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1001);
    // The caller gets a reply object even though nothing arrived, so it can't take a present reply
    // as a sign of success.
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, Value(Dictionary{{"error", Value("error")}}));
}

// Terminal checks in order; unset fails, empty passes.
TEST_F(RestConnectorBaseTest, ValidateTerminal_Table_FirstFailingTestWins) {
    // Makes a new terminal on each call, so clearing a field for one row doesn't affect the
    // others.
    auto full = [] {
        return std::make_shared<CoreTerminal>(std::string("T1"), std::string("S"), 51, std::string("CHP"));
    };
    struct Case {
        const char* name;
        std::shared_ptr<CoreTerminal> terminal;
        bool ignoreCurrency;
        std::optional<int> number;
    };
    auto noCurrency = full();
    noCurrency->setCurrency(0);
    auto noSecret = full();
    noSecret->setSecret(std::nullopt);
    // Breaks two rules at once to show their order: with the currency check on, the result is 11;
    // with it skipped, the secret is reached and gives 10.
    noSecret->setCurrency(0);
    auto emptySecret = full();
    emptySecret->setSecret(std::string());
    auto noId = full();
    noId->setTerminalId(std::nullopt);
    auto noType = full();
    noType->setTerminalType(std::nullopt);
    // A missing terminal, id or type gives the same number 9. An empty secret passes, since only
    // an unset one counts as missing. The terminal without a currency appears twice, to show that
    // the flag alone changes the result.
    const Case cases[] = {
        {"none", nullptr, false, 9},         {"complete", full(), false, std::nullopt},
        {"no currency", noCurrency, false, 11}, {"no currency, skipped", noCurrency, true, std::nullopt},
        {"no secret", noSecret, false, 11},  {"no secret, currency skipped", noSecret, true, 10},
        {"empty secret", emptySecret, false, std::nullopt}, {"no id", noId, false, 9},
        {"no type", noType, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestConnectorBase::Error error;
        // The return value must be true exactly when the row expects no number.
        EXPECT_EQ(RestConnectorBase::validateTerminal(c.terminal, c.ignoreCurrency, error), !c.number);
        ASSERT_EQ(error.has_value(), c.number.has_value());
        if (!error) continue;
        // The code is 10 for each failure; which check failed is told only by the number under
        // "error" in the user info.
        EXPECT_EQ(error->code(), 10);
        EXPECT_EQ(error->userInfo(), (Dictionary{{"error", Value(*c.number)}}));
    }
}

// Failed exchanges against the loopback gateway: each is 31 with {"error": "error"}.
class RestConnectorBaseLoopbackTest : public ::testing::Test {
protected:
    // The client installed by trust is global, and the shortened time-out would otherwise reach
    // the tests that count on 30 seconds.
    void TearDown() override {
        platform::HttpClient::setCurrent(nullptr);
        RestConnectorBase::setRequestTimeout(std::chrono::seconds(30));
    }
    // Installs a new curl client that is given pem as its trusted certificates. It has to run
    // before post, which uses whichever client is current.
    static void trust(const std::string& pem) {
        platform::CurlHttpClient::Settings settings;
        settings.trustedCertificates = pem;
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
    }
    static std::optional<Value> post(const SimulatedGateway& gateway, RestConnectorBase::Error& error) {
        // A path whose body the gateway does not check: the transport alone is under test.
        return RestConnectorBase::doRequest(gateway.baseURL() + "/terminal/echo", "POST",
                                            std::string(R"({"x":1})"), error, {}, false);
    }
};

// A late reply, a reply cut short, a refused connection and untrusted certificates fail with their own kind and
// the error object.
TEST_F(RestConnectorBaseLoopbackTest, DoRequest_FailedExchanges_ServerErrorWithErrorObject) {
    auto foreign = std::make_shared<simulators::SimulatedCertificateAuthority>("Foreign CA");
    auto ours = std::make_shared<simulators::SimulatedCertificateAuthority>();
    // The flag recorded tells whether the gateway should have seen the request, which separates
    // failures before sending from those after it.
    struct Case {
        const char* name;
        SimulatedGateway::Options options;
        SimulatedGateway::Reply reply;
        bool recorded;
        bool stopFirst;
        int code;
    };
    // Shorter than the 1500 ms delay of the late reply, so that row times out while the test stays
    // quick.
    RestConnectorBase::setRequestTimeout(std::chrono::milliseconds(300));
    // Takes the authority by value and moves from that copy, so ours stays usable for the later
    // rows and for trust.
    auto by = [](std::shared_ptr<simulators::SimulatedCertificateAuthority> ca, std::string host = "localhost") {
        SimulatedGateway::Options options;
        options.authority = std::move(ca);
        options.certificateHost = std::move(host);
        return options;
    };
    // The late and the cut-short exchange reach the gateway and are recorded. The others end
    // earlier: the stopped gateway accepts no connection, and an unacceptable certificate ends the
    // TLS handshake before the request is sent. "other host" has a trusted issuer but a
    // certificate for other.example, so a known authority isn't enough without the matching name.
    const Case cases[] = {
        {"late", by(ours), SimulatedGateway::Reply::json(R"({"code":"A"})").after(std::chrono::milliseconds(1500)), true,
         false, platform::HttpError::kTimedOut},
        {"cut short", by(ours), SimulatedGateway::Reply::dropped(), true, false, platform::HttpError::kNetworkConnectionLost},
        {"refused", by(ours), SimulatedGateway::Reply::json(R"({"code":"A"})"), false, true,
         platform::HttpError::kCannotConnectToHost},
        {"foreign CA", by(foreign), SimulatedGateway::Reply::json(R"({"code":"A"})"), false, false,
         platform::HttpError::kServerCertificateUntrusted},
        {"other host", by(ours, "other.example"), SimulatedGateway::Reply::json(R"({"code":"A"})"), false, false,
         platform::HttpError::kServerCertificateUntrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedGateway gateway(c.options);
        gateway.onRequest("echo", c.reply);
        // Trusts ours in each row; this is what makes the certificate from the foreign authority
        // fail.
        trust(ours->certificatePem());
        // Stopped only after it has started, so its address is known but nobody listens there any
        // more.
        if (c.stopFirst) gateway.stop();
        RestConnectorBase::Error error;
        auto reply = post(gateway, error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        // The wording depends on the failure, so it is only required to be present and not empty.
        EXPECT_TRUE(error->description() && !error->description()->empty());
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, Value(Dictionary{{"error", Value("error")}}));
        EXPECT_EQ(gateway.requests().size(), c.recorded ? 1u : 0u);
    }
}

// A reply written twice answers one request only; the next request gets its own reply.
TEST_F(RestConnectorBaseLoopbackTest, DoRequest_DoubledReply_NextRequestGetsItsOwn) {
    SimulatedGateway gateway(SimulatedGateway::Options{});
    trust(gateway.trustedCertificatePem());
    // The replies for echo are used in the order given: the doubled one for the first request, the
    // other for the second.
    gateway.onRequest("echo", SimulatedGateway::Reply::twice(R"({"code":"A","uniqueRef":"FIRST"})"));
    gateway.onRequest("echo", SimulatedGateway::Reply::json(R"({"code":"D","uniqueRef":"SECOND"})"));
    RestConnectorBase::Error error;
    auto first = post(gateway, error);
    ASSERT_TRUE(first);
    // If the surplus copy of the first reply were still waiting on a reused connection, this call
    // would return FIRST.
    auto second = post(gateway, error);
    ASSERT_TRUE(second);
    // A D without a message is a valid result, not an error, unlike the D with a message in the
    // screening table.
    EXPECT_FALSE(error);
    EXPECT_EQ(second->ifDictionary()->textOr("uniqueRef"), "SECOND");
    // Exactly two requests arrived, so neither was sent again to get its answer.
    EXPECT_EQ(gateway.requests().size(), 2u);
}

}  // namespace
