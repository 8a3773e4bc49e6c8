// The gateway edition's terminal and endpoint set-up, authentication and the
// per-request listener: the gateway terminal singleton behind the scripted
// connector, and the key exchange and settings fetch against the loopback
// gateway.
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTax.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedGateway.h"
#include "Trovix/Gandrel/GandrelFixture.h"
#include "Trovix/Gandrel/TVXGandrelTerminalConfigurationManager.h"

namespace gandreltest {
namespace {

using trovix::CoreSettings;
using trovix::CoreTax;
using trovix::CoreTip;
using trovix::TVXGandrelCoreAPIListener;
using trovix::TVXGandrelTerminalConfigurationManager;
using trovix::TVXSurchargeCalculationMethod;

// Checks how a terminal sets up the shared gateway terminal, how authentication turns gateway
// settings into terminal settings, and how overlapping requests are kept apart. The gateway
// terminal outlives each request, so the tests count its listeners: one stays for good, and a
// request in flight adds its own until shortly after its answer. Authentication results are
// gathered in a list on the fixture, one entry per handler call. The first fixture scripts the
// connector's answers; the one derived from it installs the real connector and HTTP client and
// talks to a simulated gateway, which must be given the terminal's secret.
struct AuthAnswer {
    bool ok;
    std::shared_ptr<TVXMeaningfulError> error;
};

// The settings of the gateway's authentication example: one tax, a fixed and a percentage tip, two switches, USD.
std::shared_ptr<CoreSettings> exampleSettings() {
    auto tax = std::make_shared<CoreTax>();
    tax->setName(std::string("VAT"));
    tax->setPercentage(20.0);
    auto fixed = std::make_shared<CoreTip>();
    fixed->setAmount(1.5);
    fixed->setTipType(std::string("FIXED_AMOUNT"));
    auto percent = std::make_shared<CoreTip>();
    percent->setPercentage(10.0);
    percent->setTipType(std::string("PERCENTAGE"));
    auto settings = std::make_shared<CoreSettings>();
    settings->setTaxList(std::make_shared<std::vector<std::shared_ptr<CoreTax>>>(std::vector{tax}));
    settings->setTipList(std::make_shared<std::vector<std::shared_ptr<CoreTip>>>(std::vector{fixed, percent}));
    // Only two switches are named. The others are left out on purpose, so that the test can see an
    // absent switch read as off.
    settings->setFeatures(platform::Dictionary{{"allowTax", true}, {"allowKeyed", true}});
    // The currency is given as a number; 51 is the entry that the currency table test below maps
    // to "USD".
    settings->setCurrency(51);
    return settings;
}

class GandrelTerminalTest : public GandrelTest {
protected:
    // The handler keeps a pointer to the fixture and appends to its list, so it has to be called
    // while the test is still alive.
    trovix::TVXSuccessHandler recordAuth() {
        return [this](bool ok, std::shared_ptr<TVXMeaningfulError> e) { auths.push_back({ok, std::move(e)}); };
    }
    // Grows over the whole test: with two authentications, entry 0 belongs to the first and entry
    // 1 to the second.
    std::vector<AuthAnswer> auths;
};

// Creating the terminal leaves the gateway terminal with its three values and one do-nothing listener.
TEST_F(GandrelTerminalTest, Create_Credentials_GatewayTerminalHoldsThemAndOneListener) {
    auto terminal = makeTerminal("https://gw.example");
    EXPECT_EQ(gateway().terminalId(), std::optional<std::string>("4321"));
    EXPECT_EQ(gateway().secret(), std::optional<std::string>("s3cr3t-key"));
    EXPECT_EQ(gateway().url(), std::optional<std::string>("https://gw.example"));
    const auto listeners = gateway().listenerList();
    // This is the resting state that later tests count from: one listener with no request in
    // flight, two while one is being answered.
    ASSERT_EQ(listeners.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<TVXGandrelCoreAPIListener>(listeners[0]));
    EXPECT_EQ(endpoint()->gatewayUrl(), std::optional<std::string>("https://gw.example"));
    EXPECT_EQ(terminal->endpoint(), endpoint());
    EXPECT_EQ(terminal->terminalID(), std::optional<std::string>("4321"));
    // Creating a terminal fetches nothing; settings appear only after a successful authentication.
    EXPECT_FALSE(terminal->settings());
    for (const auto& line : log->lines()) EXPECT_EQ(line.find("s3cr3t-key"), std::string::npos) << line;
}

// The example settings map to the listed terminal settings; YES once; the listener goes 5 ms after the answer.
TEST_F(GandrelTerminalTest, Authenticate_ExampleSettings_MappedOnceAndListenerRemovedAfter5ms) {
    auto terminal = makeTerminal();
    connector->answer("requestSettings", platform::Value(exampleSettings()));
    std::size_t listenersAtAnswer = 0;
    terminal->authenticate([&](bool ok, std::shared_ptr<TVXMeaningfulError> e) {
        auths.push_back({ok, e});
        // Counted inside the handler, because the request's listener must still be registered at
        // the moment the answer is passed on.
        listenersAtAnswer = gateway().listenerList().size();
    });
    // Stops as soon as the answer is in, so the milliseconds that follow are measured from the
    // answer itself.
    scheduler->runUntil([&] { return !auths.empty(); }, 5s);
    ASSERT_EQ(auths.size(), 1u);
    EXPECT_TRUE(auths[0].ok);
    EXPECT_FALSE(auths[0].error);
    EXPECT_EQ(listenersAtAnswer, 2u);
    // The two short runs bracket the 5 ms delay: at 4 ms the second listener is still there, and
    // at 6 ms it is gone.
    scheduler->runFor(4ms);
    EXPECT_EQ(gateway().listenerList().size(), 2u);
    scheduler->runFor(2ms);
    EXPECT_EQ(gateway().listenerList().size(), 1u);
    // Leaves time for a stray second answer, which would raise the count checked next.
    scheduler->runFor(2s);
    EXPECT_EQ(auths.size(), 1u);

    const auto settings = terminal->settings();
    ASSERT_TRUE(settings);
    // Terminal and endpoint must share one settings object; comparing the pointers would fail for
    // two equal copies.
    EXPECT_EQ(settings, endpoint()->terminalSettings());
    ASSERT_EQ(settings->taxRates().size(), 1u);
    EXPECT_EQ(settings->taxRates()[0]->name(), std::optional<std::string>("VAT"));
    // The double 20.0 must come out as "20" with no trailing decimals, just as 10.0 gives "10"
    // below, while 1.5 keeps its fraction.
    EXPECT_EQ(settings->taxRates()[0]->rate()->stringValue(), "20");
    EXPECT_TRUE(settings->taxRates()[0]->rate()->isPercentageType());
    EXPECT_EQ(settings->taxRates()[0]->surchargeCalculationMethod(), TVXSurchargeCalculationMethod::PercentOfSubtotal);
    ASSERT_EQ(settings->tipRates().size(), 2u);
    // The example tips are given no name of their own, so the tip type is what appears as the
    // name.
    EXPECT_EQ(settings->tipRates()[0]->name(), std::optional<std::string>("FIXED_AMOUNT"));
    EXPECT_EQ(settings->tipRates()[0]->rate()->stringValue(), "1.5");
    EXPECT_FALSE(settings->tipRates()[0]->rate()->isPercentageType());
    EXPECT_EQ(settings->tipRates()[0]->surchargeCalculationMethod(), TVXSurchargeCalculationMethod::Fixed);
    EXPECT_EQ(settings->tipRates()[1]->name(), std::optional<std::string>("PERCENTAGE"));
    EXPECT_EQ(settings->tipRates()[1]->rate()->stringValue(), "10");
    EXPECT_TRUE(settings->tipRates()[1]->rate()->isPercentageType());
    EXPECT_EQ(settings->tipRates()[1]->surchargeCalculationMethod(), TVXSurchargeCalculationMethod::PercentOfSubtotal);
    EXPECT_TRUE(settings->allowTax());
    EXPECT_TRUE(settings->allowKeyedTransactions());
    EXPECT_FALSE(settings->allowTip());
    EXPECT_FALSE(settings->allowUnreferencedTransactions());
    EXPECT_EQ(settings->currency(), "USD");
    // The request went out with the set-up's values.
    ASSERT_EQ(connector->operations(), (std::vector<std::string>{"requestSettings"}));
}

// Tips with both an amount and a percentage are fixed; absent lists and switches are empty and NO; the currency table.
TEST_F(GandrelTerminalTest, ConfigurationManager_EdgeSettings_AsTabled) {
    // With an amount of 2.0 and a percentage of 15.0 on the same tip, the amount wins: the rate
    // reads "2" and the method is Fixed, so the 15 is not used.
    auto both = std::make_shared<CoreTip>();
    both->setAmount(2.0);
    both->setPercentage(15.0);
    both->setTipType(std::string("FIXED_AMOUNT"));
    const auto tips = TVXGandrelTerminalConfigurationManager::tiplineItemArrayFromCoreTipArray(
        std::make_shared<std::vector<std::shared_ptr<CoreTip>>>(std::vector{both}));
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0]->rate()->stringValue(), "2");
    EXPECT_EQ(tips[0]->surchargeCalculationMethod(), TVXSurchargeCalculationMethod::Fixed);

