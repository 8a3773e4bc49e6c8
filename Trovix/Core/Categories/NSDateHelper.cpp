/*
 * Turns dates into texts and texts into dates, and works out days, weeks and relative wording.
 * Calls that take or imply a pattern end in stringWithFormat or the two-argument dateFromString,
 * which lock one process-wide formatter, set the pattern and run it before letting go. Texts that
 * machines exchange take other formatters with a fixed locale and calendar: one per thread for the
 * gateway, one for the terminal, and a new one for each run of the ISO parser. The words for today
 * and yesterday go through a replaceable lookup that has its own mutex.
 */
#include "Trovix/Core/Categories/NSDateHelper.h"

#include "Platform/Resources/Bundle.h"

#include <cmath>
#include <cstdint>

namespace trovix {

using platform::Calendar;
using platform::Date;
using platform::DateFormatter;
using platform::Locale;
using platform::TimeZone;
using platform::Value;

namespace {

// One function-local instance holds the lock beside the objects, so they come into being together
// on first use, and C++ makes that first use thread-safe. The mutex is recursive because a thread
// that holds a SharedDateFormatter handle may call another helper that locks it again; a plain
// mutex would deadlock there.
struct Shared {
    std::recursive_mutex formatterMutex;
    DateFormatter formatter;  // the user's locale and the device's zone, at first use
    Calendar calendar = Calendar::currentCalendar();
};

Shared& shared() {
    static Shared instance;
    return instance;
}

std::mutex& lookupMutex() {
    static std::mutex m;
    return m;
}
NSDateHelper::LocalizedStringLookup& lookupSlot() {
    static NSDateHelper::LocalizedStringLookup slot;
    return slot;
}

std::string localized(const std::string& key) {
    NSDateHelper::LocalizedStringLookup lookup;
    {
        // Only the copy is made under the lock. The lookup itself runs after the lock is released,
        // so it may take its time or even call setLocalizedStringLookup, which would deadlock on
        // this non-recursive mutex if it were still held.
        std::lock_guard lock(lookupMutex());
        lookup = lookupSlot();
    }
    if (!lookup) return platform::Bundle::mainBundle()->localizedString(key, "Localizable");
    // A lookup that is set replaces the bundle completely: when it has no text, the key comes back
    // and the bundle is not asked.
    if (auto text = lookup(key)) return *text;
    return key;
}

// A formatter of its own for texts machines read and write: Western digits,
// the Gregorian calendar and English names, whatever the user's locale.
DateFormatter fixedFormatter(const std::string& pattern, const TimeZone& zone) {
    DateFormatter f;
    f.setLocale(Locale::posixLocale());
    f.setCalendar(Calendar::calendarWithIdentifier("gregorian", Locale::posixLocale(), zone));
    f.setTimeZone(zone);
    f.setDateFormat(pattern);
    return f;
}

// This thread's fixed formatter of the gateway's date texts (in UTC, the zone
// given in the text), made once: making an ICU formatter costs far more than
// reading a date with it.
DateFormatter& gatewayDateFormatter() {
    // Being thread_local, the formatter needs no lock, but the reference must stay on the thread
    // that asked for it.
    thread_local DateFormatter formatter = fixedFormatter("yyyy-MM-dd'T'HH:mm:ssZ", TimeZone::utc());
    return formatter;
}

// The fixed formatter of this thread for the terminal's date texts, made
// again only when the device's zone has changed since.
DateFormatter& terminalDateFormatter() {
    return platform::deviceZoneFormatter([](const TimeZone& zone) { return fixedFormatter("yyMMddHHmmss", zone); });
}

// Patterns of the ISO parser, in the order they are tried. The second is the
// usual form with a colon before the seconds; the first, with a full stop
// there, is kept for texts written that way.
const char* const kISOPatterns[] = {
    "yyyy-MM-dd'T'HH:mm.ss.SSS'Z'",
    "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'",
    "yyyy-MM-dd HH:mm:ss ZZZ",
    "yyyy-MM-dd HH:mm:ss Z",
    "yyyy-MM-dd HH:mm:ss",
    "yyyy-MM-dd'T'HH:mm:ss'Z'",
    "yyyy-MM-dd",
};

}  // namespace

// ---- Shared objects

NSDateHelper::SharedDateFormatter NSDateHelper::sharedDateFormatter() {
    Shared& s = shared();
    // The handle's constructor takes the lock before the caller can reach the formatter, and the
    // lock is freed when the handle goes out of scope.
    return SharedDateFormatter(s.formatterMutex, s.formatter);
}

const Calendar& NSDateHelper::sharedCalendar() { return shared().calendar; }

void NSDateHelper::initializeStatics() { (void)shared(); }

// New values are assigned into the existing objects, so references given out earlier by
// sharedCalendar() stay valid. Readers of the calendar take no lock, so no other thread may be
// using it during this call.
void NSDateHelper::resetStaticsForTesting() {
    Shared& s = shared();
    std::lock_guard lock(s.formatterMutex);
    s.formatter = DateFormatter();
    s.calendar = Calendar::currentCalendar();
}

// A different mutex from the shared formatter's, so a long run of the ISO parser does not hold up
// log time stamps or display texts.
std::recursive_mutex& NSDateHelper::sharedRecursiveLock() {
    static std::recursive_mutex lock;
    return lock;
}

// ---- Helpers the SDK relies on

std::string NSDateHelper::terminalDateString(const Date& date) {
    return terminalDateFormatter().stringFromDate(date);
}

std::string NSDateHelper::stringFromDate(const Date& date, const std::string& format) {
    return stringWithFormat(date, format);
}

std::string NSDateHelper::stringWithFormat(const Date& date, const std::string& format) {
    auto formatter = sharedDateFormatter();
    if (format == ISO8601FormatString()) formatter->setLocale(Locale::posixLocale());
    // The pattern stays on the shared formatter after the call. That does no harm as long as each
    // user sets its own pattern under the same lock before formatting or reading, as the helpers
    // here do.
    formatter->setDateFormat(format);
    return formatter->stringFromDate(date);
}

std::optional<Date> NSDateHelper::dateFromStringWithYMDFormat(const Value& value) {
    if (value.isNull()) return std::nullopt;
    if (value.ifText() == nullptr) {
        // Booleans are turned away before the numeric conversion, so true can't be taken for one
        // second. Values that are not finite are refused next, since they name no moment.
        if (value.type() == platform::ValueType::Bool) return std::nullopt;
        const auto seconds = value.toDouble();
        if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
        return Date(*seconds);
    }
    // The zone is read from the text's length; fraction digits are dropped.
    const std::string& text = *value.ifText();
    const std::size_t length = text.size();
    std::string assembled;
    // Two lengths end in Z: 20 without a fraction and 24 with three fraction digits.
    // "2024-05-01T10:20:30.123Z" has 24 characters; its first 19 are kept and the result is
    // "2024-05-01T10:20:30+0000", which fits the gateway pattern.
    if ((length == 20 || length == 24) && text.back() == 'Z') {
        assembled = text.substr(0, 19) + "+0000";
    } else if ((length == 25 && text[22] == ':') || (length == 29 && text[26] == ':')) {
        // Rebuilds an offset without its colon, counting from the end so that a fraction in
        // between doesn't matter. In "2024-05-01T10:20:30.123+02:00", 29 characters long, the
        // three from position 23 are "+02" and the last two are "00", giving
        // "2024-05-01T10:20:30+0200". The length is tested before the colon's position is read, so
        // the index is in range.
        assembled = text.substr(0, 19) + text.substr(length - 6, 3) + text.substr(length - 2);
    } else {
        // A 19-character text such as "2024-05-01T10:20:30" just gains "+0000". substr stops at
        // the end of a shorter text, so even an empty one raises nothing here and is left for the
        // formatter to refuse.
        assembled = text.substr(0, 24) + "+0000";
    }
    return gatewayDateFormatter().dateFromString(assembled);
}

std::optional<Date> NSDateHelper::mt_dateFromISOString(const Value& value) {
    const std::string* text = value.ifText();
    if (!text) return std::nullopt;
    std::lock_guard lock(sharedRecursiveLock());
    // The formatter is local to the call and set to UTC. In the patterns with a quoted 'Z' that
    // letter is plain text and carries no zone, so it is this setting that makes such texts UTC.
    DateFormatter formatter = fixedFormatter(kISOPatterns[0], TimeZone::utc());
    for (const char* pattern : kISOPatterns) {
        formatter.setDateFormat(pattern);
        // The first pattern that reads the text wins, so moving an entry in the list can change
        // the result for a text that fits more than one.
        if (auto date = formatter.dateFromString(*text)) return date;
    }
    return std::nullopt;
}

std::optional<Date> NSDateHelper::dateFromString(const std::string& text, const std::string& format) {
    auto formatter = sharedDateFormatter();
    formatter->setDateFormat(format);
    return formatter->dateFromString(text);
}

// ---- Reading and writing with fixed patterns

std::optional<Date> NSDateHelper::dateFromString(const std::string& text) {
    return dateFromString(text, timestampFormatString());
}
std::string NSDateHelper::stringFromDate(const Date& date) { return stringWithFormat(date, timestampFormatString()); }
std::string NSDateHelper::string(const Date& date) { return stringWithFormat(date, timestampFormatString()); }

std::optional<Date> NSDateHelper::dateFromStringinFormatYMD(const std::string& text) {
    return dateFromString(text, dateFormatString());
}
std::optional<Date> NSDateHelper::dateFromStringinFormatMDY(const std::string& text) {
    return dateFromString(text, "MM/dd/yyyy");
}
std::optional<Date> NSDateHelper::dateFromStringinISO8601FormatString(const std::string& text) {
    return dateFromString(text, ISO8601FormatString());
}
std::optional<Date> NSDateHelper::dateFromStringinFullDateWithTimeZoneFormatString(const std::string& text) {
    return dateFromString(text, "yyyy-MM-dd HH:mm:ss zzz");
}

std::string NSDateHelper::stringWithDateStyle(const Date& date, DateFormatter::Style dateStyle,
                                              DateFormatter::Style timeStyle) {
    // A formatter of its own keeps the styles off the shared one, and keeps the result free of any
    // locale change made there.
    DateFormatter formatter;
    formatter.setDateStyle(dateStyle);
    formatter.setTimeStyle(timeStyle);
    return formatter.stringFromDate(date);
}

// These write calendar dates, so their year is the calendar year ("yyyy",
// "yy"), not the week-based year ("YYYY"), which differs in the last days of
// December and the first days of January.
std::string NSDateHelper::stringWithCreditCardFormat(const Date& date) { return stringWithFormat(date, "yy/MM"); }
std::string NSDateHelper::stringWithLongDateFormat(const Date& date) {
    return stringWithFormat(date, "M/d/yyyy h:mm:ss a");
}
// The 12-hour hour without an am/pm mark is how these have always read.
std::string NSDateHelper::stringWithShortDateFormat(const Date& date) {
    return stringWithFormat(date, "MM-dd-yyyy  hh:mm");
}
std::string NSDateHelper::stringWithWordDateFormat(const Date& date) {
    return stringWithFormat(date, "EEE MMM dd, yyyy");
}
std::string NSDateHelper::stringWithWordDateTimeFormat(const Date& date) {
    return stringWithFormat(date, "EEE MMM dd, yyyy hh:mm");
}
std::string NSDateHelper::stringWithDateFormat(const Date& date) { return stringWithFormat(date, "dd-MM-yyyy"); }

// ---- Calendar helpers

Date NSDateHelper::today() { return Calendar::currentCalendar().startOfDay(Date::now()); }

Date NSDateHelper::tomorrow() {
    const Calendar calendar = Calendar::currentCalendar();
    // Moves by a calendar day and then goes back to midnight, with the same calendar for both
    // steps. Adding 86,400 seconds instead could miss the day when the clocks change and a day has
    // 23 or 25 hours.
    return calendar.startOfDay(calendar.dateByAddingDays(1, Date::now()));
}

Date NSDateHelper::yesterday() {
    const Calendar calendar = Calendar::currentCalendar();
    return calendar.startOfDay(calendar.dateByAddingDays(-1, Date::now()));
}

Date NSDateHelper::dayBeforeYesterday() {
    const Calendar calendar = Calendar::currentCalendar();
    return calendar.startOfDay(calendar.dateByAddingDays(-2, Date::now()));
}

Date NSDateHelper::day(const Date& date) { return Calendar::currentCalendar().startOfDay(date); }

Date NSDateHelper::beginningOfDay(const Date& date) { return sharedCalendar().startOfDay(date); }

Date NSDateHelper::beginningOfWeek(const Date& date) { return sharedCalendar().startOfWeek(date); }

Date NSDateHelper::endOfWeek(const Date& date) {
    const Calendar& calendar = sharedCalendar();
    // A Wednesday has weekday 4, so 3 days are added and the result is Saturday; a Saturday, 7,
    // stays where it is.
    return calendar.dateByAddingDays(7 - calendar.components(date).weekday, date);
}

bool NSDateHelper::isBetweenDate(const Date& date, const Date& start, const Date& end) {
    // Written as "not before the start and not after the end", which needs only the two strict
    // comparisons and lets both limits count as inside.
    return !(date < start) && !(date > end);
}

long NSDateHelper::daysAgo(const Date& date) { return Calendar::currentCalendar().daysFromDate(date, Date::now()); }

long NSDateHelper::daysAgoAgainstMidnight(const Date& date) {
    // Counting starts at midnight of the date's day, not at its time of day. For yesterday at
    // 23:00 and now 09:00, 33 hours have passed since that midnight, and 33 / 24 truncates to 1,
    // although only 10 hours lie between the two times.
    const double seconds = Date::now().timeIntervalSinceDate(beginningOfDay(date));
    // Converting a value that is not finite to long is undefined in C++, so it is answered with 0
    // first.
    if (!std::isfinite(seconds)) return 0;
    return static_cast<long>(std::trunc(seconds / 86400.0));
}

std::string NSDateHelper::stringDaysAgo(const Date& date) { return stringDaysAgoAgainstMidnight(date, true); }

std::string NSDateHelper::stringDaysAgoAgainstMidnight(const Date& date, bool againstMidnight) {
    const long days = againstMidnight ? daysAgoAgainstMidnight(date) : daysAgo(date);
    if (days == 0) return localized("Today");
    if (days == 1) return localized("Yesterday");
    return std::to_string(days) + " days ago";
}

int NSDateHelper::hour(const Date& date) { return sharedCalendar().components(date).hour; }
int NSDateHelper::minute(const Date& date) { return sharedCalendar().components(date).minute; }
int NSDateHelper::year(const Date& date) { return sharedCalendar().components(date).year; }
int NSDateHelper::weekday(const Date& date) { return sharedCalendar().components(date).weekday; }
int NSDateHelper::weekNumber(const Date& date) { return sharedCalendar().components(date).weekOfMonth; }

long long NSDateHelper::utcTimeStamp(const Date& date) {
    // floor rather than a plain cast, which would round towards zero: half a second before 1970
    // gives -1, not 0.
    const double seconds = std::floor(date.timeIntervalSince1970());
    // The test asks for the good range and negates it because every comparison with NaN is false,
    // so NaN ends here too. The limits lie just inside those of a 64-bit integer, which keeps the
    // cast below defined.
    if (!(seconds > -9.2e18 && seconds < 9.2e18)) return 0;  // not a number, or beyond the type
    return static_cast<long long>(seconds);
}

std::string NSDateHelper::stringForDisplayFromDate(const Date& date, bool prefixed, bool alwaysDisplayTime) {
    const Date now = Date::now();
    std::string pattern;
    if (date > today()) {
        // The quotes make "at" literal text; without them the formatter would take its letters as
        // pattern fields, "a" being the am/pm mark.
        pattern = prefixed ? "'at' h:mm a" : "h:mm a";
    } else {
        // The limit is seven times 24 hours back from this moment, not seven midnights. If now is
        // Wednesday 15:00, last Wednesday at 16:00 still shows as a weekday name, while 14:00 that
        // day shows as month and day.
        if (date > now.dateByAddingTimeInterval(-7 * 86400.0)) {
            pattern = alwaysDisplayTime ? "EEEE h:mm a" : "EEEE";
        } else if (year(date) < year(now)) {
            pattern = alwaysDisplayTime ? "MMM d, yyyy h:mm a" : "MMM d, yyyy";
        } else {
            pattern = alwaysDisplayTime ? "MMM d h:mm a" : "MMM d";
        }
        // Added once for the three older forms; the form for today has already put its own word in
        // front.
        if (prefixed) pattern = "'on' " + pattern;
    }
    return stringWithFormat(date, pattern);
}

std::string NSDateHelper::stringForDisplayFromDate(const Date& date, bool prefixed) {
    return stringForDisplayFromDate(date, prefixed, false);
}

std::string NSDateHelper::stringForDisplayFromDate(const Date& date) { return stringForDisplayFromDate(date, false); }

void NSDateHelper::setLocalizedStringLookup(LocalizedStringLookup lookup) {
    std::lock_guard lock(lookupMutex());
    // A call to localized() already under way keeps the copy it took and finishes with the old
    // lookup. Setting an empty function brings back the bundle's string table.
    lookupSlot() = std::move(lookup);
}

}  // namespace trovix
