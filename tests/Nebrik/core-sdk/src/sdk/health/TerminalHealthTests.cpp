// The terminal health checker on virtual time: the HTTPS connector's health
// check through the fake HTTP client, whose answers come on the scheduler.
#include "Nebrik/core-sdk/src/sdk/GatewayTerminalFixture.h"
#include "Nebrik/core-sdk/src/sdk/health/TerminalHealth.h"
#include "Nebrik/core-sdk/src/sdk/health/TerminalHealthChecker.h"
#include "Nebrik/core-sdk/src/sdk/health/TerminalHealthListener.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreSettings.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Network/Fake/FakeHttpClient.h"

namespace trovix::test {
namespace {

using platform::HttpOutcome;

class RecordingHealthListener : public TerminalHealthListener {
public:
    void onHealthCheckStarted() override { heard.push_back("started"); }
    void onHealthCheckStopped() override { heard.push_back("stopped"); }
    void onError(int error) override { heard.push_back("error " + std::to_string(error)); }
    std::vector<std::string> heard;
};

class TerminalHealthTest : public GatewayTerminalTest {
protected:
    void SetUp() override {
        GatewayTerminalTest::SetUp();
        RestConnector::install(std::make_shared<RestConnectorHttpsFull>());
        http = std::make_shared<platform::FakeHttpClient>();
        platform::HttpClient::setCurrent(http);
        terminal->init(host);
        run();
        terminal->setUrl(std::string("https://gw.example"));
        terminal->setSettings(std::make_shared<CoreSettings>());
        listener = std::make_shared<RecordingHealthListener>();
    }
    void TearDown() override {
        TerminalHealth::reset();
        platform::HttpClient::setCurrent(nullptr);
        GatewayTerminalTest::TearDown();
    }
    void answer(int status) { http->answerWith(HttpOutcome::answered(status, {})); }
    std::shared_ptr<platform::FakeHttpClient> http;
    std::shared_ptr<RecordingHealthListener> listener;
};

// Only a timeout of at least 5 s, an interval above it and of at least 10 s are taken.
TEST_F(TerminalHealthTest, Configure_Values_OnlyValidOnesKept) {
    EXPECT_TRUE(TerminalHealth::configureTerminalHealthChecker(5000, 10000));
    for (auto [timeout, interval] : {std::pair{4999, 10000}, {6000, 6000}, {5000, 9999}}) {
        SCOPED_TRACE(std::to_string(timeout) + "/" + std::to_string(interval));
        EXPECT_FALSE(TerminalHealth::configureTerminalHealthChecker(timeout, interval));
    }
    answer(200);
    TerminalHealth::startTerminalHealthCheck(terminal, listener);
    scheduler->runFor(std::chrono::seconds(10));
    ASSERT_EQ(http->requests().size(), 1u);
    EXPECT_EQ(http->requests()[0].timeout, platform::Duration(std::chrono::seconds(5)));
}

// A start is refused without settings (15, first) and when offline by hand (55); nothing starts.
TEST_F(TerminalHealthTest, Start_Refused_ErrorsInOrder) {
    terminal->setToOffline(true);
    terminal->setSettings(nullptr);
    TerminalHealth::startTerminalHealthCheck(terminal, listener);
    terminal->setSettings(std::make_shared<CoreSettings>());
    TerminalHealth::startTerminalHealthCheck(terminal, listener);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"error 15", "error 55"}));
    EXPECT_FALSE(TerminalHealth::currentChecker());
    scheduler->runFor(std::chrono::seconds(30));
    EXPECT_TRUE(http->requests().empty());
}

// Started: a check every 10 s of virtual time; no answer sets offline (logged), 200 sets online again.
TEST_F(TerminalHealthTest, Started_Outcomes_SwitchOfflineMode) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    CoreLogger::singleton().sdkMode(1);
    http->answerWith(HttpOutcome::failed(platform::HttpError::withCode(platform::HttpError::kCannotConnectToHost)));
    TerminalHealth::startTerminalHealthCheck(terminal, listener);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"started"}));
    EXPECT_TRUE(TerminalHealth::isTerminalBeingChecked(*terminal));
    scheduler->runFor(std::chrono::milliseconds(9900));
    EXPECT_TRUE(http->requests().empty());
    scheduler->runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(http->requests().size(), 1u);
    EXPECT_TRUE(terminal->getOfflineMode());
    answer(200);
    scheduler->runFor(std::chrono::seconds(10));
    EXPECT_EQ(http->requests().size(), 2u);
    EXPECT_FALSE(terminal->getOfflineMode());
    answer(204);
    scheduler->runFor(std::chrono::seconds(10));
    EXPECT_TRUE(terminal->getOfflineMode());
    CoreLogger::singleton().sdkMode(0);
    platform::Log::removeDestination(capture);
    bool logged = false;
    for (const auto& line : capture->lines())
        logged |= line.find("Server https://gw.example/terminal/ is not responding. Terminal  was automatically set "
                            "to offline mode") != std::string::npos;
    EXPECT_TRUE(logged);
}

