// A TCP port on 127.0.0.1 that refuses connections, for tests of refused
// connections: the port stays bound (never listening) while the object
// lives, so no other server of a parallel test can take its number meanwhile.
// Any thread.
#pragma once

namespace testsupport {

class ClosedLoopbackPort {
public:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();
    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
