/*
 * Calendar questions are answered by an ICU calendar. makeImpl builds and checks one as a
 * prototype, which copies of a Calendar share; each date operation clones it, sets the clone to
 * the date and computes on the clone outside the lock. Dates become ICU milliseconds on the way in
 * and are converted back on the way out. One status runs through a chain of ICU calls and is
 * checked at the end, since ICU calls do nothing once it holds a failure.
 */
#include "Platform/Text/Calendar.h"

#include "Platform/Text/IcuSupport.h"

#include <unicode/calendar.h>

#include <mutex>
#include <stdexcept>

namespace platform {

using namespace icusupport;

// Shared as a pointer to const and left unchanged after construction. The identifier is the type
// ICU reports, so it is filled in even when the locale chose the system.
struct Calendar::Impl {
    Impl(std::string type, Locale l, TimeZone z, std::unique_ptr<icu::Calendar> p)
        : identifier(std::move(type)), locale(std::move(l)), zone(std::move(z)), prototype(std::move(p)) {}

    std::string identifier;
    Locale locale;
    TimeZone zone;
    std::unique_ptr<icu::Calendar> prototype;
    // Guards the prototype wherever it is used: cloning in working() and the direct read in
    // firstWeekday().
    mutable std::mutex cloneMutex;

    // Each operation works on a copy, so that the shared one is only read.
    std::unique_ptr<icu::Calendar> working(UDate at) const {
        std::unique_ptr<icu::Calendar> calendar;
        {
            std::lock_guard lock(cloneMutex);
            calendar.reset(prototype->clone());
        }
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(at, status);
        return calendar;
    }
};

Calendar Calendar::currentCalendar() {
    return Calendar(makeImpl(Locale::currentLocale(), TimeZone::deviceTimeZone(), {}));
}

Calendar Calendar::calendarWithIdentifier(const std::string& identifier, const Locale& locale, const TimeZone& zone) {
    // makeImpl takes an empty name as a request for the locale's own system, so it has to be
    // refused here.
    if (identifier.empty()) throw std::invalid_argument("empty calendar system name");
    return Calendar(makeImpl(locale, zone, identifier));
}

std::shared_ptr<const Calendar::Impl> Calendar::makeImpl(const Locale& locale, const TimeZone& zone,
                                                        const std::string& wantedIdentifier) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale withSystem = icuLocale(locale);
    if (!wantedIdentifier.empty()) {
        // ICU takes the calendar system as a locale keyword, so the language and region stay in
        // force and still decide the week rules.
        withSystem.setKeywordValue("calendar", wantedIdentifier.c_str(), status);
        if (U_FAILURE(status)) throw std::invalid_argument("unknown calendar system \"" + wantedIdentifier + "\"");
    }
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(createZone(zone), withSystem, status));
    if (U_FAILURE(status) || !calendar) throw std::runtime_error("ICU could not create a calendar");
    const std::string type = calendar->getType();
    // ICU falls back to the Gregorian calendar for a system it does not know.
    if (!wantedIdentifier.empty() && type != wantedIdentifier) {
        throw std::invalid_argument("unknown calendar system \"" + wantedIdentifier + "\"");
    }
    return std::make_shared<const Impl>(type, locale, zone, std::move(calendar));
}

const std::string& Calendar::calendarIdentifier() const { return impl_->identifier; }
const Locale& Calendar::locale() const { return impl_->locale; }
const TimeZone& Calendar::timeZone() const { return impl_->zone; }

int Calendar::firstWeekday() const {
    UErrorCode status = U_ZERO_ERROR;
    std::lock_guard lock(impl_->cloneMutex);
    return static_cast<int>(impl_->prototype->getFirstDayOfWeek(status));
}

