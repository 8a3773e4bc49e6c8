// The gateway terminal's settings paths against the loopback gateway: the
// terminal gets the full HTTPS connector by default; virtual time drives
// its queues, only the exchanges are real loopback I/O.
#include "Nebrik/core-sdk/src/sdk/GatewayTerminalFixture.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTax.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttps.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedGateway.h"


namespace trovix::test {
namespace {

using Ops = std::vector<std::string>;
using simulators::SimulatedGateway;

// Both tests script this reply. The first looks for the name "VAT", the second for the uid "T1",
// which the test never sets itself.
constexpr const char* kSettingsReply =
    R"({"currencies":{"currency":["EUR"]},"terminalTaxes":{"terminalTax":[{"name":"VAT","percentage":21,"uid":"T1"}]}})";

class GatewayTerminalSettingsTest : public GatewayTerminalTest {
protected:
    // The base set-up comes first because it supplies terminal and host. The HTTP client and
    // connector are installed before init, so the terminal starts with them in place. The run and
    // clear at the end drop what init itself delivered, and each test then counts from an empty
    // list.
    void SetUp() override {
        GatewayTerminalTest::SetUp();
        SimulatedGateway::Options options;
        options.secret = "k3y";
        gateway = std::make_unique<SimulatedGateway>(options);
        platform::CurlHttpClient::Settings settings;
        // The client is given the gateway's own certificate to trust, since the exchange runs over
        // HTTPS.
        settings.trustedCertificates = gateway->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        RestConnector::install(std::make_shared<RestConnectorHttpsFull>());
        terminal->init(host);
        run();
        host->received.clear();
    }
    // The client was set for the whole process, so it is reset here before the next test starts.
    void TearDown() override {
        gateway.reset();
        platform::HttpClient::setCurrent(nullptr);
        GatewayTerminalTest::TearDown();
    }
    std::unique_ptr<SimulatedGateway> gateway;
};

// The custom URL set-up ends in onSettingsRetrieved.
TEST_F(GatewayTerminalSettingsTest, InitWithCustomUrl_SettingsFetched_OnSettingsRetrieved) {
    gateway->onRequest("settings/get", SimulatedGateway::Reply::json(kSettingsReply));
    terminal->initWithCustomUrlConfiguration(std::string("4321"), std::string("k3y"), gateway->baseURL());
    run();
    ASSERT_EQ(host->operations(), (Ops{"onSettingsRetrieved"}));
    // The cast checks nothing at run time; the ASSERT on the operation name above is what
    // justifies it.
    auto settings = std::static_pointer_cast<CoreSettings>(host->received[0].object);
    ASSERT_TRUE(settings && settings->taxListArray());
    EXPECT_EQ((*settings->taxListArray())[0]->name(), "VAT");
    EXPECT_EQ(gateway->requests().size(), 2u);
}

// A settings update is posted signed; the host hears 19 twice and the terminal holds the refetched settings.
TEST_F(GatewayTerminalSettingsTest, UpdateSettings_Accepted_Message19TwiceAndSettingsRefetched) {
    terminal->setUrl(gateway->baseURL());
    terminal->setTerminalId(std::string("4321"));
    // Must equal options.secret in SetUp, or digestMatched below would not hold.
    terminal->setSecret(std::string("k3y"));
    terminal->setTerminalType(std::string("CHP"));
    gateway->onRequest("settings/update", SimulatedGateway::Reply::json("{}"));
    gateway->onRequest("settings/get", SimulatedGateway::Reply::json(kSettingsReply));
    auto tax = std::make_shared<CoreTax>();
    tax->setName(std::string("VAT"));
    tax->setPercentage(21.0);
    auto update = std::make_shared<CoreTerminalUpdate>();
    update->setSettingsCreate({tax});
    terminal->updateSettings(update);
    run();
    EXPECT_EQ(host->operations(), (Ops{"onMessage", "onMessage"}));
    for (const auto& r : host->received) EXPECT_EQ(r.number, 19);
    auto requests = gateway->requests();
    // Stops the test before requests[0] is indexed if the count is wrong.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "settings/update");
    EXPECT_EQ(requests[0].digestMatched, true);
    // The tax sent above has no uid, so finding "T1" here shows that the terminal holds the
    // gateway's reply and not the posted object.
    auto held = terminal->getSettings();
    ASSERT_TRUE(held && held->taxListArray());
    EXPECT_EQ((*held->taxListArray())[0]->uid(), "T1");
}

}  // namespace
}  // namespace trovix::test
