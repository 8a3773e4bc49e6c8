/*
 * Binds and runs the accept loop in two steps, so the port is known before the listening thread
 * starts.
 */
#include "Simulators/SimulatedLoopbackListener.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace simulators {

int startLoopbackListener(httplib::Server& server, std::thread& listener, const std::string& who) {
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error(who + ": cannot bind");
    listener = std::thread([&server] { server.listen_after_bind(); });
    // At most 5000 sleeps of 1 ms, so a loop that does not start cannot hang the caller.
    for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

void stopLoopbackListener(httplib::Server& server, std::thread& listener) {
    server.stop();
    if (listener.joinable()) listener.join();
}

}  // namespace simulators