    // A default CoreSettings has had no list, switch or currency set. The mapping must still
    // return a settings object, with empty lists that callers can loop over.
    const auto empty = TVXGandrelTerminalConfigurationManager::getTerminalSettings(CoreSettings());
    EXPECT_TRUE(empty->taxRates().empty());
    EXPECT_TRUE(empty->tipRates().empty());
    // One check for four switches: the OR is true as soon as any of them is on, so it passes only
    // if all are off.
    EXPECT_FALSE(empty->allowTax() || empty->allowTip() || empty->allowKeyedTransactions() ||
                 empty->allowUnreferencedTransactions());
    EXPECT_EQ(empty->currency(), "");

    // Samples the table at both ends and in between: 1 and 54 are the outermost numbers with a
    // code, while 0, 55 and -1 lie just outside or below and must give an empty text, not a
    // neighbouring code.
    const std::vector<std::pair<int, std::string>> currencies = {
        {0, ""}, {1, "AED"}, {18, "EUR"}, {46, "THB"}, {47, "TRY"}, {51, "USD"}, {54, "ZAR"}, {55, ""}, {-1, ""}};
    for (const auto& [number, code] : currencies) {
        SCOPED_TRACE(number);
        EXPECT_EQ(TVXGandrelTerminalConfigurationManager::currencyFromEnum(number), code);
    }
}

