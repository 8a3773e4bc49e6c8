// Where the kit's standard-output lines go (the console lines a library
// prints for its developer, apart from the log facility). The default sink
// writes to the process's standard output; tests install a capturing one
// (Fake/CapturingConsoleSink). `writeLine` may be called from any thread.
#pragma once

#include <string_view>

namespace platform {

class ConsoleSink {
public:
    virtual ~ConsoleSink();
    // One line, without its line break (the text may hold line breaks of its
    // own).
    virtual void writeLine(std::string_view line) = 0;
};

}  // namespace platform
