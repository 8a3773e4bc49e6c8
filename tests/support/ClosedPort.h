// A TCP port on 127.0.0.1 that nothing listens on (bound once to get a free
// number, then released), for tests of refused connections. Any thread.
#pragma once

namespace testsupport {

int closedLoopbackPort();

}  // namespace testsupport
