#include "Platform/Text/DateFormatter.h"
#include "support/ScopedLocaleAndZone.h"

#include <gtest/gtest.h>

#include <limits>

using namespace platform;

namespace {
TimeZone zone(const char* name) { return *TimeZone::timeZoneWithName(name); }
DateFormatter formatter(const char* pattern, const char* locale, const char* zoneName) {
    DateFormatter f;
    f.setDateFormat(pattern);
    f.setLocale(Locale(locale));
    f.setTimeZone(zone(zoneName));
    return f;
}
// 2024-05-01 14:03:22.517 UTC.
const Date kMay(1714572202.517);
}  // namespace

// Patterns write the fields in the formatter's locale and zone, milliseconds exact.
TEST(DateFormatter, StringFromDate_PatternsLocalesZones_Text) {
    struct Case {
        const char* pattern;
        const char* locale;
        const char* zone;
        const char* expected;
    };
    const Case cases[] = {
        {"yyyy/MM/dd HH:mm:ss:SSS", "en_US_POSIX", "UTC", "2024/05/01 14:03:22:517"},
        {"yyyy/MM/dd HH:mm:ss:SSS", "en_US_POSIX", "Europe/Berlin", "2024/05/01 16:03:22:517"},
        {"yyMMddHHmmss", "en_US_POSIX", "America/New_York", "240501100322"},
        {"EEE MMM dd, yyyy h:mm a", "en_US_POSIX", "UTC", "Wed May 01, 2024 2:03 PM"},
        {"EEEE d. MMMM yyyy", "de_DE", "UTC", "Mittwoch 1. Mai 2024"},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "en_US_POSIX", "America/New_York", "2024-05-01T10:03:22-04:00"},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "en_US_POSIX", "UTC", "2024-05-01T14:03:22Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatter(c.pattern, c.locale, c.zone).stringFromDate(kMay), c.expected);
    }
}

// Reading needs the whole text to fit with fields in range; zone fields apply, else the formatter's zone.
TEST(DateFormatter, DateFromString_Texts_InstantOrNothing) {
    struct Case {
        const char* pattern;
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2024-05-01 14:03:22", 1714572202.0},
        {"yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", "2024-05-01T14:03:22.123Z", 1714572202.123},
        {"yyyy-MM-dd'T'HH:mm:ssZ", "2024-05-01T16:03:22+0200", 1714572202.0},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "2024-05-01T16:03:22+02:00", 1714572202.0},
        {"yyyy-MM-dd", "2024-05-01", 1714521600.0},
        {"yyyy-MM-dd", "2024-05-01T14:03:22Z", std::nullopt},   // only the start fits
        {"yyyy-MM-dd", "2024-02-30", std::nullopt},             // no such day
        {"yyyy-MM-dd", "2024-13-01", std::nullopt},
        {"yyyy-MM-dd'T'HH:mm.ss.SSS'Z'", "2024-05-01T14:03:22.123Z", std::nullopt},
        {"yyyy-MM-dd", "", std::nullopt},
        {"", "2024-05-01", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        const auto got = formatter(c.pattern, "en_US_POSIX", "UTC").dateFromString(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->timeIntervalSince1970(), *c.expected);
        }
    }
    EXPECT_EQ(formatter("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "Europe/Berlin").dateFromString("2024-05-01 16:03:22"),
              Date(1714572202.0));
}

// A new formatter takes the user's locale and the device zone as they are when it is made.
TEST(DateFormatter, Construction_Defaults_UserLocaleAndDeviceZone) {
    const testsupport::ScopedLocaleAndZone restore;
    Locale::setCurrentLocale(Locale("de_DE"));
    TimeZone::setDeviceTimeZone(zone("Asia/Tokyo"));
    DateFormatter f;
    EXPECT_EQ(f.locale().localeIdentifier(), "de_DE");
    EXPECT_EQ(f.timeZone().name(), "Asia/Tokyo");
    EXPECT_EQ(f.stringFromDate(kMay), "");  // no pattern yet
    f.setDateFormat("d. MMMM HH:mm");
    EXPECT_EQ(f.stringFromDate(kMay), "1. Mai 23:03");
}

