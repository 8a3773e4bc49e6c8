/*
 * Keeps the process-wide backend in a mutex-guarded slot, filled with a HostReachability when it
 * is asked for while empty, and implements that backend. A check resolves the name, then tries the
 * addresses in order until the kernel accepts a route to one.
 */
#include "Platform/Network/Reachability.h"

#include <mutex>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex& currentMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Reachability>& currentSlot() {
    static std::shared_ptr<Reachability> slot;
    return slot;
}

// A datagram socket "connected" to the address: the kernel picks a route
// (or refuses) without sending anything.
bool routeExists(const addrinfo& address) {
    const int fd = ::socket(address.ai_family, SOCK_DGRAM, 0);
    // No socket, for instance for an address family the system lacks, counts as no route.
    if (fd < 0) return false;
    const bool ok = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

Reachability::~Reachability() = default;

std::shared_ptr<Reachability> Reachability::current() {
    std::lock_guard lock(currentMutex());
    if (!currentSlot()) currentSlot() = std::make_shared<HostReachability>();
    return currentSlot();
}

void Reachability::setCurrent(std::shared_ptr<Reachability> reachability) {
    std::lock_guard lock(currentMutex());
    currentSlot() = std::move(reachability);
}

ReachabilityFlags HostReachability::flagsForHostName(const std::string& hostName) {
    ReachabilityFlags flags;
    if (hostName.empty()) return flags;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // Leaves out address families for which this device has no address configured.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    // A failed look-up hands back no list, so there is nothing to free on this return. The port
    // only completes the addresses.
    if (::getaddrinfo(hostName.c_str(), "80", &hints, &found) != 0 || !found) return flags;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (routeExists(*a)) {
            flags.reachable = true;
            break;
        }
    }
    ::freeaddrinfo(found);
    return flags;
}

}  // namespace platform
