#include "Nebrik/common/src/CoreUtil.h"
#include "Platform/Network/Fake/FakeReachability.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/TimeZone.h"

#include <gtest/gtest.h>

using namespace trovix;

// The keyed-sale mask by position: 16, 15 and 19 digits, and an empty number.
TEST(CoreUtilConversions, MaskCardNumber_Lengths_MaskByPosition) {
    const char* mask = "####********####";
    const std::pair<const char*, const char*> cases[] = {
        {"4111222233334444", "4111********4444"},
        {"371449635398431", "3714********431"},
        {"6011000990139424123", "6011********9424"},
        {"", "********"},
        {"41", "41********"},
    };
    for (const auto& [number, masked] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(CoreUtil::maskCardNumber(number, mask), masked);
    }
    EXPECT_EQ(CoreUtil::maskCardNumber("123456", "#-#*#"), "12*4");
}

// SHA-256 of "abc" (FIPS 180-2, appendix B.1) in lower case.
TEST(CoreUtilConversions, GenerateSha256_Abc_FipsVector) {
    EXPECT_EQ(CoreUtil::generateSha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Dates: fraction and zone cut off, short texts unchanged, a non-date of 19 characters none.
TEST(CoreUtilConversions, ParseDate_Texts_FirstNineteenCharacters) {
    EXPECT_EQ(CoreUtil::parseDate(std::string("2019-03-01T10:20:30.123+0000")), "2019-03-01T10:20:30");
    EXPECT_EQ(CoreUtil::parseDate(std::string("2019-03-01")), "2019-03-01");
    EXPECT_EQ(CoreUtil::parseDate(std::string("not a date at all!!")), std::nullopt);
}

// Now, in the device's zone, with a fixed clock.
TEST(CoreUtilConversions, GetFormattedDateTime_FixedClockAndZone_LocalTime) {
    platform::Date::setClock([] { return platform::Date::dateWithTimeIntervalSince1970(1551435630); });
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("Europe/Berlin"));
    EXPECT_EQ(CoreUtil::getFormattedDateTime(), "2019-03-01T11:20:30");
    platform::TimeZone::setDeviceTimeZone(std::nullopt);
    platform::Date::setClock(nullptr);
}

// Now in the device's zone, also after the zone changed between two calls.
TEST(CoreUtilConversions, GetFormattedDateTime_DeviceZoneChanged_FollowsNewZone) {
    platform::Date::setClock([] { return platform::Date::dateWithTimeIntervalSince1970(1551435630); });
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("Europe/Berlin"));
    EXPECT_EQ(CoreUtil::getFormattedDateTime(), "2019-03-01T11:20:30");
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("Asia/Tokyo"));
    EXPECT_EQ(CoreUtil::getFormattedDateTime(), "2019-03-01T19:20:30");
    platform::TimeZone::setDeviceTimeZone(std::nullopt);
    platform::Date::setClock(nullptr);
}

// Hex to text and bytes: odd digits ignored for text, padded in front for bytes.
TEST(CoreUtilConversions, HexConversions_OddAndEven_AsDescribed) {
    EXPECT_EQ(CoreUtil::hexStringToAscii("312E30313"), "1.01");
    EXPECT_EQ(CoreUtil::hexStringToBytes("ABC"), (platform::Bytes{0x0A, 0xBC}));
    EXPECT_EQ(CoreUtil::hexStringToBytes(""), platform::Bytes{});
}

// Reachability of the host setting through the fake: reachable only without a connection to set up.
TEST(CoreUtilConversions, IsInternetAvailable_FakeFlags_ReachableAndNoConnectionRequired) {
    auto fake = std::make_shared<platform::FakeReachability>();
    platform::Reachability::setCurrent(fake);
    CoreUtil::setReachabilityHostName("probe.example");
    fake->setFlags("probe.example", {true, false});
    EXPECT_TRUE(CoreUtil::isInternetAvailable());
    fake->setFlags("probe.example", {true, true});
    EXPECT_FALSE(CoreUtil::isInternetAvailable());
    CoreUtil::setReachabilityHostName("");
    EXPECT_FALSE(CoreUtil::isInternetAvailable());
    EXPECT_EQ(fake->askedHostNames().back(), CoreUtil::kDefaultReachabilityHostName);
    platform::Reachability::setCurrent(nullptr);
}
