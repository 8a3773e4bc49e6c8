// A destination for tests: keeps every formatted line (and its message) in
// memory in the order written. Any thread.
#pragma once

#include "Platform/Logging/LogDestination.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform {

class CapturingLogDestination : public LogDestination {
public:
    std::vector<std::string> lines() const;
    std::vector<LogMessage> messages() const;
    void clear();

protected:
    void writeLine(const LogMessage& message, const std::string& line) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<LogMessage> messages_;
};

}  // namespace platform
