#include "Platform/Bluetooth/BlueZBus.h"

#include "Platform/Logging/Log.h"

#include <sdbus-c++/sdbus-c++.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace platform {

namespace {

// sdbus-c++ makes the messages of its variants on one process-wide connection
// of its own, created on first use and destroyed among the static objects at
// exit. Made before the first bus thread starts, it outlives every static
// object made after it, and so the buses such an object owns and stops in
// its destructor: otherwise a bus thread's first variant would make it later,
// and it would go first.
void makeVariantConnectionFirst() {
    static const bool made = [] {
        { sdbus::Variant first(std::int32_t{0}); }
        return true;
    }();
    (void)made;
}

}  // namespace

std::shared_ptr<BlueZBus> BlueZBus::open() {
    std::unique_ptr<sdbus::IConnection> connection;
    try {
        connection = sdbus::createSystemBusConnection();
    } catch (const sdbus::Error& e) {
        logDebug("BlueZ: no system bus (" + e.getName() + ")");
        return nullptr;
    }
    std::shared_ptr<BlueZBus> bus(new BlueZBus(std::move(connection)));
    if (bus->wakeFd_ < 0) return nullptr;
    makeVariantConnectionFirst();
    bus->thread_ = std::thread([raw = bus.get()] { raw->run(); });
    return bus;
}

BlueZBus::BlueZBus(std::unique_ptr<sdbus::IConnection> connection)
    : connection_(std::move(connection)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

BlueZBus::~BlueZBus() {
    stop();
    // Slots and proxies go before the connection they belong to.
    matches_.clear();
    proxies_.clear();
    connection_.reset();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void BlueZBus::post(Work work) {
    if (stopping_) return;
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void BlueZBus::stop() {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

sdbus::IProxy& BlueZBus::proxy(const std::string& path) {
    auto& slot = proxies_[path];
    if (!slot) slot = sdbus::createProxy(*connection_, "org.bluez", path);
    return *slot;
}

void BlueZBus::addMatch(const std::string& rule, std::function<void(sdbus::Message&)> handler) {
    // A message of an unexpected shape must not unwind through sd-bus.
    matches_.push_back(connection_->addMatch(rule, [handler = std::move(handler)](sdbus::Message& message) {
        try {
            handler(message);
        } catch (const std::exception& e) {
            logDebug("BlueZ: signal on " + message.getPath() + " dropped: " + e.what());
        }
    }));
}

bool BlueZBus::runPendingWork() {
    std::deque<Work> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(work_);
    }
    for (auto& work : batch) {
        if (stopping_) return false;
        try {
            work(*this);
        } catch (const sdbus::Error& e) {
            logDebug("BlueZ: call refused (" + e.getName() + ")");
        } catch (const std::exception& e) {
            logDebug(std::string("BlueZ: work failed: ") + e.what());
        }
    }
    return !batch.empty();
}

void BlueZBus::run() {
    while (!stopping_) {
        runPendingWork();
        // Handle every message already read before polling again.
        try {
            while (!stopping_ && connection_->processPendingRequest()) {
            }
        } catch (const std::exception& e) {
            // A handler's fault or a message we cannot read: drop it, keep the bus.
            logDebug(std::string("BlueZ: message dropped: ") + e.what());
            continue;
        }
        if (stopping_) break;
        const auto data = connection_->getEventLoopPollData();
        pollfd fds[2] = {{data.fd, data.events, 0}, {wakeFd_, POLLIN, 0}};
        int timeoutMs = -1;
        if (const auto relative = data.getRelativeTimeout())
            timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*relative).count());
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read(wakeFd_, &count, sizeof count);
        }
    }
}

}  // namespace platform
