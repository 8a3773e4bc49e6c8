#include "Platform/Text/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {
// 2024-05-01 14:03:22 UTC and 2024-01-15 12:00:00 UTC.
const Date kMay(1714572202.0);
const Date kJanuary(1705320000.0);
}  // namespace

// Database zones are found by name, with their daylight-saving offsets; unknown names are refused.
TEST(TimeZone, TimeZoneWithName_KnownAndUnknown_OffsetsOrNothing) {
    auto berlin = TimeZone::timeZoneWithName("Europe/Berlin");
    ASSERT_TRUE(berlin);
    EXPECT_EQ(berlin->name(), "Europe/Berlin");
    EXPECT_EQ(berlin->secondsFromGMTForDate(kMay), 7200);
    EXPECT_EQ(berlin->secondsFromGMTForDate(kJanuary), 3600);
    EXPECT_EQ(TimeZone::utc().secondsFromGMTForDate(kMay), 0);
    EXPECT_FALSE(TimeZone::timeZoneWithName("Nowhere/Atlantis"));
    EXPECT_FALSE(TimeZone::timeZoneWithName(""));
}

// Fixed offsets get GMT names and keep their offset; more than 18 hours is refused.
TEST(TimeZone, TimeZoneForSecondsFromGMT_Offsets_NamedAndApplied) {
    struct Case {
        int seconds;
        const char* name;
    };
    const Case cases[] = {
        {7200, "GMT+02:00"}, {-19800, "GMT-05:30"}, {7230, "GMT+02:00:30"}, {0, "GMT"}, {18 * 3600, "GMT+18:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto zone = TimeZone::timeZoneForSecondsFromGMT(c.seconds);
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->name(), c.name);
        EXPECT_EQ(zone->secondsFromGMTForDate(kMay), c.seconds);
        EXPECT_EQ(TimeZone::timeZoneWithName(c.name), zone);
    }
    EXPECT_FALSE(TimeZone::timeZoneForSecondsFromGMT(18 * 3600 + 1));
    EXPECT_FALSE(TimeZone::timeZoneForSecondsFromGMT(-18 * 3600 - 1));
}

// Without a setting the device zone is the system's, taken from TZ; a set zone wins until reset.
TEST(TimeZone, DeviceTimeZone_SetAndReset_FollowsSettingThenSystem) {
    // The system zone is read once per process: its check runs in a fresh one,
    // whatever tests ran before in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("TZ", "Asia/Tokyo", 1);
            std::exit(TimeZone::systemTimeZone().name() == "Asia/Tokyo" &&
                              TimeZone::deviceTimeZone() == TimeZone::systemTimeZone()
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");

    const auto system = TimeZone::systemTimeZone();
    EXPECT_EQ(TimeZone::deviceTimeZone(), system);
    TimeZone::setDeviceTimeZone(TimeZone::timeZoneWithName("America/New_York"));
    EXPECT_EQ(TimeZone::deviceTimeZone().name(), "America/New_York");
    TimeZone::setDeviceTimeZone(std::nullopt);
    EXPECT_EQ(TimeZone::deviceTimeZone(), system);
}
