// The simulated accessory world of the tests, installed as the shared
// AccessoryManager: the fake devices connected to the phone, in the order
// they came. Adding a device connects it (a new Accessory object and a
// connect notification), removing it disconnects it (its streams end, its
// accessory's delegate and the disconnect notification hear it, from the
// main queue). Sessions come from the devices; bytes move on the
// environment's own serial queue, at the scheduler's time.
//
// Made by the test; every operation is safe from any thread.
#pragma once

#include "Platform/Accessory/AccessoryManager.h"
#include "Platform/Accessory/Fake/FakeAccessoryDevice.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class FakeAccessoryEnvironment : public AccessoryManager,
                                 public std::enable_shared_from_this<FakeAccessoryEnvironment> {
public:
    // Makes an environment with no device and installs it as the shared
    // manager until AccessoryManager::setSharedAccessoryManager is called again.
    static std::shared_ptr<FakeAccessoryEnvironment> install();

    void addDevice(const std::shared_ptr<FakeAccessoryDevice>& device);
    void removeDevice(const std::shared_ptr<FakeAccessoryDevice>& device);
    std::vector<std::shared_ptr<FakeAccessoryDevice>> devices() const;
    // The next listing throws std::runtime_error(what), as a failing system
    // call inside the caller's poll would.
    void failNextListing(std::string what);

    std::vector<std::shared_ptr<Accessory>> connectedAccessories() const override;
    std::shared_ptr<AccessorySession> openSession(const std::shared_ptr<Accessory>& accessory,
                                                  const std::string& protocolString) override;

private:
    FakeAccessoryEnvironment();

    std::shared_ptr<TaskQueue> queue_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeAccessoryDevice>> devices_;
    unsigned nextConnectionID_ = 1;
    mutable std::string listingFailure_;
};

}  // namespace platform
