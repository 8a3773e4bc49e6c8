/*
 * Answers from a table of flags by host name, falling back to the default flags, and records each
 * name asked; one mutex guards all three.
 */
#include "Platform/Network/Fake/FakeReachability.h"

namespace platform {

ReachabilityFlags FakeReachability::flagsForHostName(const std::string& hostName) {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so unknown and repeated names appear too.
    asked_.push_back(hostName);
    const auto it = flags_.find(hostName);
    return it != flags_.end() ? it->second : defaultFlags_;
}

void FakeReachability::setFlags(const std::string& hostName, ReachabilityFlags flags) {
    std::lock_guard lock(mutex_);
    flags_[hostName] = flags;
}

void FakeReachability::setDefaultFlags(ReachabilityFlags flags) {
    std::lock_guard lock(mutex_);
    defaultFlags_ = flags;
}

std::vector<std::string> FakeReachability::askedHostNames() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

}  // namespace platform
