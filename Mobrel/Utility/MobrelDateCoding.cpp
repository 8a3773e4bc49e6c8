#include "Mobrel/Utility/MobrelDateCoding.h"

#include "Platform/Text/IsoDateText.h"

#include <array>
#include <mutex>

namespace mobrel {

namespace {

platform::DateFormatter internetDateTime(const char* pattern) {
    platform::DateFormatter formatter;
    formatter.setLocale(platform::Locale::posixLocale());
    formatter.setCalendar(platform::Calendar::calendarWithIdentifier("gregorian", platform::Locale::posixLocale(),
                                                                      platform::TimeZone::utc()));
    formatter.setTimeZone(platform::TimeZone::utc());
    formatter.setDateFormat(pattern);
    return formatter;
}

platform::DateFormatter localLenient(const char* pattern) {
    platform::DateFormatter formatter;
    formatter.setDateFormat(pattern);
    formatter.setLenient(true);
    return formatter;
}

struct SharedFormatters {
    std::mutex mutex;
    std::array<platform::DateFormatter, 4> inOrder{
        internetDateTime("yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX"),  // iso8601
        internetDateTime("yyyy-MM-dd'T'HH:mm:ssXXXXX"),      // iso8601noFS
        localLenient(MobrelDateCoding::kDateWithFSPattern),  // dateWithFS
        localLenient(MobrelDateCoding::kDateNoFSPattern),    // dateNoFS
    };
};

SharedFormatters& sharedFormatters() {
    static SharedFormatters formatters;
    return formatters;
}

// The date the local-time formatter gives for a text of its plain shape, read
// without it; nothing when the formatter must judge.
std::optional<platform::Date> directLocalRead(const platform::IsoDateText::Fields& fields,
                                              const platform::DateFormatter& formatter) {
    if (!platform::IsoDateText::readsGregorianDigits(formatter.locale(), formatter.calendarIdentifier())) {
        return std::nullopt;
    }
    return platform::IsoDateText::localDate(fields, formatter.timeZone());
}

}  // namespace

std::optional<platform::Date> MobrelDateCoding::customISO8601(std::string_view text) {
    auto& shared = sharedFormatters();
    std::lock_guard lock(shared.mutex);
    // The plain forms the platform writes are read directly, in the order the
    // formatters would try them: a text with a zone designator is what the
    // first (with a fraction) or the second formatter reads; without one,
    // neither reads it, and a space-separated text is the third's (with a
    // fraction) or the fourth's.
    if (const auto fields = platform::IsoDateText::read(text); fields && fields->hasTime) {
        if (fields->offsetMinutes && fields->separator == 'T') return platform::IsoDateText::utcDate(*fields);
        if (!fields->offsetMinutes && fields->separator == ' ') {
            if (auto date = directLocalRead(*fields, shared.inOrder[fields->hasFraction ? 2 : 3])) return date;
        }
    }
    for (auto& formatter : shared.inOrder)
        if (auto date = formatter.dateFromString(text)) return date;
    return std::nullopt;
}

std::optional<platform::Date> MobrelDateCoding::recordDate(std::string_view text, const char* pattern) {
    const std::string_view shape(pattern);
    if (shape == kDateNoFSPattern || shape == kDayPattern) {
        // Texts of exactly the pattern's plain shape read directly.
        const auto fields = platform::IsoDateText::read(text);
        if (fields && !fields->offsetMinutes && !fields->hasFraction &&
            (shape == kDayPattern ? !fields->hasTime : fields->separator == ' ') &&
            platform::IsoDateText::readsGregorianDigits(platform::Locale::currentLocale())) {
            if (auto date = platform::IsoDateText::localDate(*fields, platform::TimeZone::deviceTimeZone())) return date;
        }
    }
    platform::DateFormatter formatter;
    formatter.setDateFormat(pattern);
    return formatter.dateFromString(text);
}

platform::DateFormatter MobrelDateCoding::uploadFormatter() {
    platform::DateFormatter formatter;
    formatter.setDateFormat(kDateWithFSPattern);
    return formatter;
}

}  // namespace mobrel
