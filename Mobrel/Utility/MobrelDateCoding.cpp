#include "Mobrel/Utility/MobrelDateCoding.h"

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

}  // namespace

std::optional<platform::Date> MobrelDateCoding::customISO8601(std::string_view text) {
    auto& shared = sharedFormatters();
    std::lock_guard lock(shared.mutex);
    for (auto& formatter : shared.inOrder)
        if (auto date = formatter.dateFromString(text)) return date;
    return std::nullopt;
}

std::optional<platform::Date> MobrelDateCoding::recordDate(std::string_view text, const char* pattern) {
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
