// A console sink for tests: keeps every line in memory in the order written.
// Any thread.
#pragma once

#include "Platform/Logging/ConsoleSink.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform {

class CapturingConsoleSink : public ConsoleSink {
public:
    void writeLine(std::string_view line) override;

    std::vector<std::string> lines() const;
    // Every line, each followed by a line break, as the standard output
    // would hold them.
    std::string text() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace platform
