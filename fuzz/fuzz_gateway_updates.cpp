// The gateway's hosted-login, transaction-update and receipt replies, read
// where the kit reads them: the HTTPS connectors run against an HTTP client
// that answers every request with the next status and body of the input
// (the JSON reading, the server-error checks, the error mapping, the keys
// of the login's two exchanges, the update's transaction reply and the
// records made from it), and the login page's redirect to the app is taken
// apart as the endpoint does (query variables, percent decoding, the expiry
// date).
//
// Input: an operation byte (0 the hosted login's address, 1 a receipt
// update, 2 a tip update, 3 the settings update, 4 the redirect), then for
// each request the connector makes a status byte (x 4 + 100) and a
// length-prefixed body (two bytes); the redirect takes the rest as its URL.
#include "fuzz/FuzzInput.h"

#include "Nebrik/common/src/URLParser.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/request/CoreUpdate.h"
#include "Nebrik/core-sdk/src/sdk/response/CoreResponse.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttps.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Network/Fake/FakeHttpClient.h"
#include "Platform/Records/PercentEncoding.h"
#include "Trovix/Core/Categories/NSDateHelper.h"
#include "Trovix/Gandrel/TVXGandrelGatewayResponse.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace trovix;

namespace {

struct World {
    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeHttpClient> client;
    World() {
        platform::Log::removeAllDestinations();  // millions of runs: no log lines
        scheduler = platform::VirtualScheduler::install();
        client = std::make_shared<platform::FakeHttpClient>();
        platform::HttpClient::setCurrent(client);
    }
};

std::shared_ptr<CoreTerminal> terminal() {
    auto t = std::make_shared<CoreTerminal>(std::string("4321"), std::string("s3cret"), 51, std::string("CHP"));
    t->setUrl("https://gateway.invalid/");
    return t;
}

void readResponse(const std::shared_ptr<CoreResponse>& response) {
    if (!response) return;
    platform::Dictionary json;
    CoreResponse::getAsJsonObject(*response, json);
    TVXGandrelGatewayResponse gateway(response);
    (void)gateway;
}

void takeRedirect(const std::string& url) {
    const URLParser parser(url);
    parser.valueForVariable("authenticationToken");
    if (auto validUntil = parser.valueForVariable("validUntil")) {
        if (auto decoded = platform::percentDecode(*validUntil))
            NSDateHelper::mt_dateFromISOString(platform::Value(*decoded));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World* world = new World();
    fuzzsupport::FuzzInput in(data, size);
    const std::uint8_t operation = in.byte() % 5;
    if (operation == 4) {
        takeRedirect(in.text(in.left()));
        return 0;
    }
    world->client->clear();
    world->client->setResponder([&in](const platform::HttpRequest&) {
        const int status = 100 + in.byte() * 4 % 500;
        return platform::HttpOutcome::answered(status, in.longRun());
    });

    RestConnector::Error error;
    switch (operation) {
    case 0: {
        RestConnectorHttpsFull connector;
        if (auto address = connector.login(std::string("hostapp"), terminal(), error)) takeRedirect(*address);
        break;
    }
    case 1:
    case 2: {
        auto update = std::make_shared<CoreUpdate>();
        update->setUniqueRef(std::string("U1"));
        if (operation == 1) {
            update->setEmail(std::string("card.holder@example.com"));
            update->setMobile(std::string("+35312345678"));
        } else {
            auto tip = std::make_shared<CoreTip>();
            tip->setAmount(2.0);
            tip->setTipType(std::string("FIXED_AMOUNT"));
            update->setTipAdjustment(tip);
        }
        RestConnectorHttps connector;
        readResponse(connector.updateTransaction(update, terminal(), nullptr, error));
        break;
    }
    default: {
        RestConnectorHttpsFull connector;
        connector.updateTerminal(std::make_shared<CoreTerminalUpdate>(), terminal(), error);
        break;
    }
    }
    world->client->setResponder({});
    world->client->clear();
    return 0;
}
