// A time zone, named by its identifier: a zone of the time-zone database
// ("Europe/Berlin", "UTC") or a fixed offset from GMT ("GMT+02:00").
// Value type; any thread.
//
// `deviceTimeZone()` is the zone the device runs in: the one set with
// `setDeviceTimeZone` (tests fix it this way), otherwise the system's zone
// (the TZ variable, else /etc/localtime), read once per process.
#pragma once

#include "Platform/Text/Date.h"

#include <optional>
#include <string>

namespace platform {

class TimeZone {
public:
    // nullopt for an identifier the time-zone database does not know.
    static std::optional<TimeZone> timeZoneWithName(const std::string& identifier);
    // A fixed offset; nullopt beyond 18 hours either way. Named "GMT+hh:mm"
    // (with ":ss" when the offset has seconds), or "GMT" for no offset.
    static std::optional<TimeZone> timeZoneForSecondsFromGMT(int seconds);
    static TimeZone utc();

    // The device's zone. Thread-safe.
    static TimeZone deviceTimeZone();
    // Replaces the device's zone for the whole process; nullopt brings back
    // the system's. Thread-safe; formatters and calendars already built keep
    // the zone they were built with.
    static void setDeviceTimeZone(std::optional<TimeZone> zone);
    // The system's zone, read once per process ("Etc/Unknown", which behaves
    // as GMT, when the system names none the database knows).
    static TimeZone systemTimeZone();

    const std::string& name() const { return name_; }
    // Offset from GMT at that instant, daylight saving included.
    int secondsFromGMTForDate(const Date& date) const;

    bool operator==(const TimeZone& other) const { return name_ == other.name_; }

private:
    explicit TimeZone(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

}  // namespace platform
