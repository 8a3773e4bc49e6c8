// The gateway terminal against the loopback gateway through the HTTPS
// connector: virtual time drives the terminal's queues; only the exchange is
// real loopback I/O.
#include "Nebrik/core-sdk/src/sdk/GatewayTerminalFixture.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttps.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedGateway.h"

namespace trovix::test {
namespace {

using Ops = std::vector<std::string>;
using simulators::SimulatedGateway;

// Runs the terminal against a live loopback gateway with full sale credentials already set, so a
// test only scripts replies and queues sales.
class GatewayTerminalLoopbackTest : public GatewayTerminalTest {
protected:
    // Client and connector go in before init, and the URL, id, secret, type and currency after it.
    // What init delivered is run and cleared first, so the operation lists in the tests hold only
    // the answers to their own sales.
    void SetUp() override {
        GatewayTerminalTest::SetUp();
        SimulatedGateway::Options options;
        options.secret = "k3y";
        gateway = std::make_unique<SimulatedGateway>(options);
        platform::CurlHttpClient::Settings settings;
        settings.trustedCertificates = gateway->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        RestConnector::install(std::make_shared<RestConnectorHttps>());
        terminal->init(host);
        run();
        host->received.clear();
        terminal->setUrl(gateway->baseURL());
        terminal->setTerminalId(std::string("4321"));
        // The same "k3y" as options.secret: both sides compute the request digest from it, and
        // digestMatched in the first test depends on the match.
        terminal->setSecret(std::string("k3y"));
        terminal->setTerminalType(std::string("CHP"));
        terminal->setCurrency(51);
    }
    // Drops the process-wide HTTP client along with the gateway whose certificate it trusts, then
    // lets the base fixture finish.
    void TearDown() override {
        gateway.reset();
        platform::HttpClient::setCurrent(nullptr);
        GatewayTerminalTest::TearDown();
    }
    std::unique_ptr<SimulatedGateway> gateway;
};

// An EMV sale queued on the terminal is signed, sent, and answered as onSaleResponse on the main queue.
TEST_F(GatewayTerminalLoopbackTest, ProcessSale_Emv_OnSaleResponseOnMainQueue) {
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::approvedSale());
    auto sale = std::make_shared<CoreSaleEmv>(12.5, std::string("ORD900"));
    // Tag 9F02 is the EMV amount in minor units, padded to twelve digits: 12.5 becomes 1250, then
    // 000000001250.
    sale->setEmvTags(platform::Dictionary{{"9F02", platform::Value("000000001250")}});
    sale->setCardType(std::string("VISA"));
    terminal->processSale(sale);
    run();
    ASSERT_EQ(host->operations(), (Ops{"onSaleResponse"}));
    EXPECT_TRUE(host->allOnMain);
    // An unchecked cast, valid because onSaleResponse was asserted just above.
    auto response = std::static_pointer_cast<CoreSaleResponse>(host->received[0].object);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->code(), "A");
    EXPECT_EQ(response->uniqueRef(), "GW123456");
    auto requests = gateway->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].digestMatched, true);
}

// The gateway's scripted sale replies: "A" and "D" both arrive as sale responses with their reference and amount.
TEST_F(GatewayTerminalLoopbackTest, ProcessSale_ApprovedOrDeclinedReply_SaleResponseWithReference) {
    // Replies are used up in the order they are scripted: the first pass of the loop gets "A" with
    // "GW-A", the second "D" with "GW-D".
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("A", "GW-A", "10.00"));
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::sale("D", "GW-D", "10.00"));
    for (const char* code : {"A", "D"}) {
        SCOPED_TRACE(code);
        // Without this the second pass would see two operations and fail the single-entry
        // comparison.
        host->received.clear();
        auto sale = std::make_shared<CoreSaleEmv>(10.0, std::string("ORD902"));
        sale->setEmvTags(platform::Dictionary{{"9F02", platform::Value("000000001000")}});
        terminal->processSale(sale);
        run();
        ASSERT_EQ(host->operations(), (Ops{"onSaleResponse"}));
        auto response = std::static_pointer_cast<CoreSaleResponse>(host->received[0].object);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->code(), code);
        EXPECT_EQ(response->uniqueRef(), "GW-" + std::string(code));
        EXPECT_EQ(response->authorizedAmount(), "10.00");
    }
    // One request for each pass, so a declined sale is not sent again.
    EXPECT_EQ(gateway->requests().size(), 2u);
}

// A gateway error reaches the host as onError with the record's number and text.
TEST_F(GatewayTerminalLoopbackTest, ProcessSale_GatewayError_OnErrorWithRecord) {
    // The reply's message is "x", but the host is expected to get number 37 and a longer text. The
    // code PSE01 therefore selects the record, and the gateway's own wording is not passed on.
    gateway->onRequest("payment/sale", SimulatedGateway::Reply::json(R"({"code":"PSE01","message":"x"})"));
    auto sale = std::make_shared<CoreSaleEmv>(3.0, std::string("ORD901"));
    sale->setEmvTags(platform::Dictionary{{"9F02", platform::Value("000000000300")}});
    terminal->processSale(sale);
    run();
    ASSERT_EQ(host->operations(), (Ops{"onError"}));
    EXPECT_EQ(host->received[0].number, 37);
    EXPECT_EQ(host->received[0].text, "Invalid EMV tags. Decryption on the server has failed");
}

}  // namespace
}  // namespace trovix::test
