// Login, settings, settings update, transaction list and health check of the
// HTTPS connector against the loopback gateway, which checks every digest,
// temporary key and token with its own codec.
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTransactionFilter.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTax.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Network/Fake/FakeHttpClient.h"
#include "Platform/Records/PercentEncoding.h"
#include "Platform/Storage/AppDirectories.h"
#include "Simulators/SimulatedGateway.h"
#include "support/ClosedPort.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <unistd.h>

using platform::Value;
using simulators::SimulatedGateway;
using namespace trovix;

namespace {

// The gateway and the terminal are both given this secret. A digest made by the connector matches
// the gateway's own only while the two are equal.
constexpr const char* kSecret = "s3cret";
// The lists are wrapped twice, as in "terminalTaxes" holding "terminalTax". There is one tax,
// which the settings test expects to find under the name "VAT".
constexpr const char* kSettingsReply =
    R"({"currencies":{"currency":["EUR"]},"terminalTaxes":{"terminalTax":[{"name":"VAT","percentage":21,"uid":"T1"}]}})";

// The record's CoreErrorType number and message.
std::int64_t numberOf(const RestConnector::Error& error) {
    // Gives -1 both for no error and for a record without a number, so neither can be mistaken for
    // one of the expected numbers.
    return error ? error->userInfo().signedInteger("error").valueOr(-1) : -1;
}
std::string messageOf(const RestConnector::Error& error) { return error ? error->userInfo().textOr("message") : ""; }

// Runs the real connector through the real curl client against a gateway started for each test.
// The client and the scheduler are process-wide, which is why they are cleared after every test.
class RestConnectorHttpsFullTest : public ::testing::Test {
protected:
    void SetUp() override { start(SimulatedGateway::Options{}); }
    // The process-wide client and scheduler are cleared so that the next test does not inherit
    // them from this one.
    void TearDown() override {
        gateway.reset();
        platform::HttpClient::setCurrent(nullptr);
        platform::Scheduler::setCurrent(nullptr);
    }
    // Can be called again inside a test to get a gateway without recorded requests or scripted
    // replies. It also makes a new terminal, so a token or a token rule has to be set after this
    // call, not before.
    void start(SimulatedGateway::Options options) {
        // Ends the old gateway before the new one is built; the assignment below alone would keep
        // both alive for a moment.
        gateway.reset();
        // Replaces any secret in the options, so a test sets only the options it cares about.
        options.secret = kSecret;
        gateway = std::make_unique<SimulatedGateway>(options);
        platform::CurlHttpClient::Settings settings;
        // The client needs the certificate of this particular gateway, so it is built after the
        // gateway and again on every restart.
        settings.trustedCertificates = gateway->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        terminal = std::make_shared<CoreTerminal>(std::string("4321"), std::string(kSecret), 51, std::string("CHP"));
        terminal->setUrl(gateway->baseURL());
    }
    static nlohmann::json body(const SimulatedGateway::Request& request) {
        // With exceptions switched off, a body that is not JSON gives a discarded value instead of
        // throwing.
        return nlohmann::json::parse(request.body, nullptr, false);
    }
    std::unique_ptr<SimulatedGateway> gateway;
    std::shared_ptr<CoreTerminal> terminal;
    RestConnectorHttpsFull connector;
    // Reused by all the calls of a test, and not reset by start().
    RestConnector::Error error;
};

// Settings: a temporary key, then a signed "settings/get" carrying it, read into CoreSettings.
TEST_F(RestConnectorHttpsFullTest, RequestSettings_Answered_TemporaryKeyThenSignedRequest) {
    // Only the second exchange is scripted. The gateway answers the temporary-key request by
    // itself and remembers the key it issued, which the last check compares.
    gateway->onRequest("settings/get", SimulatedGateway::Reply::json(kSettingsReply));
    auto settings = connector.requestSettings(terminal, error);
    ASSERT_FALSE(error) << error->description().value_or("");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->taxListArray());
    ASSERT_EQ(settings->taxListArray()->size(), 1u);
    EXPECT_EQ((*settings->taxListArray())[0]->name(), "VAT");
    auto requests = gateway->requests();
    // Exactly two exchanges: a repeated key request or a retry would fail here.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "security/temporaryKey/4321");
    EXPECT_EQ(requests[1].path, "settings/get");
    EXPECT_EQ(requests[1].digestMatched, true);
    EXPECT_EQ(body(requests[1])["apiKey"], gateway->issuedKeys().at(0));
}