// A sale sent before the previous one answered waits; each ends once with its own result, the second failing within the first's 1 s.
TEST_F(GandrelTerminalTest, Sales_Overlapping_EachAnsweredOnceWithItsOwnResult) {
    makeTerminal();
    // The scripted outcomes are used in order, so the first sale gets the approval GW-1 and the
    // second gets the failure. Swapping these two lines would swap the results expected below.
    connector->answer("sendSale", platform::Value(saleResponse("A", "GW-1")));
    connector->fail("sendSale", trovix::CoreErrorType(37), std::string("declined by the issuer host"));
    std::vector<GatewayAnswer> first, second;
    endpoint()->submitEmvSaleTransaction(sale(), recordInto(first));
    endpoint()->submitEmvSaleTransaction(sale(), recordInto(second));
    // The count includes the sale that is waiting as well as the one in flight, and both are open
    // because the scheduler has not run yet.
    EXPECT_EQ(endpoint()->unansweredRequests(), 2u);
    EXPECT_EQ(gateway().listenerList().size(), 2u);  // the second is not registered yet
    scheduler->runFor(3s);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(first[0].response);
    // The reference ties the approval to the first sale. If the two handlers were mixed up, the
    // failure would land here instead.
    EXPECT_EQ(first[0].response->uniqueRef(), std::optional<std::string>("GW-1"));
    EXPECT_FALSE(first[0].error);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(second[0].response);
    ASSERT_TRUE(second[0].error);
    EXPECT_EQ(second[0].error->code(), 998483);
    EXPECT_EQ(connector->operations(), (std::vector<std::string>{"sendSale", "sendSale"}));
    // Both the listener list and the request count must return to their resting values, or later
    // requests would find leftovers of these two.
    EXPECT_EQ(gateway().listenerList().size(), 1u);
    EXPECT_EQ(endpoint()->unansweredRequests(), 0u);
}