Calendar::Components Calendar::components(const Date& date) const {
    Components c;
    const auto at = toUDate(date);
    if (!at) return c;
    auto cal = impl_->working(*at);
    UErrorCode status = U_ZERO_ERROR;
    // The year counts within its era, so it does not order dates by itself: in the Gregorian
    // calendar 1 BC and AD 1 both have year 1.
    c.era = cal->get(UCAL_ERA, status);
    c.year = cal->get(UCAL_YEAR, status);
    // ICU numbers months from 0, so January comes back as 0 and becomes 1.
    c.month = cal->get(UCAL_MONTH, status) + 1;
    c.day = cal->get(UCAL_DATE, status);
    c.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    c.minute = cal->get(UCAL_MINUTE, status);
    c.second = cal->get(UCAL_SECOND, status);
    c.weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    c.weekOfMonth = cal->get(UCAL_WEEK_OF_MONTH, status);
    // A failure in any field discards them all, so callers never get a half-filled result.
    if (U_FAILURE(status)) return Components{};
    return c;
}

namespace {

// Sets the time of day to the first instant of the calendar's current day.
void toStartOfDay(icu::Calendar& cal, UErrorCode& status) {
    // The extended year runs on across eras, so with the day of the year it names one day without
    // needing the era or month. Both must be read before clear() wipes them.
    const int32_t year = cal.get(UCAL_EXTENDED_YEAR, status);
    const int32_t dayOfYear = cal.get(UCAL_DAY_OF_YEAR, status);
    cal.clear();
    cal.set(UCAL_EXTENDED_YEAR, year);
    cal.set(UCAL_DAY_OF_YEAR, dayOfYear);
    // ICU resolves a skipped midnight to the first valid instant after it.
    cal.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    cal.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
}

}  // namespace

Date Calendar::startOfDay(const Date& date) const {
    const auto at = toUDate(date);
    if (!at) return date;
    auto cal = impl_->working(*at);
    UErrorCode status = U_ZERO_ERROR;
    toStartOfDay(*cal, status);
    const UDate result = cal->getTime(status);
    return U_SUCCESS(status) ? fromUDate(result) : date;
}

Date Calendar::startOfWeek(const Date& date) const {
    const auto at = toUDate(date);
    if (!at) return date;
    auto cal = impl_->working(*at);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    const int32_t first = cal->getFirstDayOfWeek(status);
    // Adding 7 keeps the remainder from going negative. With weeks starting on Monday (2), a
    // Wednesday (4) goes back (4-2+7)%7 = 2 days and a Sunday (1) goes back (1-2+7)%7 = 6.
    cal->add(UCAL_DATE, -((weekday - first + 7) % 7), status);
    // Done after the move, so that midnight is worked out for the first day of the week, whose UTC
    // offset may differ from that of the given date.
    toStartOfDay(*cal, status);
    const UDate result = cal->getTime(status);
    return U_SUCCESS(status) ? fromUDate(result) : date;
}

Date Calendar::dateByAddingDays(long days, const Date& date) const {
    const auto at = toUDate(date);
    if (!at) return date;
    auto cal = impl_->working(*at);
    UErrorCode status = U_ZERO_ERROR;
    // Moves the calendar day rather than adding 24 hours, so 09:00 stays 09:00 across a clock
    // change even though that day lasts 23 or 25 hours.
    cal->add(UCAL_DATE, static_cast<int32_t>(days), status);
    const UDate result = cal->getTime(status);
    if (U_FAILURE(status)) return date;
    // Keep the part of the date below one millisecond, which ICU does not carry.
    const double below = date.timeIntervalSince1970() - *at / 1000.0;
    return Date(result / 1000.0 + below);
}

long Calendar::daysFromDate(const Date& from, const Date& to) const {
    const auto start = toUDate(from);
    const auto end = toUDate(to);
    if (!start || !end) return 0;
    auto cal = impl_->working(*start);
    UErrorCode status = U_ZERO_ERROR;
    // Counts completed days, not midnights passed: Monday 18:00 to Tuesday 09:00 gives 0. To count
    // calendar days, pass the startOfDay of both dates. The call also moves the calendar forward,
    // which only affects this clone.
    const int32_t days = cal->fieldDifference(*end, UCAL_DATE, status);
    // A failure gives 0, which callers cannot tell from two dates less than a day apart.
    return U_SUCCESS(status) ? days : 0;
}

}  // namespace platform
