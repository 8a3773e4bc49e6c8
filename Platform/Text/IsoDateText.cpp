/*
 * Turns fixed-shape numeric date texts into instants with integer arithmetic, using ICU only for
 * zone offsets and locale facts. read() checks shape and ranges and fills Fields; utcDate() or
 * localDate() then turns those fields into a Date by way of wallMilliseconds(). The conversions do
 * not check ranges again, so they rely on fields that read() accepted. readsGregorianDigits() is a
 * separate question about a locale and does not affect the other calls. Zones and locale answers
 * are cached per thread, so no locking is needed.
 */
#include "Platform/Text/IsoDateText.h"

#include "Platform/Text/IcuSupport.h"

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/numsys.h>
#include <unicode/tztrans.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>

namespace platform {

using namespace icusupport;

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// The bounds check comes first, so callers may pass a position near the end. On failure value may
// hold part of a number and must not be used.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, as it indexes the table; read() tests it before calling this.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(int year, int month, int day) {
    // Years are counted from March, so a leap day falls at the end of its year. For 2019-06-01:
    // era 5, yoe 19, doy 92, doe 7031, which gives 5 * 146097 + 7031 - 719468 = 18048 days.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// The fields as milliseconds since 1970 on a clock with no offset.
std::int64_t wallMilliseconds(const IsoDateText::Fields& f) {
    const std::int64_t seconds = daysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
    return seconds * 1000 + f.millisecond;
}

// ICU counts milliseconds in a double; dividing the same whole number gives
// the same seconds as a formatter's reading.
Date dateOfMilliseconds(std::int64_t milliseconds) { return Date(static_cast<double>(milliseconds) / 1000.0); }

// One ICU zone per thread and zone name, with the last stretch of time in
// which it kept one offset (shrunk by a day at both ends).
struct ZoneEntry {
    std::unique_ptr<icu::TimeZone> zone;
    bool spanKnown = false;
    double spanFrom = 0, spanTo = 0;  // UTC milliseconds
    std::int64_t offset = 0;          // milliseconds east of UTC within the span
};

// The pointer stays valid until a later call on the same thread clears the map, so it must not be
// kept beyond the current conversion.
ZoneEntry* zoneEntry(const TimeZone& zone) {
    thread_local std::map<std::string, ZoneEntry> zones;
    auto it = zones.find(zone.name());
    if (it == zones.end()) {
        if (zones.size() >= 16) zones.clear();  // a few zones in practice; keep the cache small
        ZoneEntry entry;
        entry.zone.reset(createZone(zone));
        it = zones.emplace(zone.name(), std::move(entry)).first;
    }
    return it->second.zone ? &it->second : nullptr;
}

}  // namespace

std::optional<IsoDateText::Fields> IsoDateText::read(std::string_view text) {
    Fields f;
    // The length test guards the two index reads after it.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    if (!digitsAt(text, 0, 4, f.year) || !digitsAt(text, 5, 2, f.month) || !digitsAt(text, 8, 2, f.day)) {
        return std::nullopt;
    }
    // Before the Gregorian reform ICU's calendar counts Julian days.
    if (f.year < 1583 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month)) {
        return std::nullopt;
    }
    std::size_t at = 10;
    if (at == text.size()) return f;

    if (text[at] != 'T' && text[at] != ' ') return std::nullopt;
    f.separator = text[at];
    // With at = 10 this asks for 19 characters, enough for "HH:mm:ss" after the separator.
    if (text.size() < at + 9 || text[at + 3] != ':' || text[at + 6] != ':') return std::nullopt;
    if (!digitsAt(text, at + 1, 2, f.hour) || !digitsAt(text, at + 4, 2, f.minute) ||
        !digitsAt(text, at + 7, 2, f.second)) {
        return std::nullopt;
    }
    if (f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
    f.hasTime = true;
    at += 9;

    if (at < text.size() && text[at] == '.') {
        std::size_t digits = 0;
        int millisecond = 0;
        // Digits after the third are counted but not used: ".123456" gives 123. A shorter fraction
        // is padded below, so ".5" goes from 5 to 50 to 500.
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
            if (digits < 3) millisecond = millisecond * 10 + (text[at] - '0');
        }
        if (digits == 0 || digits > 9) return std::nullopt;
        for (std::size_t d = digits; d < 3; ++d) millisecond *= 10;
        f.hasFraction = true;
        f.millisecond = millisecond;
    }
    if (at == text.size()) return f;

    if (text[at] == 'Z' && at + 1 == text.size()) {
        f.offsetMinutes = 0;
        return f;
    }
    int hours = 0, minutes = 0;
    // The exact-length test runs before text[at + 3] is read and also rules out trailing
    // characters. A date without a time has returned earlier, so it cannot carry an offset.
    if ((text[at] != '+' && text[at] != '-') || at + 6 != text.size() || text[at + 3] != ':' ||
        !digitsAt(text, at + 1, 2, hours) || !digitsAt(text, at + 4, 2, minutes) || hours > 23 || minutes > 59) {
        return std::nullopt;
    }
    // "+05:30" gives 330 and "-05:30" gives -330.
    f.offsetMinutes = (text[at] == '-' ? -1 : 1) * (hours * 60 + minutes);
    return f;
}

