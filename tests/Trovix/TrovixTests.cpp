#include "Trovix/Trovix.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"

#include "Platform/Resources/Bundle.h"
#include "Platform/Logging/Log.h"
#include "Platform/Logging/SystemLogDestination.h"
#include "Platform/Text/TimeZone.h"
#include "Trovix/Core/Manager/TVXLogFormatter.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace trovix;

namespace {
struct TestTerminal : TrovixTerminal {};

// Each test runs in its own process, so the product object starts fresh.
class TrovixEntry : public ::testing::Test {
protected:
    void SetUp() override {
        platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("UTC"));
    }
};
}  // namespace

// The first initialisation's terminal stays for the process: A then B keeps A.
TEST_F(TrovixEntry, InitializeWithTerminal_SecondTerminal_KeepsFirst) {
    auto a = std::make_shared<TestTerminal>();
    auto b = std::make_shared<TestTerminal>();
    auto first = Trovix::initializeWithTerminal(a);
    auto second = Trovix::initializeWithTerminal(b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Trovix::currentTerminal(), a);
    EXPECT_EQ(Trovix::instance(), first);
    EXPECT_NE(first->manager(), nullptr);
}

// A first call without a terminal leaves the SDK with none for good.
TEST_F(TrovixEntry, CurrentTerminal_BeforeInitialisation_StaysNil) {
    EXPECT_EQ(Trovix::currentTerminal(), nullptr);
    auto product = Trovix::initializeWithTerminal(std::make_shared<TestTerminal>());
    EXPECT_EQ(product, Trovix::instance());
    EXPECT_EQ(Trovix::currentTerminal(), nullptr);
}

// The log line reads exactly as the SDK writes it, one tag per flag.
TEST_F(TrovixEntry, FormatLogMessage_FixedTime_WritesTheSdkLine) {
    platform::LogMessage m;
    m.flag = platform::LogFlag::Error;
    m.timestamp = platform::Date(1714572202.517);  // 2024-05-01 14:03:22.517 UTC
    m.file = "/src/Trovix/Core/Endpoint/TrovixEndpoint.cpp";
    m.function = "-[TrovixEndpoint submitTransaction:resultHandler:]";
    m.line = 40;
    m.message = "-----> Not Implemented.";
    TVXLogFormatter formatter;
    EXPECT_EQ(formatter.formatLogMessage(m),
              "2024/05/01 14:03:22:517 TrovixEndpoint -[TrovixEndpoint submitTransaction:resultHandler:] 40: "
              "🚫😿 #ERROR ---> -----> Not Implemented.");

    const std::pair<platform::LogFlag, const char*> tags[] = {
        {platform::LogFlag::Warning, "🚧 #WARNING --->"},
        {platform::LogFlag::Info, "💁 #INFO --->"},
        {platform::LogFlag::Debug, "😏 #VERBOSE --->"},
        {platform::LogFlag::Verbose, "😏 #VERBOSE --->"},
    };
    for (const auto& [flag, tag] : tags) {
        SCOPED_TRACE(tag);
        m.flag = flag;
        EXPECT_NE(formatter.formatLogMessage(m).find(std::string(": ") + tag + " -----> Not Implemented."),
                  std::string::npos);
    }
}

// Only error-flag lines reach the system log once the SDK is initialised.
TEST_F(TrovixEntry, StartLogging_WarningAndError_OnlyErrorReachesSystemLog) {
    std::vector<std::string> lines;
    platform::SystemLogDestination::sharedInstance()->setWriter(
        [&](platform::LogFlag, const std::string& line) { lines.push_back(line); });
    platform::Date::setClock([] { return platform::Date(1714572202.517); });
    Trovix::initializeWithTerminal(std::make_shared<TestTerminal>());

    platform::logWarning("not written");
    platform::logError("written", platform::LogSource::method("TrovixEndpoint", "submitTransaction:resultHandler:"));

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("2024/05/01 14:03:22:517 TrovixTests -[TrovixEndpoint submitTransaction:resultHandler:] ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find(": 🚫😿 #ERROR ---> written"), std::string::npos);
    platform::Date::setClock(nullptr);
    platform::SystemLogDestination::sharedInstance()->setWriter(nullptr);
}

// The version comes from the SDK's own bundle, not the host app's.
TEST_F(TrovixEntry, CurrentVersion_HostAppDiffers_ReportsSdkVersion) {
    platform::Bundle::setMainBundleDirectory(std::string(TROVIX_TEST_DATA_DIR) + "/Platform/HostAppBundle");
    platform::Bundle::setSdkBundleDirectory(TROVIX_TEST_BUNDLE_DIR);
    ASSERT_EQ(platform::Bundle::mainBundle()->infoDictionary().text("CFBundleShortVersionString").optional(),
              std::optional<std::string>("9.9.9"));
    EXPECT_EQ(Trovix::currentVersion(), std::optional<std::string>("0.1.0"));
    platform::Bundle::setMainBundleDirectory("");
}
