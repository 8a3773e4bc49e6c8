#include "Platform/Text/Date.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// The replaceable clock. Never destroyed: a scheduler that hands the clock back
// from its own static destructor at exit still finds it.
struct ClockState {
    std::mutex mutex;  // guards `clock`
    std::shared_ptr<Date::Clock> clock;
};

ClockState& clockState() {
    static ClockState* const state = new ClockState;
    return *state;
}

}  // namespace

Date Date::now() {
    std::shared_ptr<Clock> clock;
    {
        auto& state = clockState();
        std::lock_guard lock(state.mutex);
        clock = state.clock;
    }
    if (clock && *clock) return (*clock)();
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date(std::chrono::duration<double>(since).count());
}

void Date::setClock(Clock clock) {
    auto& state = clockState();
    std::lock_guard lock(state.mutex);
    state.clock = clock ? std::make_shared<Clock>(std::move(clock)) : nullptr;
}

}  // namespace platform
