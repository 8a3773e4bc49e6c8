// Writes dates as text and reads them back, by a pattern ("yyyy-MM-dd
// HH:mm:ss", the Unicode date-field symbols) or by the locale's date and time
// styles, in a locale, a time zone and a calendar system.
//
// A new formatter has the user's locale (`Locale::currentLocale()`), the
// device's zone (`TimeZone::deviceTimeZone()`), the locale's own calendar
// system and an empty pattern. Reading is strict unless the formatter is made
// lenient. Strict, every field must be in range (no 30 February); lenient, days and months out of range
// carry over into the next field (30 February is 2 March), any punctuation
// may stand between fields ("2019/06/01" for "yyyy-MM-dd") and a field may
// have fewer digits ("2019-6-1 4:5:9"). Either way the whole text must be
// read, blanks around fields are skipped and a month may be given by name.
//
// Not thread-safe: a formatter is owned by one user and used by one thread at
// a time (reads included: formatting updates internal state). Movable.
#pragma once

#include "Platform/Text/Calendar.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class DateFormatter {
public:
    enum class Style { None, Short, Medium, Long, Full };

    DateFormatter();
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // The pattern in use; after a style was set, the pattern the locale gives
    // for the two styles (empty when both are None).
    const std::string& dateFormat() const;
    void setDateFormat(const std::string& pattern);

    // Setting a style replaces the pattern by the locale's pattern for the
    // date and time styles (and follows later locale changes) until a pattern
    // is set again.
    Style dateStyle() const;
    void setDateStyle(Style style);
    Style timeStyle() const;
    void setTimeStyle(Style style);

    const Locale& locale() const;
    void setLocale(const Locale& locale);
    const TimeZone& timeZone() const;
    void setTimeZone(const TimeZone& zone);
    // The calendar system fields are read and written in; empty means the
    // locale's own. Only the calendar's system is taken, not its zone or locale.
    const std::string& calendarIdentifier() const;
    void setCalendar(const Calendar& calendar);

    // Strict (false) when made.
    bool isLenient() const;
    void setLenient(bool lenient);

    // Empty text for an empty pattern or a date that is not a finite number.
    std::string stringFromDate(const Date& date);
    // Nothing when the text does not fit the pattern.
    std::optional<Date> dateFromString(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// This thread's formatter for the device's time zone, made by `make(zone)`
// and made again only when that zone has changed since: making an ICU
// formatter costs far more than writing a date with it. Each call site (each
// `make` type) keeps its own.
template <typename Make>
DateFormatter& deviceZoneFormatter(Make make) {
    struct Made {
        std::optional<TimeZone> zone;
        DateFormatter formatter;
    };
    thread_local Made made;
    TimeZone zone = TimeZone::deviceTimeZone();
    if (!made.zone || !(*made.zone == zone)) {
        made.formatter = make(zone);
        made.zone = std::move(zone);
    }
    return made.formatter;
}

}  // namespace platform
