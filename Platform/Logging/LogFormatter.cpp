/*
 * Defines the formatter hook's virtual destructor apart from its header.
 */
#include "Platform/Logging/LogFormatter.h"

namespace platform {

LogFormatter::~LogFormatter() = default;

}  // namespace platform
