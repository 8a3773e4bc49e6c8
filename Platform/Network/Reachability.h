// Network reachability of a host name: whether a packet for the host could
// leave the device now, and whether that first needs a connection to be set
// up. The process has one current backend; tests and host apps replace it
// with setCurrent (a fake from Fake/), setCurrent(nullptr) brings the real
// one back.
//
// The real backend (HostReachability) resolves the name and asks the kernel
// for a route to one of its addresses; it sends nothing. On Linux no route
// needs a connection first, so `connectionRequired` is always false there.
// The check is synchronous and may wait for name resolution.
//
// Any thread.
#pragma once

#include <memory>
#include <string>

namespace platform {

struct ReachabilityFlags {
    bool reachable = false;
    bool connectionRequired = false;
};

class Reachability {
public:
    virtual ~Reachability();
    virtual ReachabilityFlags flagsForHostName(const std::string& hostName) = 0;

    static std::shared_ptr<Reachability> current();
    static void setCurrent(std::shared_ptr<Reachability> reachability);
};

class HostReachability : public Reachability {
public:
    ReachabilityFlags flagsForHostName(const std::string& hostName) override;
};

}  // namespace platform
