#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Resources/Bundle.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace trovix;

namespace {

void useConfiguration(const std::string& bundle) {
    platform::Bundle::setMainBundleDirectory(std::string(TROVIX_TEST_DATA_DIR) + "/Nebrik/payconfig/" + bundle);
}

struct GDRLTerminalConfiguration : ::testing::Test {
    ~GDRLTerminalConfiguration() override { platform::Bundle::setMainBundleDirectory(""); }
    GDRLTerminal terminal;
};

}  // namespace

// A file with only "gatewayUrl": mode 0 gives it, modes 1 and 2 nothing.
TEST_F(GDRLTerminalConfiguration, RetrieveUrl_LiveOnly_OnlyModeZeroGivesUrl) {
    useConfiguration("LiveOnly");
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), "https://live.gateway.test/api");
    terminal.setMode(1);
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), std::nullopt);
    terminal.setMode(2);
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), std::nullopt);
}

// "gatewayUrl" then "gatewayLiveUrl": the later entry fills the live slot.
TEST_F(GDRLTerminalConfiguration, RetrieveUrl_BothLiveNames_LaterWins) {
    useConfiguration("LiveTwice");
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), "https://second.gateway.test");
}

// Each mode picks its slot; a custom name in mode 0 gives its entry, and a
// custom name equal to a fixed name fills the fixed slot only.
TEST_F(GDRLTerminalConfiguration, RetrieveUrl_ModesAndCustomNames_PickTheirSlot) {
    useConfiguration("AllEntries");
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(std::string("eastRegion")), "https://east.gateway.test");
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), "https://live.gateway.test");
    terminal.setMode(1);
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(std::string("eastRegion")), "https://test.gateway.test");
    terminal.setMode(2);
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), "https://dev.gateway.test");

    GDRLTerminal fresh;
    EXPECT_EQ(fresh.retrieveUrlFromResourceFile(std::string("gatewayLiveUrl")), std::nullopt);
    EXPECT_EQ(fresh.nebrikLiveUrl(), "https://live.gateway.test");
    EXPECT_EQ(fresh.customUrl(), std::nullopt);
}

// A "string" without a name is ignored; the token on its own line is trimmed.
TEST_F(GDRLTerminalConfiguration, RetrieveIsvToken_TokenBetweenLineBreaks_Trimmed) {
    useConfiguration("AllEntries");
    EXPECT_EQ(terminal.retrieveIsvTokenFromResourceFile(), "isv-token-1234");
    for (const auto& url : {terminal.nebrikLiveUrl(), terminal.nebrikTestUrl(), terminal.nebrikDevUrl()}) {
        EXPECT_NE(url, "https://nameless.gateway.test");
    }
}

// Slots keep what an earlier read gave when a later file lacks the entry.
TEST_F(GDRLTerminalConfiguration, RetrieveUrl_LaterFileWithoutEntry_KeepsEarlierValue) {
    useConfiguration("AllEntries");
    ASSERT_TRUE(terminal.retrieveUrlFromResourceFile());
    useConfiguration("TestOnly");
    terminal.setMode(2);
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), "https://dev.gateway.test");
    terminal.setMode(1);
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), "https://debug.gateway.test");
    EXPECT_EQ(terminal.retrieveIsvTokenFromResourceFile(), "isv-token-1234");
}

// A missing, malformed or DTD-carrying file gives nothing for URL and token.
TEST_F(GDRLTerminalConfiguration, Retrieve_UnreadableFile_GivesNothing) {
    for (const char* bundle : {"Missing", "Malformed", "WithDoctype"}) {
        SCOPED_TRACE(bundle);
        useConfiguration(bundle);
        GDRLTerminal t;
        EXPECT_EQ(t.retrieveUrlFromResourceFile(), std::nullopt);
        EXPECT_EQ(t.retrieveIsvTokenFromResourceFile(), std::nullopt);
    }
}

// The token reaches no log line and is not in the property table.
TEST_F(GDRLTerminalConfiguration, RetrieveIsvToken_Read_NeverLoggedOrListed) {
    auto capture = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(capture);
    useConfiguration("AllEntries");
    ASSERT_TRUE(terminal.retrieveIsvTokenFromResourceFile());
    for (const auto& line : capture->lines()) EXPECT_EQ(line.find("isv-token"), std::string::npos);
    EXPECT_EQ(terminal.classDescription().lookUpProperty("retrievedIsvToken"), nullptr);
    EXPECT_EQ(terminal.classDescription().lookUpProperty("tempElement"), nullptr);
    platform::Log::removeDestination(capture);
}

// setDebug: true selects the test URL from then on and turns debug mode on; false goes back to live, debug off.
TEST_F(GDRLTerminalConfiguration, SetDebug_OnThenOff_TestUrlAndDebugModeFollow) {
    useConfiguration("AllEntries");
    terminal.setDebug(true);
    EXPECT_EQ(terminal.getMode(), 1);
    EXPECT_TRUE(CoreLogger::singleton().debugLog());
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), "https://test.gateway.test");
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), "https://test.gateway.test");
    terminal.setDebug(false);
    EXPECT_EQ(terminal.getMode(), 0);
    EXPECT_FALSE(CoreLogger::singleton().debugLog());
    EXPECT_EQ(terminal.retrieveUrlFromResourceFile(), "https://live.gateway.test");
}
