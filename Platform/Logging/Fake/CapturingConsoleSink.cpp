/*
 * Records console lines in a vector under one mutex that the readers also take, so they get copies
 * that later writes cannot change.
 */
#include "Platform/Logging/Fake/CapturingConsoleSink.h"

namespace platform {

void CapturingConsoleSink::writeLine(std::string_view line) {
    std::lock_guard lock(mutex_);
    // Builds an owning string, so the caller's buffer may go away afterwards.
    lines_.emplace_back(line);
}

std::vector<std::string> CapturingConsoleSink::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string CapturingConsoleSink::text() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& line : lines_) all += line + "\n";
    return all;
}

void CapturingConsoleSink::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace platform
