/*
 * Keeps the adapter state, the devices and weak references to the centrals under one mutex, and
 * passes each change on to the centrals still alive. A change is stored first and announced after
 * the lock is released, so a central can call back into the environment without deadlock. Centrals
 * come from makeCentral, either directly or through the factory that install registers.
 */
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"

#include "Platform/Bluetooth/Fake/FakeBluetoothCentral.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace platform {

std::shared_ptr<FakeBluetoothEnvironment> FakeBluetoothEnvironment::install() {
    auto environment = std::make_shared<FakeBluetoothEnvironment>();
    // The lambda holds the environment strongly, so it lives as long as the factory stays
    // installed, even if the caller drops its pointer.
    BluetoothCentral::setFactory(
        [environment](std::weak_ptr<BluetoothCentralDelegate> delegate, std::shared_ptr<TaskQueue> queue) {
            return std::static_pointer_cast<BluetoothCentral>(
                environment->makeCentral(std::move(delegate), std::move(queue)));
        });
    return environment;
}

FakeBluetoothEnvironment::FakeBluetoothEnvironment() = default;

BluetoothCentralState FakeBluetoothEnvironment::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void FakeBluetoothEnvironment::setState(BluetoothCentralState state) {
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    for (const auto& central : centrals()) central->adapterStateChanged(state);
}

void FakeBluetoothEnvironment::addDevice(const std::shared_ptr<FakeBluetoothDevice>& device) {
    if (!device) return;
    {
        std::lock_guard lock(mutex_);
        // Adding a device that is already present changes nothing, and the centrals are not told
        // again.
        if (std::find(devices_.begin(), devices_.end(), device) != devices_.end()) return;
        devices_.push_back(device);
    }
    device->attach(weak_from_this());
    for (const auto& central : centrals()) central->deviceAdded(device);
}

void FakeBluetoothEnvironment::removeDevice(const std::shared_ptr<FakeBluetoothDevice>& device) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(devices_.begin(), devices_.end(), device);
        if (it == devices_.end()) return;
        devices_.erase(it);
    }
    // The links drop while the device is still attached; its environment is cleared afterwards. A
    // device that was not present has already returned above.
    for (const auto& central : centrals()) central->deviceLinkLost(device);
    device->attach({});
}

bool FakeBluetoothEnvironment::hasDevice(const FakeBluetoothDevice& device) const {
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_)
        if (d.get() == &device) return true;
    return false;
}

std::vector<std::shared_ptr<FakeBluetoothDevice>> FakeBluetoothEnvironment::devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

std::shared_ptr<FakeBluetoothDevice> FakeBluetoothEnvironment::deviceWithIdentifier(
    const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_)
        if (d->identifier() == identifier) return d;
    return nullptr;
}

std::shared_ptr<FakeBluetoothCentral> FakeBluetoothEnvironment::makeCentral(
    std::weak_ptr<BluetoothCentralDelegate> delegate, std::shared_ptr<TaskQueue> queue) {
    if (!queue) queue = Scheduler::current()->makeSerialQueue("FakeBluetoothCentral");
    // state() locks mutex_ itself and std::mutex is not recursive, so it must be read before the
    // lock below. weak_from_this() is empty unless a shared_ptr owns the environment.
    auto central = FakeBluetoothCentral::make(weak_from_this(), std::move(delegate), std::move(queue), state());
    std::lock_guard lock(mutex_);
    centrals_.push_back(central);
    return central;
}

std::vector<std::shared_ptr<FakeBluetoothCentral>> FakeBluetoothEnvironment::centrals() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<FakeBluetoothCentral>> alive;
    // Locking each weak pointer gives the caller shared ownership, so no central can die while the
    // returned list is walked.
    for (const auto& weak : centrals_)
        if (auto c = weak.lock()) alive.push_back(std::move(c));
    return alive;
}

}  // namespace platform
