#include "Platform/Text/Date.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

namespace {
std::mutex& clockMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Date::Clock>& clockSlot() {
    static std::shared_ptr<Date::Clock> slot;
    return slot;
}
}  // namespace

Date Date::now() {
    std::shared_ptr<Clock> clock;
    {
        std::lock_guard lock(clockMutex());
        clock = clockSlot();
    }
    if (clock && *clock) return (*clock)();
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date(std::chrono::duration<double>(since).count());
}

void Date::setClock(Clock clock) {
    std::lock_guard lock(clockMutex());
    clockSlot() = clock ? std::make_shared<Clock>(std::move(clock)) : nullptr;
}

}  // namespace platform
