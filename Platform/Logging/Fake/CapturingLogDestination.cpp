/*
 * Keeps each formatted line and its message in two parallel vectors, where the same index in both
 * belongs to the same write.
 */
#include "Platform/Logging/Fake/CapturingLogDestination.h"

namespace platform {

std::vector<std::string> CapturingLogDestination::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<LogMessage> CapturingLogDestination::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void CapturingLogDestination::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    messages_.clear();
}

void CapturingLogDestination::writeLine(const LogMessage& message, const std::string& line) {
    // Both appends share one lock, so neither clear() nor a reader can come between them.
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    messages_.push_back(message);
}

}  // namespace platform
