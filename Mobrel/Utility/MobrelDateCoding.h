// The date forms of the platform's JSON.
//
// Reading (`customISO8601`): a date text is tried against four formatters in
// this order, the first that reads it wins:
//   1. `iso8601`: RFC 3339 with a fraction ("2019-06-01T14:05:09.123Z",
//      "...09.5+02:00"; any number of fraction digits, milliseconds kept);
//   2. `iso8601noFS`: the same without a fraction ("2019-06-01T14:05:09Z");
//   3. `dateWithFS`: "yyyy-MM-dd HH:mm:ss.SSSS", lenient;
//   4. `dateNoFS`: "yyyy-MM-dd HH:mm:ss", lenient.
// The two RFC 3339 forms need their zone designator ("Z" or an offset).
// Forms 3 and 4 carry no zone: they read in the device's locale, calendar and
// time zone as they were when the formatters were made. Lenient, as the
// platform date formatter is: days and months out of range carry over
// ("2019-02-30 10:00:00" is 2 March), any punctuation may stand between the
// fields and fields may be short ("2019-6-1 4:5:9"); the whole text must
// still be read. The four formatters are made once, on first use, and shared
// (under a lock, so any thread may read). Texts of exactly the plain forms
// above (in-range fields, ASCII digits) are read without running a
// formatter (platform::IsoDateText), to the same date, where the formatter's
// locale counts Gregorian years; every other text goes through the
// formatters in order.
//
// Writing (`uploadFormatter`): "yyyy-MM-dd HH:mm:ss.SSSS" in the device's
// current locale, calendar and time zone; a writer makes one per document.
#pragma once

#include "Platform/Text/Date.h"
#include "Platform/Text/DateFormatter.h"

#include <optional>
#include <string_view>

namespace mobrel {

class MobrelDateCoding {
public:
    static constexpr const char* kDateWithFSPattern = "yyyy-MM-dd HH:mm:ss.SSSS";
    static constexpr const char* kDateNoFSPattern = "yyyy-MM-dd HH:mm:ss";
    static constexpr const char* kDayPattern = "yyyy-MM-dd";

    // Nothing when none of the four forms reads the text.
    static std::optional<platform::Date> customISO8601(std::string_view text);

    // The plain date form some records read themselves (a login's last
    // login, a merchant's last activity): "yyyy-MM-dd HH:mm:ss" strictly, by
    // a formatter made for this read, in the device's time zone and locale
    // as they are now. Nothing for a text of another form. A batch's day
    // reads the same way with `kDayPattern` (local midnight). Plain texts of
    // these two patterns are read directly, to the date the formatter gives.
    static std::optional<platform::Date> recordDate(std::string_view text, const char* pattern = kDateNoFSPattern);

    // A formatter for the dates of a document being written.
    static platform::DateFormatter uploadFormatter();

    MobrelDateCoding() = delete;
};

}  // namespace mobrel