// 10500 ms of interval fire every 10 s.
TEST_F(TerminalHealthTest, Started_Interval10500_EveryTenSeconds) {
    ASSERT_TRUE(TerminalHealth::configureTerminalHealthChecker(5000, 10500));
    answer(200);
    TerminalHealth::startTerminalHealthCheck(terminal, listener);
    scheduler->runFor(std::chrono::milliseconds(20100));
    EXPECT_EQ(http->requests().size(), 2u);
}

// A changed URL stops the checker at the next completion and leaves offline mode alone.
TEST_F(TerminalHealthTest, Completion_UrlChanged_StopsOfflineUntouched) {
    answer(500);
    TerminalHealth::startTerminalHealthCheck(terminal, listener);
    terminal->setUrl(std::string("https://other.example"));
    scheduler->runFor(std::chrono::seconds(35));
    EXPECT_EQ(http->requests().size(), 1u);
    EXPECT_FALSE(terminal->getOfflineMode());
    EXPECT_FALSE(TerminalHealth::isTerminalBeingChecked(*terminal));
}

// Holds each health check's completion for the test to call when it likes.
class HeldHealthConnector : public RestConnectorHttpsFull {
public:
    bool healthCheck(const std::string&, int, std::function<void(bool)> completion) override {
        held.push_back(std::move(completion));
        return true;
    }
    std::vector<std::function<void(bool)>> held;
};

// A reply that arrives after the checker was stopped, or replaced, changes nothing.
TEST_F(TerminalHealthTest, Completion_AfterStopOrReplace_Dropped) {
    auto held = std::make_shared<HeldHealthConnector>();
    RestConnector::install(held);
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "stopped");
        held->held.clear();
        TerminalHealth::startTerminalHealthCheck(terminal, listener);
        auto first = TerminalHealth::currentChecker();
        scheduler->runFor(std::chrono::seconds(10));
        ASSERT_EQ(held->held.size(), 1u);
        if (replace) TerminalHealth::startTerminalHealthCheck(terminal, listener);
        else TerminalHealth::stopTerminalHealthCheck(*terminal, listener);
        held->held[0](false);
        EXPECT_FALSE(terminal->getOfflineMode());
        EXPECT_FALSE(first->isChecking());
        TerminalHealth::reset();
    }
}

// Stop: 15 without settings, stopped when checking, 55 when not checking; a manual offline switch stops it.
TEST_F(TerminalHealthTest, Stop_States_ListenerHearsOutcome) {
    TerminalHealth::stopTerminalHealthCheck(*terminal, listener);  // no checker: nothing
    answer(200);
    TerminalHealth::startTerminalHealthCheck(terminal, listener);
    TerminalHealth::stopTerminalHealthCheck(*terminal, listener);
    TerminalHealth::stopTerminalHealthCheck(*terminal, listener);
    terminal->setSettings(nullptr);
    TerminalHealth::stopTerminalHealthCheck(*terminal, listener);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"started", "stopped", "error 55", "error 15"}));

    // Without settings a manual change is refused and not applied.
    EXPECT_FALSE(terminal->setOfflineMode(true));
    EXPECT_FALSE(terminal->getOfflineMode());
    terminal->setSettings(std::make_shared<CoreSettings>());
    TerminalHealth::startTerminalHealthCheck(terminal, listener);
    EXPECT_TRUE(terminal->setOfflineMode(true));
    EXPECT_TRUE(terminal->getOfflineMode());
    EXPECT_FALSE(TerminalHealth::isTerminalBeingChecked(*terminal));
    scheduler->runFor(std::chrono::seconds(30));
    EXPECT_TRUE(http->requests().empty());
}

}  // namespace
}  // namespace trovix::test
