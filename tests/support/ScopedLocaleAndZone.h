// For a test that sets the user's locale or the device time zone: both go
// back to unset (the environment's and the system's) when the object goes,
// on a failed assertion too. Used on the test's thread.
#pragma once

#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"

namespace testsupport {

struct ScopedLocaleAndZone {
    ScopedLocaleAndZone() = default;
    ScopedLocaleAndZone(const ScopedLocaleAndZone&) = delete;
    ScopedLocaleAndZone& operator=(const ScopedLocaleAndZone&) = delete;
    ~ScopedLocaleAndZone() {
        platform::Locale::setCurrentLocale(std::nullopt);
        platform::TimeZone::setDeviceTimeZone(std::nullopt);
    }
};

}  // namespace testsupport