// Every failure of either step of the settings request is an "Incorrect settings" record.
TEST_F(RestConnectorHttpsFullTest, RequestSettings_Failures_IncorrectSettingsRecords) {
    struct Case {
        const char* name;
        // Chooses which of the two steps gets the scripted reply; the other step is left to the
        // gateway's normal behaviour.
        const char* path;
        SimulatedGateway::Reply reply;
        int number;
    };
    const Case cases[] = {
        {"gateway code", "settings/get", SimulatedGateway::Reply::json(R"({"code":"G0003"})"), 10},
        {"invalid argument", "settings/get", SimulatedGateway::Reply::json(R"({"code":"INVARGUMENT"})"), 9},
        {"error key only", "settings/get", SimulatedGateway::Reply::json(R"({"error":"x","message":"m"})"), 4},
        // A failed exchange keeps its kind (a reply cut short: the connection lost).
        {"failed exchange", "settings/get", SimulatedGateway::Reply::dropped(), 6},
        {"temporary key refused", "security/temporaryKey/4321", SimulatedGateway::Reply::json(R"({"code":"G0003"})"),
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new gateway for each row, or the reply scripted for the previous row would still be in
        // force.
        start(SimulatedGateway::Options{});
        gateway->onRequest(c.path, c.reply);
        EXPECT_FALSE(connector.requestSettings(terminal, error));
        ASSERT_TRUE(error);
        EXPECT_EQ(numberOf(error), c.number);
        // Number 6 is the one row that keeps the text of the failed exchange; the others share the
        // fixed settings text.
        EXPECT_EQ(messageOf(error), c.number == 6 ? "Server couldn't be reach" : "Incorrect settings");
    }
}

// A temporary-key reply without a text key sends the request without "apiKey"; the gateway decides.
TEST_F(RestConnectorHttpsFullTest, RequestSettings_KeyNotText_NoApiKeyGatewayRefuses) {
    // The key is a number, not text. The good settings reply scripted next is not delivered,
    // because the gateway turns the request down for want of a key.
    gateway->onRequest("security/temporaryKey/4321", SimulatedGateway::Reply::json(R"({"key":5})"));
    gateway->onRequest("settings/get", SimulatedGateway::Reply::json(kSettingsReply));
    EXPECT_FALSE(connector.requestSettings(terminal, error));
    // 10 is the number that the gateway code G0003 gets in a settings request.
    EXPECT_EQ(numberOf(error), 10);
    auto requests = gateway->requests();
    // The second request must still go out, which shows that the refusal came from the gateway and
    // not from a check in the connector.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(body(requests[1]).contains("apiKey"));
}

// The terminal identifier travels as one encoded path segment.
TEST_F(RestConnectorHttpsFullTest, RequestSettings_IdWithDelimiters_OnePathSegment) {
    terminal->setTerminalId(std::string("a/b?c#d"));
    // The outcome does not matter here, just the address that was requested.
    connector.requestSettings(terminal, error);
    auto requests = gateway->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].path, "security/temporaryKey/a%2Fb%3Fc%23d");
    // An unencoded "?" would have cut the path at "a/b" and turned the rest into a query.
    EXPECT_FALSE(requests[0].query);
}

