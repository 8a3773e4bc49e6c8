// The hosted login as a host app runs it, against the loopback gateway: the
// key exchange and the signed page address over real HTTPS, the page in the
// scripted web view, virtual time for everything else.
#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Records/PercentEncoding.h"
#include "Simulators/SimulatedGateway.h"
#include "Trovix/Core/Categories/NSDateHelper.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Gandrel/TVXGandrelReferenceTransaction.h"
#include "Trovix/Gandrel/LoginFixture.h"

namespace gandreltest {
namespace {

using simulators::SimulatedGateway;
using trovix::TVXGandrelUser;

class GandrelLoginLoopbackTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        trovix::CoreLogger::singleton().sdkMode(1);  // the gateway SDK's debug lines are scanned too
        SimulatedGateway::Options options;
        options.secret = "s3cr3t-key";
        loopback = std::make_unique<SimulatedGateway>(options);
        platform::CurlHttpClient::Settings settings;
        settings.trustedCertificates = loopback->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        trovix::RestConnector::install(std::make_shared<trovix::RestConnectorHttpsFull>());
        terminal = makeTerminal(loopback->baseURL());
        user = TVXGandrelUser::createWithUsername(kLoginUsername, kLoginPassword);
    }
    void TearDown() override {
        gateway().setToken(std::nullopt);
        gateway().setRequiresTokenForRefunds(false);
        LoginTest::TearDown();
        trovix::CoreLogger::singleton().sdkMode(0);
        loopback.reset();
        platform::HttpClient::setCurrent(nullptr);
    }
    std::vector<std::string> secrets() const override {
        auto out = LoginTest::secrets();
        for (const auto& key : loopback->issuedKeys()) out.push_back(key);
        for (const auto& address : page->loads()) {
            const auto digest = address.find("digest=");
            if (digest != std::string::npos) out.push_back(address.substr(digest + 7));
        }
        return out;
    }

    std::unique_ptr<SimulatedGateway> loopback;
    std::shared_ptr<TVXGandrelTerminal> terminal;
    std::shared_ptr<TVXGandrelUser> user;
};

// authenticate: → the signed page address from the gateway (the listener gone 5 ms later) → the page filled
// and submitted → the redirect: the token on the gateway terminal and the user, the expiry read, YES once.
TEST_F(GandrelLoginLoopbackTest, Authenticate_WholeLogin_TokenOnGatewayTerminalAndUserYesOnce) {
    page->addPage(loginPage(loopback->baseURL() + "/authentication/submit"));
    page->addRedirect(std::string(kAppUrl) + "?authenticationToken=" + kLoginToken +
                      "&validUntil=2027-01-02T03%3A04%3A05.000Z&userName=ann");
    user->authenticate(recordLogin());
    ASSERT_TRUE(scheduler->runUntil([&] { return !page->loads().empty(); }, 10s));

    // The signed address: the gateway's own page for this terminal, redirecting to the app.
    const std::string address = page->loads()[0];
    EXPECT_EQ(address.rfind(loopback->baseURL() + "/authentication?", 0), 0u) << "another page";
    EXPECT_TRUE(loopback->loginPageDigestMatches(address));
    EXPECT_NE(address.find("redirectionURL=" + platform::percentEncodeQueryComponent(kAppUrl)), std::string::npos);
    const auto requests = loopback->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "security/temporaryKey/4321");
    EXPECT_EQ(requests[1].path, "security/authenticationRequest");

    // The login's listener goes 5 ms after the address.
    EXPECT_EQ(gateway().listenerList().size(), 2u);
    scheduler->runFor(4ms);
    EXPECT_EQ(gateway().listenerList().size(), 2u);
    scheduler->runFor(1ms);
    EXPECT_EQ(gateway().listenerList().size(), 1u);

    scheduler->runFor(5s);
    ASSERT_EQ(page->submissions().size(), 1u);
    EXPECT_EQ(page->submissions()[0].values.at("username"), kLoginUsername);
    EXPECT_EQ(page->submissions()[0].values.at("password"), kLoginPassword);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0].ok);
    EXPECT_FALSE(logins[0].error);
    EXPECT_FALSE(endpoint()->userLoginHandler());
    EXPECT_EQ(gateway().token(), std::optional<std::string>(kLoginToken));
    EXPECT_EQ(user->authenticationToken(), std::optional<std::string>(kLoginToken));
    ASSERT_TRUE(user->authenticationExpiryDate());
    EXPECT_EQ(user->authenticationExpiryDate(),
              trovix::NSDateHelper::mt_dateFromISOString(platform::Value("2027-01-02T03:04:05.000Z")));
    EXPECT_EQ(loopback->requests().size(), 2u);
}

// The gateway refuses the login request: NO without a record, the core error line, no page loaded.
TEST_F(GandrelLoginLoopbackTest, Authenticate_GatewayRefusesRequest_NoWithoutRecord) {
    loopback->onRequest("security/authenticationRequest", SimulatedGateway::Reply::json(R"({"code": "G0003"})"));
    user->authenticate(recordLogin());
    scheduler->runUntil([&] { return !logins.empty(); }, 10s);
    scheduler->runFor(1s);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_FALSE(logins[0].ok);
    EXPECT_FALSE(logins[0].error);
    EXPECT_TRUE(logged("-----> 😿 Core Error ")) << "no error line";
    EXPECT_TRUE(page->loads().empty());
    EXPECT_FALSE(gateway().token());
}

// An authenticated terminal, then the login: a later refund the gateway wants a token for carries the login's token.
TEST_F(GandrelLoginLoopbackTest, Authenticate_ThenRefundNeedingToken_TokenTravels) {
    loopback->onRequest("settings/get", SimulatedGateway::Reply::json(R"({"currencies":{"currency":["USD"]}})"));
    bool authenticated = false;
    terminal->authenticate([&](bool ok, std::shared_ptr<TVXMeaningfulError>) { authenticated = ok; });
    ASSERT_TRUE(scheduler->runUntil([&] { return authenticated; }, 10s));
    scheduler->runFor(1s);
    page->addPage(loginPage(loopback->baseURL() + "/authentication/submit"));
    page->addRedirect(std::string(kAppUrl) + "?authenticationToken=" + kLoginToken + "&userName=ann");
    user->authenticate(recordLogin());
    ASSERT_TRUE(scheduler->runUntil([&] { return !logins.empty(); }, 10s));
    ASSERT_TRUE(logins[0].ok);

    gateway().setRequiresTokenForRefunds(true);
    loopback->onRequest("payment/refund", SimulatedGateway::Reply::refund("A", "RF-1", "1.00"));
    auto refund = std::make_shared<trovix::TVXGandrelReferenceTransaction>(trovix::TVXTransactionType::REFUND);
    refund->setExternalID(std::string("GW-1"));
    refund->setTotalAmount(trovix::TVXAmount::amountWithString("1.00"));
    std::vector<GatewayAnswer> answers;
    endpoint()->submitRefundTransaction(refund, recordInto(answers));
    scheduler->runUntil([&] { return !answers.empty(); }, 10s);
    scheduler->runFor(2s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].error);
    std::vector<SimulatedGateway::Request> refunds;
    for (const auto& r : loopback->requests())
        if (r.path == "payment/refund") refunds.push_back(r);
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(refunds[0].header("authentication-token"), std::optional<std::string>(kLoginToken));
}

}  // namespace
}  // namespace gandreltest
