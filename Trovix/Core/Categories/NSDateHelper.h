// The SDK's date texts and date reading: the terminal time sent to the card
// reader, the log time stamp, the gateway's date-time texts, and display and
// calendar helpers for host apps.
//
// Most helpers share one process-wide calendar (the user's, made once) and
// one process-wide date formatter (made once with the user's locale and the
// device's time zone; each use first sets the pattern it needs). The shared
// formatter is used by the logging queue and the main thread alike, so every
// use holds its lock: reach it only through `sharedDateFormatter()`, whose
// handle keeps the lock while it lives, or through the helpers below. Once
// anything has been formatted with `ISO8601FormatString()`, the shared
// formatter's locale stays "en_US_POSIX" for every later use.
//
// Static members only; every member may be called from any thread.
#pragma once

#include "Platform/Text/Calendar.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/DateFormatter.h"
#include "Platform/Records/Value.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace trovix {

class NSDateHelper {
public:
    // ---- Patterns
    static std::string dateFormatString() { return "yyyy-MM-dd"; }
    static std::string timeFormatString() { return "HH:mm:ss"; }
    static std::string timestampFormatString() { return "yyyy-MM-dd HH:mm:ss"; }
    static std::string ISO8601FormatString() { return "yyyy-MM-dd'T'HH:mm:ssZZZZZ"; }
    static std::string dbFormatString() { return timestampFormatString(); }

    // ---- Shared objects
    // Exclusive use of the shared formatter: holds its lock until destroyed.
    // Keep it for one pattern-and-format step, not across waits.
    class SharedDateFormatter {
    public:
        platform::DateFormatter& operator*() const { return *formatter_; }
        platform::DateFormatter* operator->() const { return formatter_; }

    private:
        friend class NSDateHelper;
        SharedDateFormatter(std::recursive_mutex& mutex, platform::DateFormatter& formatter)
            : lock_(mutex), formatter_(&formatter) {}
        std::unique_lock<std::recursive_mutex> lock_;
        platform::DateFormatter* formatter_;
    };
    static SharedDateFormatter sharedDateFormatter();
    static const platform::Calendar& sharedCalendar();
    // Makes the shared calendar and formatter (once; later calls do nothing).
    static void initializeStatics();
    // For tests that run one after another in one process: the shared
    // calendar and formatter made again, in the user's locale and the device
    // zone of now, as on first use in a fresh process.
    static void resetStaticsForTesting();
    // The lock the ISO parser holds for its whole run.
    static std::recursive_mutex& sharedRecursiveLock();

    // ---- Helpers the SDK relies on
    // "yyMMddHHmmss" in the device's time zone, with Western digits and the
    // Gregorian calendar whatever the user's locale: the reader's clock.
    static std::string terminalDateString(const platform::Date& date);
    // The date formatted with the pattern through the shared formatter (the
    // log time stamp uses "yyyy/MM/dd HH:mm:ss:SSS").
    static std::string stringFromDate(const platform::Date& date, const std::string& format);
    static std::string stringWithFormat(const platform::Date& date, const std::string& format);
    // A gateway date-time: an ISO 8601 text read by its length ("...Z",
    // "....123Z", "...+02:00", "....123+02:00", or no zone, read as UTC), or a
    // number of seconds since 1970. Nothing for anything else.
    static std::optional<platform::Date> dateFromStringWithYMDFormat(const platform::Value& value);
    // A date from the first of a fixed list of ISO-like patterns that reads
    // the text (UTC where the text has no zone); nothing for a value that is
    // not text or fits none.
    static std::optional<platform::Date> mt_dateFromISOString(const platform::Value& value);
    // The text read with the pattern through the shared formatter.
    static std::optional<platform::Date> dateFromString(const std::string& text, const std::string& format);