// Login: two exchanges, then the signed login page address the gateway can verify, never logged.
TEST_F(RestConnectorHttpsFullTest, Login_Answered_SignedPageAddressInOrder) {
    // The process number keeps test runs going on at the same time out of each other's directory.
    const auto root = std::filesystem::temp_directory_path() / ("rest-login-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Documents");
    platform::AppDirectories::setDataDirectory(root.string());
    auto log = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(log);
    // Set for the login call alone; the log checks below depend on lines being written while it is
    // on.
    CoreLogger::singleton().sdkMode(1);
    terminal->setToken(std::string("TOKEN-L"));
    auto url = connector.login(std::string("app://done"), terminal, error);
    // The mode, the log destination and the data directory are all put back before the first
    // assertion, since a failing ASSERT leaves the test at once and would carry them over into
    // later tests.
    CoreLogger::singleton().sdkMode(0);
    platform::Log::removeDestination(log);
    platform::AppDirectories::setDataDirectory("");
    std::filesystem::remove_all(root);
    ASSERT_FALSE(error) << error->description().value_or("");
    ASSERT_TRUE(url);
    auto requests = gateway->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "security/authenticationRequest");
    EXPECT_EQ(requests[1].digestMatched, true);
    EXPECT_EQ(body(requests[1])["apiKey"], gateway->issuedKeys().at(0));
    // rfind with position 0 tests for a prefix: it returns 0 only if the address begins with this
    // text.
    EXPECT_EQ(url->rfind(terminal->getAuthorizationURL() + "?terminalId=4321&authenticationRequestKey=ARK-2&", 0), 0u)
        << *url;
    // The date-time is taken from the second request's body, so the page address has to repeat
    // that same value, percent-encoded, and not a newly read clock.
    EXPECT_NE(url->find("&redirectionURL=app%3A%2F%2Fdone&dateTime=" +
                        platform::percentEncodeQueryComponent(body(requests[1])["dateTime"].get<std::string>()) +
                        "&messageDigestAlgorithm=SHA_512&digest="),
              std::string::npos)
        << *url;
    EXPECT_TRUE(gateway->loginPageDigestMatches(*url));
    // Guards the checks below, which an empty log would pass: at least one line must show that the
    // requests were logged.
    bool sawUrl = false;
    for (const auto& line : log->lines()) {
        sawUrl |= line.find("API URL : ") != std::string::npos;
        EXPECT_EQ(line.find("TOKEN-L"), std::string::npos) << line;
        EXPECT_EQ(line.find("TK-1"), std::string::npos) << line;
        EXPECT_EQ(line.find("ARK-2"), std::string::npos) << line;
        // "authentication?" is where the query of the login page begins, so this finds a logged
        // page address even if its keys were masked.
        EXPECT_EQ(line.find("authentication?"), std::string::npos) << line;
    }
    EXPECT_TRUE(sawUrl);
}

// An error at either step of the login gives none and the mapped record.
TEST_F(RestConnectorHttpsFullTest, Login_EitherStepFails_NoneAndMappedRecord) {
    for (const char* path : {"security/temporaryKey/4321", "security/authenticationRequest"}) {
        SCOPED_TRACE(path);
        start(SimulatedGateway::Options{});
        gateway->onRequest(path, SimulatedGateway::Reply::json(R"({"code":"G0003"})"));
        EXPECT_FALSE(connector.login(std::string("app://x"), terminal, error));
        ASSERT_TRUE(error);
        // The same gateway code gives 10 in a settings request; a login uses the general mapping,
        // so 31 and its own text are expected.
        EXPECT_EQ(numberOf(error), 31);
        EXPECT_EQ(messageOf(error), "Invalid API key");
    }
}

// One setting to create and one to delete. The tip to delete carries just its uid, which is all
// that the expected "settingDelete" entry holds.
std::shared_ptr<CoreTerminalUpdate> taxUpdate() {
    auto tax = std::make_shared<CoreTax>();
    tax->setName(std::string("VAT"));
    tax->setPercentage(21.0);
    auto tip = std::make_shared<CoreTip>();
    tip->setUid(std::string("P1"));
    auto update = std::make_shared<CoreTerminalUpdate>();
    update->setSettingsCreate({tax});
    update->setSettingsDelete({tip});
    return update;
}

// Settings update: signed POST the gateway verifies; a reply without its keys still counts.
TEST_F(RestConnectorHttpsFullTest, UpdateTerminal_Accepted_SignedAndTrue) {
    gateway->onRequest("settings/update", SimulatedGateway::Reply::json("{}"));
    EXPECT_TRUE(connector.updateTerminal(taxUpdate(), terminal, error));
    EXPECT_FALSE(error);
    auto requests = gateway->requests();
    // A single request: unlike settings and login, the update does not fetch a temporary key
    // first.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].digestMatched, true);
    // The entry's key tells the kind of setting and its value is the uid, so P1 becomes
    // {"tip":"P1"}.
    EXPECT_EQ(body(requests[0])["settingDelete"], nlohmann::json::parse(R"([{"tip":"P1"}])"));
}

