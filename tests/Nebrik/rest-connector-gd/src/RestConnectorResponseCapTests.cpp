/*
 * Sends a keyed sale through the REST connector and the curl client to a simulated gateway whose
 * reply is too big or too slow, then checks the error record and how much the client took in. The
 * simulator supplies the certificate and base URL that the client and terminal need, so it is
 * built first in each round. The current client, the request time-out and the installed connector
 * are process-wide, so the fixture puts them back after the test.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleKeyed.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreSaleResponse.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/RestConnector.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttps.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedGateway.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::Dictionary;
using platform::Value;
using simulators::SimulatedGateway;
using namespace trovix;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

class RestConnectorResponseCapTest : public ::testing::Test {
protected:
    void SetUp() override { RestConnector::install(std::make_shared<RestConnectorHttps>()); }
    // A failed ASSERT leaves the loop before its own clean-up line, so the client is cleared here
    // as well. Without the reset to 30 seconds, the 1 second of the drip case would carry over to
    // later tests in the same process.
    void TearDown() override {
        platform::HttpClient::setCurrent(nullptr);
        RestConnector::setRequestTimeout(std::chrono::seconds(30));
        RestConnector::install(std::make_shared<RestConnectorHttps>());
    }
    static std::shared_ptr<CoreSaleKeyed> keyedSale() {
        auto sale = std::make_shared<CoreSaleKeyed>(5.0, std::string("ORD124"));
        sale->setCardNumber(std::string("1234000011115678"));
        sale->setCardCvv(std::string("987"));
        sale->setExpiryDate(std::string("1228"));
        sale->setCardType(std::string("VISA"));
        return sale;
    }
};

// A sale whose reply is over the client's default caps, or drips past the time-out, ends as the transport failure
// it is (its outcome unknown), never read: the filler would read as an approval.
TEST_F(RestConnectorResponseCapTest, SendSale_HostileReply_TransportRecordNeverParsed) {
    const Dictionary unreachable{{"error", Value(6)},
                                 {"message", Value("Server couldn't be reach")},
                                 {"outcomeUnknown", Value(true)}};
    const Dictionary timedOut{{"error", Value(5)},
                              {"message", Value("Timeout has occurred while waiting for the response")},
                              {"outcomeUnknown", Value(true)}};
    struct Case {
        const char* name;
        SimulatedGateway::Reply reply;
        Dictionary record;
        // Long enough for the capped replies on a slow, loaded machine; short
        // for the drip, which must outlast it.
        std::chrono::seconds timeout{20};
    };
    // The chunked reply gives no total length up front, so its cap can only act on bytes as they
    // arrive; 20 * kMiB is 20,971,520 bytes.
    const Case cases[] = {
        {"20 MiB chunked", SimulatedGateway::Reply::huge(20 * kMiB, true), unreachable},
        {"20 MiB announced", SimulatedGateway::Reply::huge(20 * kMiB), unreachable},
        {"1 MiB of headers", SimulatedGateway::Reply::headerFlood(kMiB), unreachable},
        {"drip past the time-out", SimulatedGateway::Reply::drip(64), timedOut, std::chrono::seconds(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestConnector::setRequestTimeout(c.timeout);
        SimulatedGateway::Options options;
        options.secret = "s3cret";
        SimulatedGateway gateway(options);
        platform::CurlHttpClient::Settings settings;
        // The simulator's certificate has to be trusted, or the TLS handshake would fail before
        // any reply is sent.
        settings.trustedCertificates = gateway.trustedCertificatePem();
        auto client = std::make_shared<platform::CurlHttpClient>(settings);
        platform::HttpClient::setCurrent(client);
        auto terminal = std::make_shared<CoreTerminal>(std::string("4321"), std::string("s3cret"), 51,
                                                       std::string("CHP"), std::string("TOKEN-1"));
        terminal->setUrl(gateway.baseURL());
        gateway.onRequest("payment/sale", c.reply);

        RestConnector::Error error;
        EXPECT_EQ(RestConnector::sendSale(keyedSale(), terminal, error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->userInfo(), c.record);
        // Exactly one request shows that the sale did reach the gateway and was not sent again
        // after the failure; a repeat could charge the card twice.
        EXPECT_EQ(gateway.requests().size(), 1u);
        // Reading the whole reply and then dropping it would give the same error record, so the
        // client's own counters are held against the caps.
        EXPECT_LE(client->statistics().mostBodyBytesHeld, settings.maxBodyBytes);
        EXPECT_LE(client->statistics().mostHeaderBytesTaken, settings.maxHeaderBytes);
        platform::HttpClient::setCurrent(nullptr);
    }
}

}  // namespace
