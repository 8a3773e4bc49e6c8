// A direct reader for the fixed numeric date forms that the gateway and the
// platform write ("2019-06-01T14:05:09.123Z", "2019-06-01 14:06:10.5000",
// "2019-06-01T14:05:09", "2019-06-01"), for the readers that would otherwise
// build or run an ICU date formatter per date.
//
// It is a fast path, not a second date parser with rules of its own: it
// takes only texts whose reading leaves no room for a formatter setting to
// matter (exactly that shape, ASCII digits, every field in range, Gregorian
// years 1583-9999) and says nothing about any other text, which its callers
// then hand to their ICU formatter as before. For the texts it takes, it gives
// the very date (to the millisecond) that the formatter of the same pattern
// gives.
//
// Stateless for callers; any thread. The zone and locale look-ups keep a
// small cache per thread.
#pragma once

#include "Platform/Text/Date.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class IsoDateText {
public:
    struct Fields {
        int year = 0, month = 0, day = 0;
        bool hasTime = false;
        char separator = 0;  // between date and time: 'T' or ' '; 0 without a time
        int hour = 0, minute = 0, second = 0;
        bool hasFraction = false;
        // The fraction's first three digits, padded ("5" is 500): finer
        // digits are dropped, as a millisecond-counting formatter drops them.
        int millisecond = 0;
        // The zone designator in minutes east of UTC ("Z" is 0); none when the
        // text ends without one.
        std::optional<int> offsetMinutes;
    };

    // The fields of a text that is exactly "yyyy-MM-dd", optionally followed by
    // 'T' or ' ' and "HH:mm:ss", then optionally "." and 1 to 9 digits, then
    // optionally (after a time) "Z" or "+HH:MM" / "-HH:MM". Nothing for any
    // other text: other lengths or punctuation, a field out of range (30
    // February, hour 24, second 60, offset hour 24), a year before 1583.
    static std::optional<Fields> read(std::string_view text);

    // The instant the fields name with their zone designator (none reads as UTC).
    static Date utcDate(const Fields& fields);

    // The instant the fields name as wall-clock time in `zone`. Nothing when
    // the zone changes its offset within a day of that time (where skipped
    // and repeated hours make the formatter's own rules count) or when ICU
    // does not know the zone: the caller's formatter decides those.
    static std::optional<Date> localDate(const Fields& fields, const TimeZone& zone);

    // Whether a formatter in this locale, with this calendar identifier
    // (empty: the locale's own), reads years in the Gregorian calendar and
    // digits as ASCII digits, so that `localDate` and `utcDate` give what it
    // gives. Cached per thread and locale.
    static bool readsGregorianDigits(const Locale& locale, const std::string& calendarIdentifier = {});

    IsoDateText() = delete;
};

}  // namespace platform
