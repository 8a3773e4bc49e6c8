// A calendar: a calendar system (Gregorian, Buddhist, ...) with the locale
// that decides the first day of the week and the time zone its days are
// counted in. It answers the components of a date, the start of its day and
// week, and moves dates by whole days.
//
// Value type. Copies share one read-only calendar inside; every operation is
// const and may run on any thread at the same time as others.
#pragma once

#include "Platform/Text/Date.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"

#include <memory>
#include <string>

namespace platform {

class Calendar {
public:
    // The fields of a date in this calendar. `weekday` runs from 1 (Sunday) to
    // 7 (Saturday); `weekOfMonth` counts from 1 with the locale's week rules.
    struct Components {
        int era = 0;
        int year = 0;
        int month = 0;  // 1 = January
        int day = 0;
        int hour = 0;   // 0-23
        int minute = 0;
        int second = 0;
        int weekday = 0;
        int weekOfMonth = 0;
    };

    // The user's calendar: the current locale's calendar system, the current
    // locale and the device's time zone, as they are at this call.
    static Calendar currentCalendar();
    // A calendar of the named system ("gregorian", "buddhist", "japanese",
    // ...). Throws std::invalid_argument for a system ICU does not know.
    static Calendar calendarWithIdentifier(const std::string& identifier, const Locale& locale,
                                           const TimeZone& zone);

    const std::string& calendarIdentifier() const;
    const Locale& locale() const;
    const TimeZone& timeZone() const;
    // 1 (Sunday) to 7 (Saturday), by the locale.
    int firstWeekday() const;

    // A date that is not a finite number gives all-zero components, and the
    // operations that answer a date give it back unchanged.
    Components components(const Date& date) const;
    // Local midnight of the date's day (the first instant of the day where a
    // time change skips midnight).
    Date startOfDay(const Date& date) const;
    // Local start of the calendar week holding the date.
    Date startOfWeek(const Date& date) const;
    // The date moved by whole days, keeping its local time of day.
    Date dateByAddingDays(long days, const Date& date) const;
    // Whole days from `from` to `to` (negative when `to` is earlier).
    long daysFromDate(const Date& from, const Date& to) const;

private:
    struct Impl;
    explicit Calendar(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    // An empty identifier takes the locale's own calendar system.
    static std::shared_ptr<const Impl> makeImpl(const Locale& locale, const TimeZone& zone,
                                                const std::string& identifier);
    std::shared_ptr<const Impl> impl_;
};

}  // namespace platform
