/*
 * Holds the out-of-line destructor; the drive calls are left to derived queues.
 */
#include "Platform/Dispatch/MainQueue.h"

namespace platform {

MainQueue::~MainQueue() = default;

}  // namespace platform
