// Posting to the main queue of the current scheduler, out of line, so that a
// header template that answers later on the main queue (MobrelRequest) need
// not include the scheduler's header.
#pragma once

#include <functional>

namespace mobrel {

// Posts `task` to the main queue of platform::Scheduler::current(), looked up
// at the time of the call.
void postToMainQueue(std::function<void()> task);

}  // namespace mobrel
