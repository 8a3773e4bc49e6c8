// One log message as the logging facility hands it to its destinations and
// their formatters: the flag it was written with, when, where from (source
// file, function, line) and its text. Value type; any thread.
#pragma once

#include "Platform/Text/Date.h"

#include <string>

namespace platform {

// The flag of one message. Flags are bits so that a level can be a set of them.
enum class LogFlag : unsigned {
    Error = 1,
    Warning = 2,
    Info = 4,
    Debug = 8,
    Verbose = 16,
};

// The set of flags a destination takes. Each named level takes its own flag
// and every flag above it (Warning takes errors and warnings, and so on).
enum class LogLevel : unsigned {
    Off = 0,
    Error = 1,
    Warning = 1 | 2,
    Info = 1 | 2 | 4,
    Debug = 1 | 2 | 4 | 8,
    Verbose = 1 | 2 | 4 | 8 | 16,
    All = 0xFFFFFFFFu,
};

// True when a destination at `level` takes messages of `flag`.
constexpr bool logLevelIncludes(LogLevel level, LogFlag flag) {
    return (static_cast<unsigned>(level) & static_cast<unsigned>(flag)) != 0;
}

class LogMessage {
public:
    LogFlag flag = LogFlag::Verbose;
    Date timestamp;
    std::string file;      // source file as the compiler named it (may hold directories)
    std::string function;  // "-[Class operation:]" or a plain function name
    unsigned long line = 0;
    std::string message;

    // The source file's name without directory and extension
    // ("/src/Trovix/TrovixEndpoint.cpp" -> "TrovixEndpoint").
    std::string fileName() const;
};

}  // namespace platform