// A second terminal's set-up ends the request in flight and the one waiting, once each, with 11015.
TEST_F(GandrelTerminalTest, SetUpAgain_RequestsUnanswered_EachEndedOnceWith11015) {
    makeTerminal();
    // Separate lists, because the two requests are in different states when the set-up comes: the
    // first has been sent, the second is still queued.
    std::vector<GatewayAnswer> inFlight, waiting;
    endpoint()->submitEmvSaleTransaction(sale(), recordInto(inFlight));
    endpoint()->submitEmvSaleTransaction(sale(), recordInto(waiting));
    // The set-up comes before the gateway terminal has answered the first.
    auto second = std::make_shared<TVXGandrelTerminal>(std::string("9999"), std::string("other"),
                                                       std::string("https://gateway.test"));
    // Runs well past the set-up, so that a late answer to the first sale would show up as a second
    // entry in its list.
    scheduler->runFor(3s);
    for (const auto* answers : {&inFlight, &waiting}) {
        ASSERT_EQ(answers->size(), 1u);
        EXPECT_FALSE((*answers)[0].response);
        ASSERT_TRUE((*answers)[0].error);
        EXPECT_EQ((*answers)[0].error->code(), 11015);
    }
    // The gateway terminal is shared, so the newer terminal's values replace those of the first,
    // and the listener of the abandoned request is gone too.
    EXPECT_EQ(gateway().terminalId(), std::optional<std::string>("9999"));
    EXPECT_EQ(gateway().listenerList().size(), 1u);
    EXPECT_EQ(endpoint()->unansweredRequests(), 0u);
}

// Authentication against the loopback gateway: the key exchange and the settings fetch.
class GandrelLoopbackAuthTest : public GandrelTerminalTest {
protected:
    void SetUp() override {
        GandrelTerminalTest::SetUp();
        simulators::SimulatedGateway::Options options;
        // Must equal the secret makeTerminal gives the terminal, since both sides of the key
        // exchange have to work from the same one.
        options.secret = "s3cr3t-key";
        loopback = std::make_unique<simulators::SimulatedGateway>(options);
        platform::CurlHttpClient::Settings settings;
        // The client is told to trust the simulated gateway's own certificate, which no public
        // authority vouches for.
        settings.trustedCertificates = loopback->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        // Installed after the base set-up, so that requests go through the real connector and over
        // HTTP instead of to the scripted one.
        trovix::RestConnector::install(std::make_shared<trovix::RestConnectorHttpsFull>());
    }
    void TearDown() override {
        // The base tear-down runs first, while the simulated gateway and the HTTP client still
        // exist. The gateway goes next, and the client is reset last.
        GandrelTerminalTest::TearDown();
        loopback.reset();
        platform::HttpClient::setCurrent(nullptr);
    }
    // Waits for one more answer than there were before, so it can be called repeatedly in a test.
    // The extra second lets the request's listener be removed and gives a duplicate answer time to
    // show.
    void authenticate(const std::shared_ptr<TVXGandrelTerminal>& terminal) {
        const auto before = auths.size();
        terminal->authenticate(recordAuth());
        scheduler->runUntil([&] { return auths.size() > before; }, 10s);
        scheduler->runFor(1s);
    }
    std::unique_ptr<simulators::SimulatedGateway> loopback;
};

