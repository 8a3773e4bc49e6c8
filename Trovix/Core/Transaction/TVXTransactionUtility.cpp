#include "Trovix/Core/Transaction/TVXTransactionUtility.h"

#include "Platform/Text/Calendar.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/DateFormatter.h"

#include <charconv>
#include <cstdint>
#include <mutex>
#include <optional>

namespace trovix {

namespace {

struct Generator {
    std::mutex mutex;
    std::uint64_t last = 0;
};

Generator& generator() {
    static Generator g;
    return g;
}

std::uint64_t parseDigits(const std::string& text) {
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return (result.ec == std::errc() && result.ptr == text.data() + text.size()) ? value : 0;
}

// This thread's formatter of the identifiers' time stamps.
platform::DateFormatter& idFormatter() {
    return platform::deviceZoneFormatter([](const platform::TimeZone& zone) {
        platform::DateFormatter made;
        made.setLocale(platform::Locale::posixLocale());
        made.setCalendar(
            platform::Calendar::calendarWithIdentifier("gregorian", platform::Locale::posixLocale(), zone));
        made.setDateFormat("yyyyMMddHHmmssSSSS");
        return made;
    });
}

}  // namespace

std::string TVXTransactionUtility::generateTransactionID() {
    // The calendar year ("yyyy"), not the week-based year ("YYYY") that puts the
    // last days of December into the next year; and POSIX digits in the
    // Gregorian calendar whatever the user's locale, so the key is always 18
    // ASCII digits.
    const std::uint64_t now = parseDigits(idFormatter().stringFromDate(platform::Date::now()));

    Generator& g = generator();
    std::lock_guard lock(g.mutex);
    g.last = now > g.last ? now : g.last + 1;
    std::string id = std::to_string(g.last);
    if (id.size() < 18) id.insert(0, 18 - id.size(), '0');
    return id;
}

void TVXTransactionUtility::resetForTesting() {
    Generator& g = generator();
    std::lock_guard lock(g.mutex);
    g.last = 0;
}

}  // namespace trovix
