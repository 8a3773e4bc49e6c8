#include "Trovix/Core/Categories/NSDateHelper.h"

#include "Platform/Resources/Bundle.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <thread>

using namespace trovix;
using platform::Date;
using platform::Dictionary;
using platform::Locale;
using platform::TimeZone;
using platform::Value;

namespace {

// Wednesday 2024-05-01 14:03:22 in New York (18:03:22 UTC).
constexpr double kNowNewYork = 1714586602.0;
// 2024-05-01 14:03:22 UTC.
constexpr double kMayUtc = 1714572202.0;

// Every test runs with the device in New York and a British user, set before
// the shared calendar and formatter are made for it; both are made again for
// the next test, in the locale and zone it finds.
class NSDateHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        TimeZone::setDeviceTimeZone(TimeZone::timeZoneWithName("America/New_York"));
        Locale::setCurrentLocale(Locale("en_GB"));
        NSDateHelper::resetStaticsForTesting();
    }
    void TearDown() override {
        Date::setClock(nullptr);
        NSDateHelper::setLocalizedStringLookup(nullptr);
        Locale::setCurrentLocale(std::nullopt);
        TimeZone::setDeviceTimeZone(std::nullopt);
        NSDateHelper::resetStaticsForTesting();
    }
    static void fixNow(double seconds) {
        Date::setClock([seconds] { return Date(seconds); });
    }
};

}  // namespace

// The reader's clock text: two-digit fields in the device zone, Western digits and Gregorian years for any user.
TEST_F(NSDateHelperTest, TerminalDateString_UserLocales_TwelveGregorianDigits) {
    for (const char* user : {"en_GB", "th_TH", "ar_EG"}) {
        SCOPED_TRACE(user);
        Locale::setCurrentLocale(Locale(user));
        EXPECT_EQ(NSDateHelper::terminalDateString(Date(kNowNewYork)), "240501140322");
    }
}

// The reader's clock text follows the device's zone when it changes between two texts.
TEST_F(NSDateHelperTest, TerminalDateString_DeviceZoneChanged_FollowsNewZone) {
    EXPECT_EQ(NSDateHelper::terminalDateString(Date(kNowNewYork)), "240501140322");
    TimeZone::setDeviceTimeZone(TimeZone::timeZoneWithName("Asia/Tokyo"));
    EXPECT_EQ(NSDateHelper::terminalDateString(Date(kNowNewYork)), "240502030322");
    TimeZone::setDeviceTimeZone(TimeZone::timeZoneWithName("America/New_York"));
    EXPECT_EQ(NSDateHelper::terminalDateString(Date(kNowNewYork)), "240501140322");
}

// The log time stamp through the shared formatter: calendar year, 24-hour clock, milliseconds, device zone.
TEST_F(NSDateHelperTest, StringFromDateWithFormat_LogPattern_DeviceZoneMilliseconds) {
    EXPECT_EQ(NSDateHelper::stringFromDate(Date(kNowNewYork + 0.517), "yyyy/MM/dd HH:mm:ss:SSS"),
              "2024/05/01 14:03:22:517");
    EXPECT_EQ(NSDateHelper::stringFromDate(Date(1735705800.0), "yyyy/MM/dd HH:mm:ss:SSS"),
              "2024/12/31 23:30:00:000");
}

// The gateway's three usual ISO forms (and a fraction with an offset) read as one instant.
TEST_F(NSDateHelperTest, DateFromStringWithYMDFormat_IsoForms_OneInstant) {
    for (const char* text : {"2024-05-01T14:03:22Z", "2024-05-01T16:03:22+02:00", "2024-05-01T14:03:22.123Z",
                             "2024-05-01T16:03:22.123+02:00", "2024-05-01T09:33:22-04:30"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NSDateHelper::dateFromStringWithYMDFormat(Value(text)), Date(kMayUtc));
    }
}

