/*
 * Gives the formatter interface's virtual destructor its one out-of-line definition.
 */
#include "Platform/LogFormatter.h"

namespace platform {

LogFormatter::~LogFormatter() = default;

}  // namespace platform
