// derovOTA_TimerTarget: what the reader update's action timer
// (derovOTA_Timer) runs when it expires. The target runs an operation by
// name and says whether it has one of that name; the timer holds it weakly
// and calls it on the timer's thread, without the timer's lock.
#pragma once

#include <string_view>

namespace trovix {

class derovOTA_TimerTarget {
public:
    virtual ~derovOTA_TimerTarget() = default;
    // Runs (or has its own queue run) the operation `name`; false when the
    // target has no operation of that name.
    virtual bool performTimerOperation(std::string_view name) = 0;
};

}  // namespace trovix
