/*
 * Holds MainQueue's defaulted destructor out of line, in one translation unit.
 */
#include "Platform/MainQueue.h"

namespace platform {

MainQueue::~MainQueue() = default;

}  // namespace platform