    // ---- Helpers for host apps
    // Read or write with the timestamp pattern.
    static std::optional<platform::Date> dateFromString(const std::string& text);
    static std::string stringFromDate(const platform::Date& date);
    static std::string string(const platform::Date& date);
    static std::optional<platform::Date> dateFromStringinFormatYMD(const std::string& text);
    static std::optional<platform::Date> dateFromStringinFormatMDY(const std::string& text);
    static std::optional<platform::Date> dateFromStringinISO8601FormatString(const std::string& text);
    static std::optional<platform::Date> dateFromStringinFullDateWithTimeZoneFormatString(const std::string& text);

    // The locale's date and time styles (user's locale, device's zone).
    static std::string stringWithDateStyle(const platform::Date& date, platform::DateFormatter::Style dateStyle,
                                           platform::DateFormatter::Style timeStyle);
    static std::string stringWithCreditCardFormat(const platform::Date& date);     // "yy/MM"
    static std::string stringWithLongDateFormat(const platform::Date& date);       // "M/d/yyyy h:mm:ss a"
    static std::string stringWithShortDateFormat(const platform::Date& date);      // "MM-dd-yyyy  hh:mm"
    static std::string stringWithWordDateFormat(const platform::Date& date);       // "EEE MMM dd, yyyy"
    static std::string stringWithWordDateTimeFormat(const platform::Date& date);   // "EEE MMM dd, yyyy hh:mm"
    static std::string stringWithDateFormat(const platform::Date& date);           // "dd-MM-yyyy"

    // Local midnight of that day (the current calendar).
    static platform::Date today();
    static platform::Date tomorrow();
    static platform::Date yesterday();
    static platform::Date dayBeforeYesterday();
    // Local midnight of the date's day: by the current calendar, and by the shared one.
    static platform::Date day(const platform::Date& date);
    static platform::Date beginningOfDay(const platform::Date& date);
    // Start of the calendar week holding the date (the user's calendar decides
    // which day begins a week).
    static platform::Date beginningOfWeek(const platform::Date& date);
    // The date moved forward by 7 minus its weekday number (1 Sunday to
    // 7 Saturday) days, same local time of day.
    static platform::Date endOfWeek(const platform::Date& date);
    // Both ends included.
    static bool isBetweenDate(const platform::Date& date, const platform::Date& start, const platform::Date& end);
    // Whole calendar days from the date to now.
    static long daysAgo(const platform::Date& date);
    // Seconds from local midnight of the date's day to now, over 86,400,
    // truncated toward zero.
    static long daysAgoAgainstMidnight(const platform::Date& date);
    // "Today", "Yesterday" (translated through the host app's string table)
    // or "<n> days ago"; counted by daysAgoAgainstMidnight when the flag is
    // set, else by daysAgo. stringDaysAgo sets the flag.
    static std::string stringDaysAgo(const platform::Date& date);
    static std::string stringDaysAgoAgainstMidnight(const platform::Date& date, bool againstMidnight);
    // Components by the shared calendar; weekNumber is the week of the month.
    static int hour(const platform::Date& date);
    static int minute(const platform::Date& date);
    static int year(const platform::Date& date);
    static int weekday(const platform::Date& date);
    static int weekNumber(const platform::Date& date);
    // Seconds since 1970, rounded down.
    static long long utcTimeStamp(const platform::Date& date);
    // "at 2:03 PM" for today, a weekday name within the last seven days, else
    // month and day (with the year before this year); "on" in front when
    // prefixed; the time of day added when asked.
    static std::string stringForDisplayFromDate(const platform::Date& date, bool prefixed, bool alwaysDisplayTime);
    static std::string stringForDisplayFromDate(const platform::Date& date, bool prefixed);
    static std::string stringForDisplayFromDate(const platform::Date& date);

    // How "Today" and "Yesterday" are translated. Nothing set: the host app's
    // default string table ("Localizable" in the main bundle). A lookup set
    // here answers instead. Either way, a key with no text gives the key
    // itself. Thread-safe.
    using LocalizedStringLookup = std::function<std::optional<std::string>(const std::string& key)>;
    static void setLocalizedStringLookup(LocalizedStringLookup lookup);
};

}  // namespace trovix
