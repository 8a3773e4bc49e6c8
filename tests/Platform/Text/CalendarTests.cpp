#include "Platform/Text/Calendar.h"
#include "support/ScopedLocaleAndZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace platform;

namespace {
TimeZone zone(const char* name) { return *TimeZone::timeZoneWithName(name); }
Calendar gregorian(const char* locale, const char* zoneName) {
    return Calendar::calendarWithIdentifier("gregorian", Locale(locale), zone(zoneName));
}
// 2024-05-01 14:03:22 in New York (a Wednesday).
const Date kMayAfternoonNewYork(1714586602.0);
}  // namespace

// Components are read in the calendar's zone: the same instant is a different day elsewhere.
TEST(Calendar, Components_Dates_FieldsInCalendarZone) {
    struct Case {
        const char* zone;
        double seconds;
        Calendar::Components expected;
    };
    const Case cases[] = {
        {"America/New_York", 1714586602.0, {1, 2024, 5, 1, 14, 3, 22, 4, 1}},
        {"Asia/Tokyo", 1714586602.0, {1, 2024, 5, 2, 3, 3, 22, 5, 1}},
        {"America/New_York", 1735707599.0, {1, 2024, 12, 31, 23, 59, 59, 3, 5}},
        {"UTC", 1735707599.0, {1, 2025, 1, 1, 4, 59, 59, 4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        const auto got = gregorian("en_US", c.zone).components(Date(c.seconds));
        EXPECT_EQ(got.era, c.expected.era);
        EXPECT_EQ(got.year, c.expected.year);
        EXPECT_EQ(got.month, c.expected.month);
        EXPECT_EQ(got.day, c.expected.day);
        EXPECT_EQ(got.hour, c.expected.hour);
        EXPECT_EQ(got.minute, c.expected.minute);
        EXPECT_EQ(got.second, c.expected.second);
        EXPECT_EQ(got.weekday, c.expected.weekday);
        EXPECT_EQ(got.weekOfMonth, c.expected.weekOfMonth);
    }
}

// The start of a day is local midnight, or the first instant of the day where midnight is skipped.
TEST(Calendar, StartOfDay_OrdinaryAndSkippedMidnight_FirstInstantOfDay) {
    EXPECT_EQ(gregorian("en_US", "America/New_York").startOfDay(kMayAfternoonNewYork), Date(1714536000.0));
    // São Paulo moved its clocks from 00:00 to 01:00 on 4 November 2018.
    EXPECT_EQ(gregorian("pt_BR", "America/Sao_Paulo").startOfDay(Date(1541340000.0)), Date(1541300400.0));
}

// The week starts on the locale's first weekday: Sunday in the US, Monday in Germany.
TEST(Calendar, StartOfWeek_Locales_FirstWeekdayOfLocale) {
    const auto us = gregorian("en_US", "America/New_York");
    EXPECT_EQ(us.firstWeekday(), 1);
    EXPECT_EQ(us.startOfWeek(kMayAfternoonNewYork), Date(1714276800.0));  // Sunday 28 April
    const auto de = gregorian("de_DE", "Europe/Berlin");
    EXPECT_EQ(de.firstWeekday(), 2);
    EXPECT_EQ(de.startOfWeek(Date(1714565002.0)), Date(1714341600.0));  // Monday 29 April
}

// Adding days keeps the local time across a clock change; day counts are whole days.
TEST(Calendar, DateByAddingDaysAndDaysFromDate_ClockChange_WallTimeAndWholeDays) {
    const auto cal = gregorian("en_US", "America/New_York");
    const Date saturdayNoon(1710003600.0);  // 9 March 2024, the day before summer time
    const Date sundayNoon = cal.dateByAddingDays(1, saturdayNoon);
    EXPECT_EQ(sundayNoon, Date(1710086400.0));  // 23 hours later
    EXPECT_EQ(cal.dateByAddingDays(-1, sundayNoon), saturdayNoon);
    EXPECT_DOUBLE_EQ(cal.dateByAddingDays(2, Date(1714586602.25)).timeIntervalSince1970(), 1714586602.25 + 2 * 86400);

    EXPECT_EQ(cal.daysFromDate(saturdayNoon, sundayNoon), 1);
    EXPECT_EQ(cal.daysFromDate(saturdayNoon, sundayNoon.dateByAddingTimeInterval(-1)), 0);
    EXPECT_EQ(cal.daysFromDate(sundayNoon, saturdayNoon), -1);
    EXPECT_EQ(cal.daysFromDate(saturdayNoon, saturdayNoon.dateByAddingTimeInterval(5 * 86400 + 3600)), 5);
}

// Calendar systems are chosen by name or by the locale; an unknown name is a caller mistake.
TEST(Calendar, CalendarWithIdentifier_Systems_YearsOfThatSystem) {
    const auto tokyo = zone("Asia/Tokyo");
    EXPECT_EQ(Calendar::calendarWithIdentifier("buddhist", Locale("en_US"), tokyo).components(kMayAfternoonNewYork).year,
              2567);
    EXPECT_THROW(Calendar::calendarWithIdentifier("martian", Locale("en_US"), tokyo), std::invalid_argument);

    const testsupport::ScopedLocaleAndZone restore;
    Locale::setCurrentLocale(Locale("th_TH"));
    TimeZone::setDeviceTimeZone(tokyo);
    const auto current = Calendar::currentCalendar();
    EXPECT_EQ(current.calendarIdentifier(), "buddhist");
    EXPECT_EQ(current.timeZone(), tokyo);
    EXPECT_EQ(current.locale().localeIdentifier(), "th_TH");
}

// A date that is no number gives zero components and comes back unchanged.
TEST(Calendar, Operations_NotANumberDate_NoCrashNoChange) {
    const auto cal = gregorian("en_US", "UTC");
    const Date nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(cal.components(nan).year, 0);
    EXPECT_TRUE(std::isnan(cal.startOfDay(nan).timeIntervalSince1970()));
    EXPECT_TRUE(std::isnan(cal.dateByAddingDays(1, nan).timeIntervalSince1970()));
    EXPECT_EQ(cal.daysFromDate(nan, kMayAfternoonNewYork), 0);
}
