// A point in time, as seconds since 1970-01-01 00:00:00 UTC (fractions kept).
// Value type; any thread. `now()` reads the process-wide wall clock, which a
// test (or the virtual-time scheduler) can replace.
#pragma once

#include <compare>
#include <functional>

namespace platform {

class Date {
public:
    Date() = default;
    explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

    static Date now();
    static Date dateWithTimeIntervalSince1970(double s) { return Date(s); }

    double timeIntervalSince1970() const { return seconds_; }
    double timeIntervalSinceDate(const Date& other) const { return seconds_ - other.seconds_; }
    Date dateByAddingTimeInterval(double s) const { return Date(seconds_ + s); }

    auto operator<=>(const Date&) const = default;

    // Replaces the wall clock for the whole process; an empty function brings
    // the system clock back. Thread-safe.
    using Clock = std::function<Date()>;
    static void setClock(Clock clock);

private:
    double seconds_ = 0;
};

}  // namespace platform
