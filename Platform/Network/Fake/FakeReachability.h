// A reachability backend for tests: answers the flags set for a host name
// (or the default flags for any other) and records every host asked about.
// Any thread.
#pragma once

#include "Platform/Network/Reachability.h"

#include <map>
#include <mutex>
#include <vector>

namespace platform {

class FakeReachability : public Reachability {
public:
    ReachabilityFlags flagsForHostName(const std::string& hostName) override;

    void setFlags(const std::string& hostName, ReachabilityFlags flags);
    void setDefaultFlags(ReachabilityFlags flags);
    std::vector<std::string> askedHostNames() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, ReachabilityFlags> flags_;
    ReachabilityFlags defaultFlags_;
    std::vector<std::string> asked_;
};

}  // namespace platform
