// Time as the scheduler sees it: a point on a monotonic clock and a span of
// it. The real scheduler reads the steady clock; the virtual-time scheduler
// keeps its own clock on the same scale. Wall-clock dates are `platform::Date`.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;
using Task = std::function<void()>;

// Seconds as the reader protocols state them (2.0, 1.4, 0.2) to a Duration.
// Negative and not-a-number spans count as zero; huge ones saturate.
Duration durationFromSeconds(double seconds);

inline double secondsFromDuration(Duration d) { return std::chrono::duration<double>(d).count(); }

// `from + span` without running past the end of the clock.
inline TimePoint saturatingAdd(TimePoint from, Duration span) {
    if (span <= Duration::zero()) return from;
    if (TimePoint::max() - from < span) return TimePoint::max();
    return from + span;
}

}  // namespace platform