// Changing the locale, zone or calendar system after use takes effect on the next text.
TEST(DateFormatter, Setters_AfterUse_NextTextFollows) {
    auto f = formatter("MMMM yyyy HH", "th_TH", "UTC");
    EXPECT_EQ(f.stringFromDate(kMay), "พฤษภาคม 2567 14");  // Thai locale, Buddhist years
    f.setCalendar(Calendar::calendarWithIdentifier("gregorian", Locale("th_TH"), TimeZone::utc()));
    EXPECT_EQ(f.stringFromDate(kMay), "พฤษภาคม 2024 14");
    f.setLocale(Locale("en_US_POSIX"));
    EXPECT_EQ(f.stringFromDate(kMay), "May 2024 14");
    f.setTimeZone(zone("Asia/Tokyo"));
    EXPECT_EQ(f.stringFromDate(kMay), "May 2024 23");
    f.setDateFormat("yyyy");
    EXPECT_EQ(f.stringFromDate(kMay), "2024");
}

// Styles give the locale's patterns; both styles None give empty text; a pattern replaces them.
TEST(DateFormatter, Styles_Locales_LocalePatterns) {
    auto f = formatter("yyyy", "en_US", "UTC");
    f.setDateStyle(DateFormatter::Style::Short);
    EXPECT_EQ(f.stringFromDate(kMay), "5/1/24");
    f.setLocale(Locale("de_DE"));
    EXPECT_EQ(f.stringFromDate(kMay), "01.05.24");
    f.setDateStyle(DateFormatter::Style::None);
    EXPECT_EQ(f.stringFromDate(kMay), "");
    f.setTimeStyle(DateFormatter::Style::Short);
    EXPECT_EQ(f.stringFromDate(kMay), "14:03");
    f.setDateFormat("yyyy");
    EXPECT_EQ(f.stringFromDate(kMay), "2024");
}

// A date that is no number gives empty text.
TEST(DateFormatter, StringFromDate_NotANumber_EmptyText) {
    EXPECT_EQ(formatter("yyyy", "en_US_POSIX", "UTC").stringFromDate(Date(std::numeric_limits<double>::quiet_NaN())),
              "");
}

// The lenient switch: carried-over days, other punctuation and short fields read; strict refuses them.
TEST(DateFormatter, DateFromString_Lenient_AcceptsLooseTexts) {
    struct Case {
        const char* text;
        std::optional<double> strict, lenient;
    };
    const Case cases[] = {
        {"2019-06-01 14:05:09", 1559397909.0, 1559397909.0},
        {"2019-02-30 14:05:09", std::nullopt, 1551535509.0},  // 2 March
        {"2019/06/01 14:05:09", std::nullopt, 1559397909.0},
        {"2019-6-1 14:5:9", std::nullopt, 1559397909.0},
        {"2019-06-01T14:05:09", std::nullopt, std::nullopt},
        {"2019-06-01 14:05:09.1230", std::nullopt, std::nullopt},  // the whole text must be read
        {"2019-06-01 25:05:09", std::nullopt, std::nullopt},
        {"junk", std::nullopt, std::nullopt},
    };
    auto f = formatter("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC");
    EXPECT_FALSE(f.isLenient());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        f.setLenient(false);
        const auto strict = f.dateFromString(c.text);
        f.setLenient(true);
        const auto lenient = f.dateFromString(c.text);
        EXPECT_EQ(strict, c.strict ? std::optional<Date>(Date(*c.strict)) : std::nullopt);
        EXPECT_EQ(lenient, c.lenient ? std::optional<Date>(Date(*c.lenient)) : std::nullopt);
    }
    // Set before the first use, the switch holds as well.
    auto early = formatter("yyyy-MM-dd", "en_US_POSIX", "UTC");
    early.setLenient(true);
    EXPECT_EQ(early.dateFromString("2019-02-30"), Date(1551484800.0));
}
