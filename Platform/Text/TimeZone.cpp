/*
 * Makes time zones from names or fixed offsets, supplies the device's zone and works out offsets
 * through ICU. A TimeZone holds only a name, so each offset query builds an ICU zone from it. The
 * device's zone is a process-wide override behind a mutex, with the system's zone as the fallback.
 */
#include "Platform/Text/TimeZone.h"

#include "Platform/Text/IcuSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

using namespace icusupport;

namespace {

std::mutex& deviceMutex() {
    static std::mutex m;
    return m;
}
std::optional<TimeZone>& deviceSlot() {
    static std::optional<TimeZone> slot;
    return slot;
}

}  // namespace

std::optional<TimeZone> TimeZone::timeZoneWithName(const std::string& identifier) {
    if (identifier.empty()) return std::nullopt;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(identifier)));
    icu::UnicodeString id;
    zone->getID(id);
    // The database answers an unknown name with its "unknown" zone.
    if (*zone == icu::TimeZone::getUnknown() && identifier != "Etc/Unknown") return std::nullopt;
    // Keeps the identifier ICU reports, which for a custom offset is its normalized form: "GMT+2"
    // becomes "GMT+02:00".
    return TimeZone(utf8(id));
}

std::optional<TimeZone> TimeZone::timeZoneForSecondsFromGMT(int seconds) {
    constexpr int kLimit = 18 * 3600;
    if (seconds < -kLimit || seconds > kLimit) return std::nullopt;
    if (seconds == 0) return TimeZone("GMT");
    // The sign is written separately, so the fields come from the magnitude: 19800 gives
    // "GMT+05:30" and -3661 gives "GMT-01:01:01".
    const int magnitude = std::abs(seconds);
    char name[32];
    if (magnitude % 60 == 0) {
        std::snprintf(name, sizeof name, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', magnitude / 3600,
                      magnitude / 60 % 60);
    } else {
        std::snprintf(name, sizeof name, "GMT%c%02d:%02d:%02d", seconds < 0 ? '-' : '+', magnitude / 3600,
                      magnitude / 60 % 60, magnitude % 60);
    }
    return TimeZone(name);
}

TimeZone TimeZone::utc() { return TimeZone("UTC"); }

TimeZone TimeZone::systemTimeZone() {
    static const TimeZone system = [] {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString id;
        zone->getID(id);
        return TimeZone(utf8(id));
    }();
    return system;
}

TimeZone TimeZone::deviceTimeZone() {
    {
        std::lock_guard lock(deviceMutex());
        // The copy is made under the lock, so a concurrent setDeviceTimeZone cannot change it
        // halfway.
        if (deviceSlot()) return *deviceSlot();
    }
    return systemTimeZone();
}

void TimeZone::setDeviceTimeZone(std::optional<TimeZone> zone) {
    std::lock_guard lock(deviceMutex());
    deviceSlot() = std::move(zone);
}

int TimeZone::secondsFromGMTForDate(const Date& date) const {
    const double seconds = date.timeIntervalSince1970();
    if (!std::isfinite(seconds)) return 0;
    std::unique_ptr<icu::TimeZone> zone(createZone(*this));
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    // Rounding down keeps instants before 1970 in their own second (-0.5 becomes -1); false marks
    // the time as UTC, not local.
    zone->getOffset(std::floor(seconds) * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    // ICU gives milliseconds: 3600000 raw plus 3600000 daylight saving is 7200 seconds.
    return (raw + dst) / 1000;
}

}  // namespace platform
