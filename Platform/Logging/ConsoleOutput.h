// The process-wide console: `writeLine` hands one line to the current sink,
// the standard output until another sink is installed. Any thread; lines are
// written whole, one at a time, and flushed before the call returns.
//
// Text written here must already be safe to show: no keys, passwords, card
// data or message bodies.
#pragma once

#include "Platform/Logging/ConsoleSink.h"

#include <memory>
#include <string_view>

namespace platform {

class ConsoleOutput {
public:
    static void writeLine(std::string_view line);
    // Null goes back to the standard output.
    static void setSink(std::shared_ptr<ConsoleSink> sink);
};

}  // namespace platform