Date IsoDateText::utcDate(const Fields& fields) {
    // Offsets count east of UTC, so they are subtracted: 14:05 at +02:00 is 12:05 UTC.
    return dateOfMilliseconds(wallMilliseconds(fields) - std::int64_t{fields.offsetMinutes.value_or(0)} * 60'000);
}

// Reads the fields as wall time in the zone and ignores any offsetMinutes they carry.
std::optional<Date> IsoDateText::localDate(const Fields& fields, const TimeZone& zone) {
    ZoneEntry* entry = zoneEntry(zone);
    if (!entry) return std::nullopt;
    const std::int64_t wall = wallMilliseconds(fields);
    // Tries the remembered offset first. If the instant it yields lies inside the span, the offset
    // holds there and ICU need not be asked.
    if (entry->spanKnown) {
        const double utc = static_cast<double>(wall - entry->offset);
        if (utc >= entry->spanFrom && utc < entry->spanTo) return dateOfMilliseconds(wall - entry->offset);
    }
    // Looking up offsets from local time and finding transitions both need ICU's BasicTimeZone
    // interface.
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(entry->zone.get());
    if (!basic) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    basic->getOffsetFromLocal(static_cast<UDate>(wall), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_LATTER, raw, dst, status);
    if (U_FAILURE(status)) return std::nullopt;
    const std::int64_t offset = std::int64_t{raw} + dst;
    const double utc = static_cast<double>(wall - offset);

    // The stretch around the instant in which the zone keeps this offset.
    constexpr double kForever = std::numeric_limits<double>::infinity();
    // A side without a transition stays infinite, and the day's margin leaves it so; a zone that
    // never changes gets an unbounded span.
    double from = -kForever, to = kForever;
    icu::TimeZoneTransition transition;
    // A transition exactly at utc counts as the start of the stretch (inclusive here, exclusive
    // for the next one), matching the half-open test below.
    if (basic->getPreviousTransition(utc, true, transition)) from = transition.getTime();
    if (basic->getNextTransition(utc, false, transition)) to = transition.getTime();
    from += static_cast<double>(kMillisecondsPerDay);
    to -= static_cast<double>(kMillisecondsPerDay);
    // Returning before the entry is updated keeps the earlier span usable for other dates.
    if (utc < from || utc >= to) return std::nullopt;  // near a change of offset
    entry->spanKnown = true;
    entry->spanFrom = from;
    entry->spanTo = to;
    entry->offset = offset;
    return dateOfMilliseconds(wall - offset);
}

bool IsoDateText::readsGregorianDigits(const Locale& locale, const std::string& calendarIdentifier) {
    thread_local std::map<std::string, bool> answers;
    // The line break keeps the two parts of the key apart.
    const std::string key = locale.localeIdentifier() + '\n' + calendarIdentifier;
    if (auto it = answers.find(key); it != answers.end()) return it->second;

    icu::Locale full = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    if (!calendarIdentifier.empty()) full.setKeywordValue("calendar", calendarIdentifier.c_str(), status);
    // Each later check runs only if the one before it passed, and an ICU failure counts as no.
    // "th_TH" fails at the calendar, which is Buddhist by default, while
    // "th_TH@calendar=gregorian" passes that step.
    bool answer = U_SUCCESS(status);
    if (answer) {
        std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(full, status));
        answer = U_SUCCESS(status) && calendar && std::string_view(calendar->getType()) == "gregorian";
    }
    if (answer) {
        std::unique_ptr<icu::NumberingSystem> numbers(icu::NumberingSystem::createInstance(full, status));
        answer = U_SUCCESS(status) && numbers && std::string_view(numbers->getName()) == "latn";
    }
    if (answers.size() >= 16) answers.clear();
    answers.emplace(key, answer);
    return answer;
}

}  // namespace platform
