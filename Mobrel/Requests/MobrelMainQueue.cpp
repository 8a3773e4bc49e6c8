/*
 * Moves the task on to the current scheduler's main queue, making no copy here.
 */
#include "Mobrel/Requests/MobrelMainQueue.h"

#include "Platform/Dispatch/MainQueue.h"
#include "Platform/Dispatch/Scheduler.h"

#include <utility>

namespace mobrel {

void postToMainQueue(std::function<void()> task) { platform::Scheduler::current()->mainQueue().post(std::move(task)); }

}  // namespace mobrel