// Texts of other lengths are read from their first 24 characters as UTC, which only a bare date-time fits.
TEST_F(NSDateHelperTest, DateFromStringWithYMDFormat_OtherShapes_UtcOrNothing) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"2024-05-01T14:03:22", kMayUtc},           // no zone: UTC, not the device zone
        {"2024-05-01T14:03:22.123", std::nullopt},  // fraction without zone
        {"2024-05-01", std::nullopt},
        {"2024-05-01T16:03:22+0200", std::nullopt},  // 24 characters not ending in Z
        {"2024-05-01T16:03:22+02-00", std::nullopt},  // 25 without the colon at 22
        {"2024-05-01T14:03:22ZZZZZ", kMayUtc},      // 24 ending in Z: only the first 19 are read
        {"2024-02-30T14:03:22Z", std::nullopt},
        {"2024-05-01T16:03:22+xx:00", std::nullopt},
        {"", std::nullopt},
        {"not a date at all, but long enough", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = NSDateHelper::dateFromStringWithYMDFormat(Value(c.text));
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, Date(*c.expected));
        }
    }
}

// Numbers are seconds since 1970; null and other kinds give nothing.
TEST_F(NSDateHelperTest, DateFromStringWithYMDFormat_NonText_NumbersOnly) {
    EXPECT_EQ(NSDateHelper::dateFromStringWithYMDFormat(Value(0)), Date(0.0));
    EXPECT_EQ(NSDateHelper::dateFromStringWithYMDFormat(Value(1714572202u)), Date(kMayUtc));
    EXPECT_EQ(NSDateHelper::dateFromStringWithYMDFormat(Value(-1.5)), Date(-1.5));
    EXPECT_FALSE(NSDateHelper::dateFromStringWithYMDFormat(Value()));
    EXPECT_FALSE(NSDateHelper::dateFromStringWithYMDFormat(Value(true)));
    EXPECT_FALSE(NSDateHelper::dateFromStringWithYMDFormat(Value(Dictionary{})));
    EXPECT_FALSE(NSDateHelper::dateFromStringWithYMDFormat(Value(std::numeric_limits<double>::quiet_NaN())));
}

// The ISO parser tries its patterns in order; the usual fraction form with a colon is read too.
TEST_F(NSDateHelperTest, MtDateFromISOString_Patterns_FirstThatReads) {
    struct Case {
        Value input;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {Value("2024-05-01"), 1714521600.0},  // midnight UTC
        {Value("2024-05-01T14:03:22Z"), kMayUtc},
        {Value("2024-05-01T14:03:22.123Z"), kMayUtc + 0.123},
        {Value("2024-05-01T14:03.22.123Z"), kMayUtc + 0.123},  // the full-stop form is still read
        {Value("2024-05-01 16:03:22 +0200"), kMayUtc},
        {Value("2024-05-01 14:03:22"), kMayUtc},  // UTC, not the device zone
        {Value("01/05/2024"), std::nullopt},
        {Value("2024-05-01T14:03:22+02:00"), std::nullopt},
        {Value(), std::nullopt},
        {Value(1714572202), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.ifText() ? *c.input.ifText() : std::string("(not text)"));
        const auto got = NSDateHelper::mt_dateFromISOString(c.input);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_NEAR(got->timeIntervalSince1970(), *c.expected, 1e-6);
        }
    }
}