// A refused settings fetch gives NO without a record and the error line with 10; the earlier settings stay.
TEST_F(GandrelLoopbackAuthTest, Authenticate_SettingsRefused_NoAndEarlierSettingsKept) {
    // Replies for a path are handed out in the order they were added: the first authentication
    // gets the EUR settings and the second gets the refusal.
    loopback->onRequest("settings/get",
                        simulators::SimulatedGateway::Reply::json(R"({"currencies":{"currency":["EUR"]}})"));
    loopback->onRequest("settings/get", simulators::SimulatedGateway::Reply::json(R"({"code": "G0003"})"));
    auto terminal = makeTerminal(loopback->baseURL());
    authenticate(terminal);
    ASSERT_EQ(auths.size(), 1u);
    ASSERT_TRUE(auths[0].ok);
    const auto earlier = terminal->settings();
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->currency(), "EUR");

    authenticate(terminal);
    ASSERT_EQ(auths.size(), 2u);
    EXPECT_FALSE(auths[1].ok);
    // The caller gets only NO, without an error record; the reason, 10, is found in the log line
    // checked below.
    EXPECT_FALSE(auths[1].error);
    // Compares pointers, so the refusal must leave the very same settings object in place and not
    // clear or rebuild it.
    EXPECT_EQ(terminal->settings(), earlier);
    EXPECT_TRUE(logged("-----> 😿 Core Error 10 -- ")) << "no error line";
    for (const auto& line : log->lines()) EXPECT_EQ(line.find("s3cr3t-key"), std::string::npos) << line;
}

// An empty gateway URL answers NO at once, with the error line of 12; nothing reaches the gateway.
TEST_F(GandrelLoopbackAuthTest, Authenticate_EmptyUrl_NoWithError12) {
    auto terminal = makeTerminal("");
    authenticate(terminal);
    ASSERT_EQ(auths.size(), 1u);
    EXPECT_FALSE(auths[0].ok);
    EXPECT_FALSE(auths[0].error);
    EXPECT_FALSE(terminal->settings());
    EXPECT_TRUE(logged("-----> 😿 Core Error 12 -- "));
    // The simulated gateway records what it receives, so an empty list shows that the attempt
    // ended before any request reached it.
    EXPECT_TRUE(loopback->requests().empty());
}

// An HTML 503 or a garbage reply to a sale: sent once, answered once with no response and the gateway SDK's error record.
TEST_F(GandrelLoopbackAuthTest, Sale_BadReplies_SentOnceAnsweredOnceWithError) {
    using Reply = simulators::SimulatedGateway::Reply;
    // The sales need an authenticated terminal, so one good settings reply comes first. The two
    // sale replies after it are used one per round.
    loopback->onRequest("settings/get", Reply::json(R"({"currencies":{"currency":["EUR"]}})"));
    loopback->onRequest("payment/sale", Reply::bytes("<html><body>503 Service Unavailable</body></html>", 503));
    // The broken text begins like an approval, with code "A". It must still end as an error, so
    // nothing may be taken from a reply that does not parse as a whole.
    loopback->onRequest("payment/sale", Reply::json("{\"code\": \"A\", garbage"));
    auto terminal = makeTerminal(loopback->baseURL());
    authenticate(terminal);
    ASSERT_TRUE(terminal->settings());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        auto t = sale();
        t->setOnlineTransactionEmvPayload(std::string("4F07A0000000031010"));
        std::vector<GatewayAnswer> answers;
        endpoint()->submitTransaction(t, recordInto(answers));
        // Waits up to 60 seconds but stops at the first answer; the two seconds after it would
        // reveal a resend or a second answer.
        scheduler->runUntil([&] { return !answers.empty(); }, 60s);
        scheduler->runFor(2s);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].response);
        ASSERT_TRUE(answers[0].error);
        EXPECT_EQ(answers[0].error->code(), 998483);
        // Neither reply yields a usable gateway reference, so the transaction must not end up with
        // one.
        EXPECT_FALSE(t->externalID());
        int sales = 0;
        // The gateway keeps the requests of all rounds, so the total has to equal the round
        // number: 1 after the first and 2 after the second. A single retry in round 1 would
        // already make it 2.
        for (const auto& r : loopback->requests()) sales += r.path == "payment/sale";
        EXPECT_EQ(sales, round);
    }
    for (const auto& line : log->lines()) {
        EXPECT_EQ(line.find("s3cr3t-key"), std::string::npos) << line;
        // The word occurs only in the second scripted reply, so finding it in the log would mean
        // that the raw reply body had been written there.
        EXPECT_EQ(line.find("garbage"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace gandreltest
