// The gateway edition against the loopback gateway over HTTPS: the HTTPS
// connector, a client trusting the gateway's test certificate, and a
// terminal authenticated there (settings with USD) before each test.
#pragma once

#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Simulators/SimulatedGateway.h"
#include "Trovix/Gandrel/GandrelFixture.h"

#include <memory>

namespace gandreltest {

class GandrelLoopbackTest : public GandrelTest {
protected:
    void TearDown() override {
        GandrelTest::TearDown();
        loopback.reset();
        platform::HttpClient::setCurrent(nullptr);
    }
    // Starts (or restarts) the loopback gateway with these options and
    // authenticates a new terminal against it.
    void startLoopback(simulators::SimulatedGateway::Options options = {}) {
        options.secret = "s3cr3t-key";
        loopback = std::make_unique<simulators::SimulatedGateway>(options);
        platform::CurlHttpClient::Settings settings;
        settings.trustedCertificates = loopback->trustedCertificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        trovix::RestConnector::install(std::make_shared<trovix::RestConnectorHttpsFull>());
        loopback->onRequest("settings/get",
                            simulators::SimulatedGateway::Reply::json(R"({"currencies":{"currency":["USD"]}})"));
        terminal = makeTerminal(loopback->baseURL());
        bool authenticated = false;
        terminal->authenticate([&](bool, std::shared_ptr<TVXMeaningfulError>) { authenticated = true; });
        scheduler->runUntil([&] { return authenticated; }, std::chrono::seconds(10));
        scheduler->runFor(std::chrono::seconds(1));
    }

    std::unique_ptr<simulators::SimulatedGateway> loopback;
    std::shared_ptr<TVXGandrelTerminal> terminal;
};

}  // namespace gandreltest
