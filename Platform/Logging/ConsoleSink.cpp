/*
 * Holds the sink interface's virtual destructor, defined once outside the header.
 */
#include "Platform/Logging/ConsoleSink.h"

namespace platform {

ConsoleSink::~ConsoleSink() = default;

}  // namespace platform
