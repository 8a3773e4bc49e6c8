// The system-bus connection of a BlueZ central, with the thread that runs
// it. Every D-Bus call, reply and signal of the connection happens on that
// one thread: other threads hand it work with `post`, and the work makes
// asynchronous calls whose replies come back on the same thread. Nothing
// here ever waits for a central's queue, so a central may stop its bus from
// any thread but this one's own.
//
// Owned by one BlueZBluetoothCentral. The sd-bus objects stay inside the
// source files: this header only names them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sdbus {
class IConnection;
class IProxy;
class Message;
}  // namespace sdbus

namespace platform {

class BlueZBus {
public:
    using Work = std::function<void(BlueZBus&)>;

    // Opens the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) and starts the
    // thread; null when there is no system bus.
    static std::shared_ptr<BlueZBus> open();
    ~BlueZBus();
    BlueZBus(const BlueZBus&) = delete;
    BlueZBus& operator=(const BlueZBus&) = delete;

    // Runs `work` on the bus thread, in call order. Ignored once stopped.
    void post(Work work);
    // Ends the thread after the work it is running; later work is dropped.
    void stop();

    // ---- Bus thread only
    sdbus::IConnection& connection() { return *connection_; }
    // A proxy of org.bluez at `path`, kept while the bus lives (pending
    // asynchronous calls belong to their proxy).
    sdbus::IProxy& proxy(const std::string& path);
    // Adds a match rule whose messages go to `handler` while the bus lives.
    void addMatch(const std::string& rule, std::function<void(sdbus::Message&)> handler);

private:
    explicit BlueZBus(std::unique_ptr<sdbus::IConnection> connection);
    void run();
    bool runPendingWork();

    std::unique_ptr<sdbus::IConnection> connection_;
    std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies_;
    std::deque<std::unique_ptr<void, std::function<void(void*)>>> matches_;  // the match slots
    int wakeFd_ = -1;
    std::mutex mutex_;
    std::deque<Work> work_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace platform