// Display helpers write the calendar year, also where the week-based year differs (late December, early January).
TEST_F(NSDateHelperTest, DisplayFormats_YearTurn_CalendarYear) {
    struct Case {
        std::string (*helper)(const Date&);
        const char* name;
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {NSDateHelper::stringWithShortDateFormat, "short", 1735570800.0, "12-30-2024  10:00"},
        {NSDateHelper::stringWithShortDateFormat, "short", 1735705800.0, "12-31-2024  11:30"},  // 12-hour, no mark
        {NSDateHelper::stringWithShortDateFormat, "short", 1609510500.0, "01-01-2021  09:15"},
        {NSDateHelper::stringWithDateFormat, "date", 1735570800.0, "30-12-2024"},
        {NSDateHelper::stringWithDateFormat, "date", 1609693200.0, "03-01-2021"},
        {NSDateHelper::stringWithWordDateFormat, "word", 1735705800.0, "Tue Dec 31, 2024"},
        {NSDateHelper::stringWithWordDateFormat, "word", 1609510500.0, "Fri Jan 01, 2021"},
        {NSDateHelper::stringWithWordDateTimeFormat, "word time", 1735705800.0, "Tue Dec 31, 2024 11:30"},
        {NSDateHelper::stringWithWordDateTimeFormat, "word time", 1609693200.0, "Sun Jan 03, 2021 12:00"},
        {NSDateHelper::stringWithCreditCardFormat, "card", 1735570800.0, "24/12"},
        {NSDateHelper::stringWithCreditCardFormat, "card", 1609510500.0, "21/01"},
        {NSDateHelper::stringWithLongDateFormat, "long", 1735705800.0, "12/31/2024 11:30:00 pm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.expected);
        EXPECT_EQ(c.helper(Date(c.seconds)), c.expected);
    }
    // The same dates really are in another week-based year for this user.
    EXPECT_EQ(NSDateHelper::stringWithFormat(Date(1735570800.0), "YYYY"), "2025");
    EXPECT_EQ(NSDateHelper::stringWithFormat(Date(1609510500.0), "YYYY"), "2020");
}

// After one text in the ISO 8601 pattern the shared formatter keeps the en_US_POSIX locale.
TEST_F(NSDateHelperTest, StringWithFormat_AfterIso8601_PosixLocaleStays) {
    const Date date(kNowNewYork);
    EXPECT_EQ(NSDateHelper::stringWithFormat(date, "h a"), "2 pm");  // British
    EXPECT_EQ(NSDateHelper::sharedDateFormatter()->locale().localeIdentifier(), "en_GB");
    EXPECT_EQ(NSDateHelper::stringWithFormat(date, NSDateHelper::ISO8601FormatString()), "2024-05-01T14:03:22-04:00");
    EXPECT_EQ(NSDateHelper::stringWithFormat(date, "h a"), "2 PM");
    EXPECT_EQ(NSDateHelper::sharedDateFormatter()->locale().localeIdentifier(), "en_US_POSIX");
}

// Reading through the shared formatter uses the device zone unless the text has one.
TEST_F(NSDateHelperTest, DateFromStringHelpers_FixedPatterns_DeviceZoneOrTextZone) {
    EXPECT_EQ(NSDateHelper::dateFromStringinFormatYMD("2024-05-01"), Date(1714536000.0));
    EXPECT_EQ(NSDateHelper::dateFromStringinFormatMDY("05/01/2024"), Date(1714536000.0));
    EXPECT_EQ(NSDateHelper::dateFromStringinISO8601FormatString("2024-05-01T16:03:22+02:00"), Date(kMayUtc));
    EXPECT_EQ(NSDateHelper::dateFromString("2024-05-01 14:03:22"), Date(kNowNewYork));
    EXPECT_EQ(NSDateHelper::string(Date(kNowNewYork)), "2024-05-01 14:03:22");
    EXPECT_EQ(NSDateHelper::stringFromDate(Date(kNowNewYork)), "2024-05-01 14:03:22");
    const std::string withZone = NSDateHelper::stringFromDate(Date(kMayUtc), "yyyy-MM-dd HH:mm:ss zzz");
    EXPECT_EQ(NSDateHelper::dateFromStringinFullDateWithTimeZoneFormatString(withZone), Date(kMayUtc));
    EXPECT_FALSE(NSDateHelper::dateFromStringinFormatYMD("2024-05-01 14:03"));
    EXPECT_FALSE(NSDateHelper::dateFromString("yesterday", NSDateHelper::dateFormatString()));
}

// Day starts are local midnights counted by the calendar, also across a clock change.
TEST_F(NSDateHelperTest, DayHelpers_AfterClockChange_LocalMidnights) {
    fixNow(1710165600.0);  // Monday 2024-03-11 10:00, the day after summer time began
    EXPECT_EQ(NSDateHelper::today(), Date(1710129600.0));
    EXPECT_EQ(NSDateHelper::tomorrow(), Date(1710216000.0));
    EXPECT_EQ(NSDateHelper::yesterday(), Date(1710046800.0));
    EXPECT_EQ(NSDateHelper::dayBeforeYesterday(), Date(1709960400.0));
    EXPECT_EQ(NSDateHelper::day(Date(1710165600.0)), Date(1710129600.0));
    EXPECT_EQ(NSDateHelper::beginningOfDay(Date(1710165600.0)), Date(1710129600.0));
}

// Weeks start on the user's first weekday; the end of week counts weekday numbers from Sunday.
TEST_F(NSDateHelperTest, WeekHelpers_Weekdays_StartAndEnd) {
    EXPECT_EQ(NSDateHelper::beginningOfWeek(Date(kNowNewYork)), Date(1714363200.0));  // Monday for a British user
    struct Case {
        double date;
        double end;
    };
    const Case cases[] = {
        {kNowNewYork, 1714845802.0},   // Wednesday -> Saturday, same time
        {1714914000.0, 1715432400.0},  // Sunday -> the Saturday after
        {1714824000.0, 1714824000.0},  // Saturday stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(NSDateHelper::endOfWeek(Date(c.date)), Date(c.end));
    }
}

// Both ends of the range are inside it.
TEST_F(NSDateHelperTest, IsBetweenDate_Ends_Included) {
    const Date start(100.0), end(200.0);
    EXPECT_TRUE(NSDateHelper::isBetweenDate(start, start, end));
    EXPECT_TRUE(NSDateHelper::isBetweenDate(end, start, end));
    EXPECT_TRUE(NSDateHelper::isBetweenDate(Date(150.0), start, end));
    EXPECT_FALSE(NSDateHelper::isBetweenDate(Date(99.999), start, end));
    EXPECT_FALSE(NSDateHelper::isBetweenDate(Date(200.001), start, end));
}

// Days-ago texts by calendar days or against midnight, with translations from the host app.
TEST_F(NSDateHelperTest, StringDaysAgo_Dates_TodayYesterdayOrCount) {
    fixNow(kNowNewYork);
    struct Case {
        double date;
        bool againstMidnight;
        const char* expected;
    };
    const Case cases[] = {
        {1714568700.0, true, "Today"},          // earlier today
        {1714532400.0, true, "Yesterday"},      // yesterday 23:00: past yesterday's midnight by more than a day
        {1714532400.0, false, "Today"},         // but less than a whole day ago
        {1714140000.0, true, "5 days ago"},
        {1714140000.0, false, "5 days ago"},
        {1714449600.0 - 86400.0, false, "2 days ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(NSDateHelper::stringDaysAgoAgainstMidnight(Date(c.date), c.againstMidnight), c.expected);
    }
    EXPECT_EQ(NSDateHelper::stringDaysAgo(Date(1714532400.0)), "Yesterday");
    EXPECT_EQ(NSDateHelper::daysAgo(Date(1714140000.0)), 5);
    EXPECT_EQ(NSDateHelper::daysAgoAgainstMidnight(Date(1714140000.0)), 5);

    // Unless the host app sets a lookup, its main bundle's default table translates.
    testsupport::TempDirectory app("host-app");
    std::ofstream(app.path("Localizable.strings")) << "\"Yesterday\" = \"Gestern\";\n";
    platform::Bundle::setPreferredLanguages(std::vector<std::string>{});
    platform::Bundle::setMainBundleDirectory(app.path());
    EXPECT_EQ(NSDateHelper::stringDaysAgo(Date(1714532400.0)), "Gestern");
    EXPECT_EQ(NSDateHelper::stringDaysAgo(Date(1714568700.0)), "Today");  // missing: the key itself

    const std::map<std::string, std::string> table{{"Today", "Heute"}};
    NSDateHelper::setLocalizedStringLookup([table](const std::string& key) -> std::optional<std::string> {
        auto it = table.find(key);
        if (it == table.end()) return std::nullopt;
        return it->second;
    });
    EXPECT_EQ(NSDateHelper::stringDaysAgo(Date(1714568700.0)), "Heute");
    EXPECT_EQ(NSDateHelper::stringDaysAgo(Date(1714532400.0)), "Yesterday");  // missing: the key itself
    platform::Bundle::setMainBundleDirectory("");
}

// Components by the shared calendar in the device zone; the time stamp rounds down.
TEST_F(NSDateHelperTest, Components_Date_FieldsAndTimeStamp) {
    const Date date(kNowNewYork + 0.9);
    EXPECT_EQ(NSDateHelper::hour(date), 14);
    EXPECT_EQ(NSDateHelper::minute(date), 3);
    EXPECT_EQ(NSDateHelper::year(date), 2024);
    EXPECT_EQ(NSDateHelper::weekday(date), 4);
    EXPECT_EQ(NSDateHelper::weekNumber(date), 1);
    EXPECT_EQ(NSDateHelper::weekNumber(Date(1714845802.0 + 86400 * 2)), 2);  // Monday 6 May: the next week
    EXPECT_EQ(NSDateHelper::utcTimeStamp(date), 1714586602);
    EXPECT_EQ(NSDateHelper::utcTimeStamp(Date(-1.5)), -2);
}

// Display texts by how long ago the date is, with the prefix and time flags.
TEST_F(NSDateHelperTest, StringForDisplayFromDate_Ages_PatternByAge) {
    fixNow(kNowNewYork);
    struct Case {
        double date;
        bool prefixed;
        bool time;
        const char* expected;
    };
    const Case cases[] = {
        {1714568700.0, false, false, "9:05 am"},
        {1714568700.0, true, false, "at 9:05 am"},
        {1714568700.0, true, true, "at 9:05 am"},
        {1714532400.0, false, false, "Tuesday"},
        {1714312800.0, false, true, "Sunday 10:00 am"},
        {1714312800.0, true, false, "on Sunday"},
        {kNowNewYork - 7 * 86400.0, false, false, "Apr 24"},  // exactly seven days ago is no longer "recent"
        {1710504000.0, false, false, "Mar 15"},
        {1710504000.0, true, true, "on Mar 15 8:00 am"},
        {1700523900.0, false, false, "Nov 20, 2023"},
        {1700523900.0, true, true, "on Nov 20, 2023 6:45 pm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(NSDateHelper::stringForDisplayFromDate(Date(c.date), c.prefixed, c.time), c.expected);
    }
    EXPECT_EQ(NSDateHelper::stringForDisplayFromDate(Date(1714312800.0), true), "on Sunday");
    EXPECT_EQ(NSDateHelper::stringForDisplayFromDate(Date(1714312800.0)), "Sunday");
}

// The locale's styles in the user's locale and the device zone.
TEST_F(NSDateHelperTest, StringWithDateStyle_Styles_UserLocale) {
    using Style = platform::DateFormatter::Style;
    EXPECT_EQ(NSDateHelper::stringWithDateStyle(Date(kNowNewYork), Style::Short, Style::Short), "01/05/2024, 14:03");
    EXPECT_EQ(NSDateHelper::stringWithDateStyle(Date(kNowNewYork), Style::None, Style::None), "");
}

// Two threads using the shared formatter with different patterns never get each other's pattern.
TEST_F(NSDateHelperTest, SharedDateFormatter_TwoThreads_EachGetsItsPattern) {
    const Date date(kNowNewYork + 0.517);
    std::atomic<int> wrong{0};
    auto run = [&](const char* pattern, const char* expected) {
        for (int i = 0; i < 2000; ++i) {
            if (NSDateHelper::stringFromDate(date, pattern) != expected) ++wrong;
        }
    };
    std::thread logging(run, "yyyy/MM/dd HH:mm:ss:SSS", "2024/05/01 14:03:22:517");
    std::thread main(run, "dd-MM", "01-05");
    logging.join();
    main.join();
    EXPECT_EQ(wrong.load(), 0);
}
