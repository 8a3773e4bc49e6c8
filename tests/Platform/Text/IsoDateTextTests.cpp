// The direct reader of the servers' plain date forms, against ICU formatters
// of the same patterns: the same date for every text it takes, nothing for
// the texts it leaves to them.
#include "Platform/Text/IsoDateText.h"

#include "Platform/Text/DateFormatter.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

constexpr const char* kInternetWithFraction = "yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX";
constexpr const char* kInternetNoFraction = "yyyy-MM-dd'T'HH:mm:ssXXXXX";
constexpr const char* kGatewayDateTime = "yyyy-MM-dd'T'HH:mm:ss";
constexpr const char* kLocalWithFraction = "yyyy-MM-dd HH:mm:ss.SSSS";
constexpr const char* kLocalNoFraction = "yyyy-MM-dd HH:mm:ss";
constexpr const char* kDay = "yyyy-MM-dd";

// The ICU reading the direct one stands in for: a formatter of the pattern in
// the POSIX locale's Gregorian calendar and the named zone.
std::optional<Date> icuRead(const std::string& text, const char* pattern, const char* zone, bool lenient) {
    DateFormatter formatter;
    formatter.setLocale(Locale::posixLocale());
    formatter.setCalendar(Calendar::calendarWithIdentifier("gregorian", Locale::posixLocale(), TimeZone::utc()));
    formatter.setTimeZone(*TimeZone::timeZoneWithName(zone));
    formatter.setDateFormat(pattern);
    formatter.setLenient(lenient);
    return formatter.dateFromString(text);
}

// Every form the gateway and the platform send, read directly, is the date ICU reads.
TEST(IsoDateText, Read_ServerForms_SameDateAsIcu) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* zone;  // the formatter's; the direct reading uses it for texts without a designator
        bool lenient;
    };
    const Case cases[] = {
        // The gateway: list dates cut to 19 characters, and its reply times.
        {"2019-03-01T10:20:30", kGatewayDateTime, "UTC", false},
        {"2026-12-17T10:00:00", kGatewayDateTime, "UTC", false},
        {"2024-03-31T02:30:00", kGatewayDateTime, "UTC", false},
        {"2024-02-29T23:59:59", kGatewayDateTime, "UTC", false},
        // The platform's internet dates, with and without a fraction.
        {"2019-06-01T14:05:09.123Z", kInternetWithFraction, "UTC", false},
        {"2019-04-02T08:30:00.250Z", kInternetWithFraction, "UTC", false},
        {"2019-06-01T16:05:09.5+02:00", kInternetWithFraction, "UTC", false},
        {"2019-06-01T08:35:09.12-05:30", kInternetWithFraction, "UTC", false},
        {"2019-06-01T14:05:09.1239Z", kInternetWithFraction, "UTC", false},      // finer digits dropped
        {"2019-06-01T14:05:09.999999999Z", kInternetWithFraction, "UTC", false},
        {"2019-06-01T14:05:09.000Z", kInternetWithFraction, "UTC", false},
        {"1999-12-31T23:59:59.999+23:59", kInternetWithFraction, "UTC", false},
        {"2019-04-03T09:45:10Z", kInternetNoFraction, "UTC", false},
        {"2019-06-01T14:05:10-00:00", kInternetNoFraction, "UTC", false},
        {"2038-01-19T03:14:08Z", kInternetNoFraction, "UTC", false},
        {"1583-01-01T00:00:00Z", kInternetNoFraction, "UTC", false},
        {"9999-12-31T23:59:59Z", kInternetNoFraction, "UTC", false},
        {"1969-12-31T23:59:59Z", kInternetNoFraction, "UTC", false},
        // The platform's local dates, in zones with and without daylight saving.
        {"2019-06-01 14:06:10.5000", kLocalWithFraction, "Europe/Berlin", true},
        {"2019-01-15 08:00:00.1", kLocalWithFraction, "Europe/Berlin", true},
        {"2019-06-01 14:06:10.12345", kLocalWithFraction, "America/New_York", true},
        {"2019-06-01 14:06:10", kLocalNoFraction, "Europe/Berlin", true},
        {"2019-05-01 13:45:00", kLocalNoFraction, "Europe/Berlin", false},
        {"2020-02-29 00:00:00", kLocalNoFraction, "Asia/Kolkata", false},
        {"1900-07-01 12:00:00", kLocalNoFraction, "Europe/Berlin", false},
        {"2019-06-01 14:06:10", kLocalNoFraction, "GMT+02:00", false},
        {"2019-06-01", kDay, "Europe/Berlin", false},
        {"2019-06-02", kDay, "Australia/Lord_Howe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto icu = icuRead(c.text, c.pattern, c.zone, c.lenient);
        ASSERT_TRUE(icu) << "the case must be a text ICU reads";
        const auto fields = IsoDateText::read(c.text);
        ASSERT_TRUE(fields);
        const auto direct = fields->offsetMinutes || std::string_view(c.zone) == "UTC"
                                ? std::optional<Date>(IsoDateText::utcDate(*fields))
                                : IsoDateText::localDate(*fields, *TimeZone::timeZoneWithName(c.zone));
        ASSERT_TRUE(direct);
        EXPECT_EQ(direct->timeIntervalSince1970(), icu->timeIntervalSince1970());
    }
}

