/*
 * Checks the platform client's process-wide settings through their setters and getters, and the
 * numbered card brands. The settings live in one shared object, so the first test relies on the
 * reset run before each test and compares whole snapshots, one read at program start and one read
 * now. The second test drives a table of setter calls against that same shared object, row after
 * row, and reads back both the getters' texts and the stored API key. The brand test needs no
 * shared state.
 */
#include "Mobrel/PublicInterface/MobrelCCType.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Utility/MobrelGlobals.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

namespace mobrel {
namespace {

// A fresh process: test mode on, no keys, the default host behind "test-";
// each test of this binary starts from the same settings.
TEST(MobrelConfig, Settings_AtStart_TestModeNoKeysDefaultTestHost) {
    const std::string& defaultHost = MobrelGlobals::defaultAPIHostName();
    ASSERT_FALSE(defaultHost.empty());
    EXPECT_EQ(defaultHost.find('/'), std::string::npos);
    // The fields not set here stay empty or absent, and the comparison covers them too. The stored
    // host name is thus expected absent although the getter gives a name.
    testing::PlatformClientSettings fresh;
    fresh.testMode = true;
    fresh.hostName = "test-" + defaultHost;
    fresh.url = "https://test-" + defaultHost;
    // As the library gave them to this process, before any test ran.
    EXPECT_EQ(testing::platformClientSettingsAtStart(), fresh);
    // As this test found them, whatever ran before it.
    EXPECT_EQ(testing::PlatformClientSettings::current(), fresh);
}

// Call sequences on the ten functions and what the getters then give.
TEST(MobrelConfig, Settings_CallSequences_GettersFollow) {
    struct Case {
        const char* scenario;
        std::function<void()> calls;
        bool testMode;
        std::string apiKey, sessionKey, host, url;
        std::optional<std::string> storedApiKey;
    };
    // Row order matters. The host name carries over from row to row, so the last four rows, which
    // set none, read the "h" of the row before them.
    const Case cases[] = {
        {"test mode off, host H", [] { MobrelSetTestMode(false); MobrelSetAPIHostname("api.h.example"); },
         false, "", "", "api.h.example", "https://api.h.example", std::nullopt},
        {"test mode on, host H", [] { MobrelSetAPIHostname("api.h.example"); },
         true, "", "", "test-api.h.example", "https://test-api.h.example", std::nullopt},
        {"prefix added once, in front, whatever H is", [] { MobrelSetAPIHostname("test-x/"); },
         true, "", "", "test-test-x/", "https://test-test-x/", std::nullopt},
        {"empty host in test mode", [] { MobrelSetAPIHostname(""); }, true, "", "", "test-", "https://test-",
         std::nullopt},
        {"empty host, test mode off: the default does not come back",
         [] { MobrelSetAPIHostname(""); MobrelSetTestMode(false); }, false, "", "", "", "https://", std::nullopt},
        {"empty API key is present but reads as empty", [] { MobrelSetApiKey(""); MobrelSetAPIHostname("h"); },
         true, "", "", "test-h", "https://test-h", std::string()},
        {"set keys one by one", [] { MobrelSetApiKey("a1"); MobrelSetSessionKey("s1"); }, true, "a1", "s1",
         "test-h", "https://test-h", std::string("a1")},
        {"set keys together", [] { MobrelSetKeys("a2", "s2"); }, true, "a2", "s2", "test-h", "https://test-h",
         std::string("a2")},
        {"set keys with no API key clears it", [] { MobrelSetApiKey("a3"); MobrelSetKeys(std::nullopt, "s3"); },
         true, "", "s3", "test-h", "https://test-h", std::nullopt},
        {"set keys with neither clears both", [] { MobrelSetKeys("a4", "s4"); MobrelSetKeys(std::nullopt, std::nullopt); },
         true, "", "", "test-h", "https://test-h", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Keys and test mode go back before each row; the host name does not.
        MobrelSetKeys(std::nullopt, std::nullopt);
        MobrelSetTestMode(true);
        c.calls();
        EXPECT_EQ(MobrelGetTestMode(), c.testMode);
        EXPECT_EQ(MobrelGetApiKey(), c.apiKey);
        EXPECT_EQ(MobrelGetSessionKey(), c.sessionKey);
        // The prefix follows the test mode at reading time: a host set in test mode reads without
        // "test-" once the mode is off.
        EXPECT_EQ(MobrelGetAPIHostname(), c.host);
        EXPECT_EQ(MobrelGetAPIURL(), c.url);
        // The getter gives "" for both an absent and an empty key; only the stored field tells
        // them apart.
        EXPECT_EQ(MobrelGlobals::sharedInstance().ApiKey(), c.storedApiKey);
    }
}

// Card brands: numbers 1 to 5 only; Discover is 5; usable as a hash key.
TEST(MobrelCCType, FromRawValue_OutsideOneToFive_NoCase) {
    EXPECT_FALSE(MobrelCCType::fromRawValue(0).has_value());
    EXPECT_FALSE(MobrelCCType::fromRawValue(6).has_value());
    EXPECT_FALSE(MobrelCCType::fromRawValue(-1).has_value());
    EXPECT_EQ(MobrelCCType(MobrelCCType::Discover).rawValue(), 5);
    EXPECT_EQ(*MobrelCCType::fromRawValue(1), MobrelCCType::AmericanExpress);
    EXPECT_EQ(*MobrelCCType::fromRawValue(3), MobrelCCType(MobrelCCType::MasterCard));
    // Visa goes in twice, so equal brands must hash and compare equal for three insertions to
    // leave two.
    std::unordered_set<MobrelCCType> brands{MobrelCCType::Visa, MobrelCCType::Visa, MobrelCCType::DinersClub};
    EXPECT_EQ(brands.size(), 2u);
}

}  // namespace
}  // namespace mobrel
