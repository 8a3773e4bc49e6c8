/*
 * Turns seconds into whole nanoseconds, so 1.4 becomes 1400000000.
 */
#include "Platform/Dispatch/SchedulerTime.h"

#include <cmath>

namespace platform {

Duration durationFromSeconds(double seconds) {
    // Written as a negated comparison because every comparison with not-a-number is false.
    if (!(seconds > 0)) return Duration::zero();
    const double ns = std::round(seconds * 1e9);
    // Tested before the cast, since converting an out-of-range double to an integer is undefined.
    if (ns >= static_cast<double>(Duration::max().count())) return Duration::max();
    return Duration(static_cast<Duration::rep>(ns));
}

}  // namespace platform