// The fields of each shape, so callers can tell which formatter a text is for.
TEST(IsoDateText, Read_Shapes_FieldsOfEach) {
    const auto zoned = IsoDateText::read("2019-06-01T16:05:09.5-02:30");
    ASSERT_TRUE(zoned);
    EXPECT_EQ(zoned->separator, 'T');
    EXPECT_TRUE(zoned->hasTime && zoned->hasFraction);
    EXPECT_EQ(zoned->millisecond, 500);
    EXPECT_EQ(zoned->offsetMinutes, -150);

    const auto local = IsoDateText::read("2019-06-01 16:05:09");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->separator, ' ');
    EXPECT_FALSE(local->hasFraction);
    EXPECT_FALSE(local->offsetMinutes);

    const auto day = IsoDateText::read("2019-06-01");
    ASSERT_TRUE(day);
    EXPECT_FALSE(day->hasTime);
    EXPECT_EQ(day->separator, 0);
}

// Texts whose reading depends on a formatter's rules (range, leniency,
// calendar, digits, blanks) are left to the formatter.
TEST(IsoDateText, Read_OtherTexts_Nothing) {
    const char* const texts[] = {
        "",
        "2019-06-0",
        "2019-02-30T10:00:00Z",
        "2019-02-29",
        "2019-13-01",
        "2019-00-10",
        "2019-06-01T24:00:00Z",
        "2019-06-01T23:60:00Z",
        "2019-06-01T23:59:60Z",
        "1582-10-15T00:00:00Z",
        "0999-06-01",
        "20190-06-01",
        "2019-6-1 4:5:9",
        "2019/06/01 14:05:09",
        "2019-06-01X14:05:09",
        "2019-06-01t14:05:09",
        "2019-06-01T14:05",
        "2019-06-01T14:05:09.",
        "2019-06-01T14:05:09.1234567890Z",
        "2019-06-01T14:05:09,5Z",
        "2019-06-01T14:05:09z",
        "2019-06-01T14:05:09+0200",
        "2019-06-01T14:05:09+02",
        "2019-06-01T14:05:09+24:00",
        "2019-06-01T14:05:09+02:60",
        "2019-06-01T14:05:09+02:00:00",
        "2019-06-01T14:05:09Z ",
        " 2019-06-01",
        "2019-06-01 ",
        "2019-06-01Z",
        "+019-06-01",
        "\357\274\222019-06-01",  // a full-width digit
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IsoDateText::read(text));
    }
}

// Local times within a day of a change of offset (the skipped and the
// repeated hour, the days around them) are left to the formatter; a week
// away they read directly again, as ICU reads them.
TEST(IsoDateText, LocalDate_NearOffsetChange_Nothing) {
    const auto berlin = *TimeZone::timeZoneWithName("Europe/Berlin");
    for (const char* text : {"2024-03-31 02:30:00", "2024-10-27 02:30:00", "2024-03-30 03:30:00", "2024-03-31",
                             "2024-10-28 01:00:00"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IsoDateText::localDate(*IsoDateText::read(text), berlin));
    }
    // Once read far from a change, a cached stretch must not carry over to one.
    ASSERT_TRUE(IsoDateText::localDate(*IsoDateText::read("2024-03-20 02:30:00"), berlin));
    EXPECT_FALSE(IsoDateText::localDate(*IsoDateText::read("2024-03-31 02:30:00"), berlin));
    for (const char* text : {"2024-03-24 02:30:00", "2024-04-07 02:30:00", "2024-11-03 02:30:00"}) {
        SCOPED_TRACE(text);
        const auto direct = IsoDateText::localDate(*IsoDateText::read(text), berlin);
        ASSERT_TRUE(direct);
        EXPECT_EQ(direct, icuRead(text, kLocalNoFraction, "Europe/Berlin", false));
    }
}

// Locales whose formatters count years in another calendar or read other
// digits are left to the formatter.
TEST(IsoDateText, ReadsGregorianDigits_Locales_OnlyGregorianWithAsciiDigits) {
    struct Case {
        const char* locale;
        const char* calendar;
        bool gregorianDigits;
    };
    const Case cases[] = {
        {"en_US_POSIX", "", true},
        {"de_DE", "", true},
        {"en_GB", "", true},
        {"th_TH", "", false},  // Buddhist years
        {"th_TH", "gregorian", true},
        {"ja_JP@calendar=japanese", "", false},
        {"en_US", "buddhist", false},
        {"ar_EG", "", false},  // Arabic-Indic digits
        {"en_US@numbers=arab", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.calendar);
        EXPECT_EQ(IsoDateText::readsGregorianDigits(Locale(c.locale), c.calendar), c.gregorianDigits);
        // Asked again, the cached answer is the same.
        EXPECT_EQ(IsoDateText::readsGregorianDigits(Locale(c.locale), c.calendar), c.gregorianDigits);
    }
}

}  // namespace
}  // namespace platform