// The update token rule: missing token sends nothing and fails with 1; a token travels.
TEST_F(RestConnectorHttpsFullTest, UpdateTerminal_TokenRequired_HeaderOrError1) {
    SimulatedGateway::Options options;
    options.updateToken = "TOKEN-9";
    start(options);
    gateway->onRequest("settings/update", SimulatedGateway::Reply::json("{}"));
    // Set after start(), which replaced the terminal made in SetUp.
    terminal->setRequiresTokenForTerminalUpdate(true);
    EXPECT_FALSE(connector.updateTerminal(taxUpdate(), terminal, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(numberOf(error), 1);
    // The error is raised before anything is sent, so the gateway must have seen no request.
    EXPECT_TRUE(gateway->requests().empty());
    terminal->setToken(std::string("TOKEN-9"));
    EXPECT_TRUE(connector.updateTerminal(taxUpdate(), terminal, error));
    // Counts both attempts together: the one request seen is the second, made with the token.
    ASSERT_EQ(gateway->requests().size(), 1u);
    EXPECT_EQ(gateway->requests()[0].header("authentication-token"), "TOKEN-9");
}

// The list's query by filter, as the gateway expects it (signature part with a fixed date-time).
TEST(RestConnectorHttpsFullQuery, TransactionListQuery_Table_PiecesInOrder) {
    CoreTerminal terminal(std::string("4321"), std::string(kSecret), 51, std::string("CHP"));
    const std::string date = "2024-05-01T14:03:22";
    // Builds the expected signature part. The digest covers the date-time as it is, while the
    // query carries it percent-encoded, so "14:03:22" is signed with its colons but travels as
    // "14%3A03%3A22".
    auto sign = [&](const std::string& chain) {
        return "&digest=" +
               CoreUtil::generateSha256(":" + chain + ":" + date + ":" + kSecret) +
               "&messageDigestAlgorithm=SHA_256&dateTime=" + platform::percentEncodeQueryComponent(date);
    };
    struct Case {
        const char* name;
        std::optional<std::int64_t> count;
        // 0 asks for open, 1 for closed and 2 for both; 7 stands for any other value and gives
        // false for both.
        int state;
        std::optional<std::string> start, end, orderId;
        std::string query;
    };
    // The signed chain has its own order, different from the query: count, end date, closed, open,
    // order id, page, start date. Values that are not set are left out with their colon. The bare
    // row with state 1 has just closed, open and page, hence "true:false:1", though its query
    // lists open before closed.
    const Case cases[] = {
        {"bare", std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt,
         "?count&page=1&open=false&closed=true&startdate&enddate" + sign("true:false:1")},
        {"empty dates bare", std::nullopt, 0, std::string(), std::string(), std::string(),
         "?count&page=1&open=true&closed=false&startdate&enddate" + sign("false:true:1")},
        {"full", 20, 2, std::string("2024-01-01"), std::string("2024-01-31"), std::string("ORD1"),
         "?count=20&page=1&open=true&closed=true&startdate=2024-01-01&enddate=2024-01-31&orderId=ORD1" +
             sign("20:2024-01-31:true:true:ORD1:1:2024-01-01")},
        {"delimiters encoded, signed as they are", std::nullopt, 7, std::nullopt, std::nullopt,
         std::string("a&b=c+d#e"),
         "?count&page=1&open=false&closed=false&startdate&enddate&orderId=a%26b%3Dc%2Bd%23e" +
             sign("false:false:a&b=c+d#e:1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreTransactionFilter filter;
        filter.setResultsPerPage(c.count);
        filter.setState(c.state);
        filter.setStartDate(c.start);
        filter.setEndDate(c.end);
        filter.setOrderId(c.orderId);
        EXPECT_EQ(RestConnectorHttpsFull::transactionListQuery(filter, 1, terminal, date), c.query);
    }
    // From here on a token takes the place of the signature, so the query must end after the
    // dates, with no digest, algorithm or date-time.
    terminal.setRequiresTokenForReporting(true);
    CoreTransactionFilter filter;
    filter.setState(1);
    EXPECT_EQ(RestConnectorHttpsFull::transactionListQuery(filter, 3, terminal, date),
              "?count&page=3&open=false&closed=true&startdate&enddate");
}

// The list against the gateway, which checks the digest from the query; delimiters add no parameter.
TEST_F(RestConnectorHttpsFullTest, RequestTransactionList_Signed_GatewayChecksQuery) {
    gateway->onRequest("reporting/list/4321",
                       SimulatedGateway::Reply::json(R"({"transactionSummary":[{"uniqueRef":"U1"}],"totalCoumt":1})"));
    auto filter = std::make_shared<CoreTransactionFilter>();
    filter->setResultsPerPage(10);
    filter->setState(2);
    // Left unencoded, this order id would add a parameter named "b" to the query and cut it off at
    // "#".
    filter->setOrderId(std::string("a&b=c+d#e"));
    filter->setStartDate(std::string("2024-01-01 10:00"));
    auto list = connector.requestTransactionList(filter, 2, terminal, error);
    ASSERT_FALSE(error) << error->description().value_or("");
    ASSERT_TRUE(list);
    auto requests = gateway->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The gateway works the digest out from the query it received, so a match shows that the
    // encoded values decode to the text that was signed.
    EXPECT_EQ(requests[0].digestMatched, true);
    EXPECT_EQ(requests[0].query->find("&b="), std::string::npos);
}

// With the reporting token rule: the header instead of a signature, or error 1 without a token.
TEST_F(RestConnectorHttpsFullTest, RequestTransactionList_TokenRequired_HeaderOrError1) {
    SimulatedGateway::Options options;
    options.reportingToken = "TOKEN-R";
    start(options);
    gateway->onRequest("reporting/list/4321", SimulatedGateway::Reply::json(R"({"transactionSummary":[]})"));
    // The rule is set while the terminal has no token, so the first call must fail without
    // reaching the gateway.
    terminal->setRequiresTokenForReporting(true);
    auto filter = std::make_shared<CoreTransactionFilter>();
    EXPECT_FALSE(connector.requestTransactionList(filter, 1, terminal, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(numberOf(error), 1);
    EXPECT_TRUE(gateway->requests().empty());
    terminal->setToken(std::string("TOKEN-R"));
    EXPECT_TRUE(connector.requestTransactionList(filter, 1, terminal, error));
    auto requests = gateway->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authentication-token"), "TOKEN-R");
    // The token replaces the signature and is not sent along with it.
    EXPECT_EQ(requests[0].query->find("digest"), std::string::npos);
}

// A list without terminal or identifier answers with the validation error instead of nothing.
TEST_F(RestConnectorHttpsFullTest, RequestTransactionList_NoTerminalId_ValidationError) {
    auto filter = std::make_shared<CoreTransactionFilter>();
    // Covers a missing terminal and one that exists but has no identifier; both must give the same
    // record.
    for (auto t : {std::shared_ptr<CoreTerminal>(), std::make_shared<CoreTerminal>()}) {
        EXPECT_FALSE(connector.requestTransactionList(filter, 1, t, error));
        ASSERT_TRUE(error);
        // The record's code is 10 here, unlike the 1 of the records mapped from gateway replies,
        // so this check tells a validation error from a gateway one.
        EXPECT_EQ(error->code(), 10);
        EXPECT_EQ(error->userInfo().signedInteger("error").valueOr(0), 9);
    }
    EXPECT_TRUE(gateway->requests().empty());
}

// The health check against real loopback peers: 200 yes, 204 no, no server no; plain GET, no headers.
TEST_F(RestConnectorHttpsFullTest, HealthCheck_Statuses_OutcomeOnWorker) {
    struct Case {
        const char* name;
        std::optional<int> status;  // none: nothing listens
        bool healthy;
    };
    const Case cases[] = {{"200", 200, true}, {"204", 204, false}, {"no server", std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(SimulatedGateway::Options{});
        std::string base = gateway->baseURL() + "/terminal/";
        // The body is deliberately not valid JSON: the outcome must come from the status alone.
        if (c.status) gateway->onRequest("common/healthCheck", SimulatedGateway::Reply::bytes("ignored{", *c.status));
        // Stays in scope until the end of the case, because its port number is used for the row in
        // which nothing listens.
        const testsupport::ClosedLoopbackPort closedPort;
        if (!c.status) base = "https://127.0.0.1:" + std::to_string(closedPort.port()) + "/terminal/";
        std::mutex mutex;
        std::condition_variable done;
        std::optional<bool> outcome;
        // Starts as true, so the check for false below passes only if the callback really ran and
        // set it.
        bool onMain = true;
        EXPECT_TRUE(connector.healthCheck(base, 1500, [&](bool healthy) {
            // The callback runs on another thread, so the outcome and the flag are written under
            // the same lock that the waiting test holds when it reads them.
            std::lock_guard<std::mutex> lock(mutex);
            onMain = platform::Scheduler::current()->mainQueue().isCurrent();
            outcome = healthy;
            done.notify_all();
        }));
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested before waiting, so a callback that finished earlier is not
        // missed. The 20 seconds only keep a lost callback from hanging the run.
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.healthy);
        EXPECT_FALSE(onMain);
        if (c.status) {
            auto requests = gateway->requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].method, "GET");
            EXPECT_FALSE(requests[0].header("sdk-version"));
            EXPECT_FALSE(requests[0].header("authentication-token"));
        }
    }
}

// The limit is whole seconds, at least one; a reply later than the limit counts as no (virtual time).
TEST(RestConnectorHttpsFullHealth, HealthCheck_Limit_WholeSecondsAtLeastOne) {
    // Milliseconds are cut down to whole seconds, not rounded: 1500 gives 1 and 10500 gives 10.
    // 999 would give 0 and is raised to 1, and so is 0 itself.
    EXPECT_EQ(RestConnectorHttpsFull::healthCheckTimeoutSeconds(1500), 1);
    EXPECT_EQ(RestConnectorHttpsFull::healthCheckTimeoutSeconds(10500), 10);
    EXPECT_EQ(RestConnectorHttpsFull::healthCheckTimeoutSeconds(999), 1);
    EXPECT_EQ(RestConnectorHttpsFull::healthCheckTimeoutSeconds(0), 1);

    auto scheduler = platform::VirtualScheduler::install();
    auto fake = std::make_shared<platform::FakeHttpClient>();
    platform::HttpClient::setCurrent(fake);
    // The reply is a good 200, but it comes after 2 seconds while the limit of 1500 ms becomes 1
    // second, so lateness is the sole reason for a no.
    fake->answerAfter(std::chrono::seconds(2), platform::HttpOutcome::answered(200, {}));
    RestConnectorHttpsFull connector;
    std::optional<bool> outcome;
    bool onMain = true;
    EXPECT_TRUE(connector.healthCheck("https://gw.example/terminal/", 1500, [&](bool healthy) {
        onMain = scheduler->mainQueue().isCurrent();
        outcome = healthy;
    }));
    EXPECT_FALSE(outcome);  // returned at once
    // Moves the virtual clock past both the limit and the late reply without any real waiting;
    // until then the callback has not run.
    scheduler->runFor(std::chrono::seconds(5));
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    EXPECT_FALSE(onMain);
    ASSERT_EQ(fake->requests().size(), 1u);
    // The path is appended to the base as given, which is why the base has to end with "/".
    EXPECT_EQ(fake->requests()[0].url, "https://gw.example/terminal/common/healthCheck");
    EXPECT_EQ(fake->requests()[0].timeout, platform::Duration(std::chrono::seconds(1)));
    EXPECT_TRUE(fake->requests()[0].headers.empty());
    // This test does not use the fixture, so it has to clear the process-wide client and scheduler
    // itself.
    platform::HttpClient::setCurrent(nullptr);
    platform::Scheduler::setCurrent(nullptr);
}

}  // namespace

// A process starts with the full HTTPS connector behind the class operations.
TEST(RestConnectorDefault, FreshProcess_Installed_FullHttpsConnector) {
    // Holds only while nothing in this process has installed another connector before, as
    // RecordingRestConnector::install() does.
    auto installed = RestConnector::installed();
    ASSERT_TRUE(installed);
    // The cast gives null for a connector of any other class, so this checks the actual type and
    // not just that one is installed.
    EXPECT_TRUE(std::dynamic_pointer_cast<RestConnectorHttpsFull>(installed));
}
