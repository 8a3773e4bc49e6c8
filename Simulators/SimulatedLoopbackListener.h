// The accept loop of a loopback HTTPS server of the simulators (cpp-httplib):
// bound to a free port of 127.0.0.1 and run on a thread of its own, then
// stopped and joined. Used by the simulator that owns the server, from the
// thread that made it.
#pragma once

#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace simulators {

// Binds `server` to a free port of 127.0.0.1 and starts its accept loop on
// `listener`, returning the port once the loop runs (a stop before it runs
// would be lost). Throws std::runtime_error "<who>: cannot bind" when no port
// can be had.
int startLoopbackListener(httplib::Server& server, std::thread& listener, const std::string& who);

// Stops the accept loop and joins its thread.
void stopLoopbackListener(httplib::Server& server, std::thread& listener);

}  // namespace simulators
