/*
 * Keeps a locked list of simulated devices and presents it through the accessory manager
 * interface. Adding a device attaches it to the shared serial queue under a fresh connection
 * number, removing one detaches it, and both then post the announcement to the main queue. Listing
 * and opening sessions work on a snapshot of the list, so device code is called there without the
 * mutex held.
 */
#include "Platform/Accessory/Fake/FakeAccessoryEnvironment.h"

#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace platform {

FakeAccessoryEnvironment::FakeAccessoryEnvironment()
    : queue_(Scheduler::current()->makeSerialQueue("FakeAccessoryEnvironment")) {}

std::shared_ptr<FakeAccessoryEnvironment> FakeAccessoryEnvironment::install() {
    std::shared_ptr<FakeAccessoryEnvironment> environment(new FakeAccessoryEnvironment());
    AccessoryManager::setSharedAccessoryManager(environment);
    return environment;
}

void FakeAccessoryEnvironment::addDevice(const std::shared_ptr<FakeAccessoryDevice>& device) {
    {
        std::lock_guard lock(mutex_);
        // A device already in the list keeps its connection: no new number is used up and no
        // second connect is announced.
        if (std::find(devices_.begin(), devices_.end(), device) != devices_.end()) return;
        devices_.push_back(device);
        device->attach(weak_from_this(), queue_, nextConnectionID_++);
    }
    std::weak_ptr<FakeAccessoryEnvironment> weak = weak_from_this();
    Scheduler::current()->mainQueue().post([weak, accessory = device->accessory()] {
        if (auto self = weak.lock()) self->announceConnect(accessory);
    });
}

void FakeAccessoryEnvironment::removeDevice(const std::shared_ptr<FakeAccessoryDevice>& device) {
    std::shared_ptr<Accessory> accessory;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(devices_.begin(), devices_.end(), device);
        if (it == devices_.end()) return;
        devices_.erase(it);
        // Taken before detach() so the announcement carries the accessory the device had while it
        // was listed.
        accessory = device->accessory();
    }
    device->detach();
    std::weak_ptr<FakeAccessoryEnvironment> weak = weak_from_this();
    Scheduler::current()->mainQueue().post([weak, accessory] {
        if (auto self = weak.lock()) self->announceDisconnect(accessory);
    });
}

std::vector<std::shared_ptr<FakeAccessoryDevice>> FakeAccessoryEnvironment::devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

void FakeAccessoryEnvironment::failNextListing(std::string what) {
    std::lock_guard lock(mutex_);
    // An empty stored text means no failure is armed, so an empty argument is replaced to make the
    // next listing throw all the same.
    listingFailure_ = what.empty() ? std::string("listing failed") : std::move(what);
}

std::vector<std::shared_ptr<Accessory>> FakeAccessoryEnvironment::connectedAccessories() const {
    {
        // The lock has its own scope because devices() below takes the same non-recursive mutex.
        // The exchange clears the text as it throws, so one armed failure hits one listing.
        std::lock_guard lock(mutex_);
        if (!listingFailure_.empty()) throw std::runtime_error(std::exchange(listingFailure_, std::string()));
    }
    std::vector<std::shared_ptr<Accessory>> out;
    for (const auto& device : devices())
        if (auto accessory = device->accessory()) out.push_back(accessory);
    return out;
}

std::shared_ptr<AccessorySession> FakeAccessoryEnvironment::openSession(const std::shared_ptr<Accessory>& accessory,
                                                                        const std::string& protocolString) {
    for (const auto& device : devices())
        if (device->accessory() == accessory) return device->openSession(accessory, protocolString);
    return nullptr;
}

}  // namespace platform
