/*
 * Chooses which backend a new central comes from. An installed factory comes first; without one,
 * BlueZ is tried, and the unavailable central is the fallback. The factory and its generation
 * count share one mutex, so the two change together.
 */
#include "Platform/Bluetooth/BluetoothCentral.h"

#include "Platform/Bluetooth/BlueZBluetoothCentral.h"
#include "Platform/Bluetooth/UnavailableBluetoothCentral.h"

#include <mutex>

namespace platform {

namespace {

// As function-local statics, the mutex, factory and count are built on first use, so setFactory
// also works during another file's static initialisation.
std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

BluetoothCentral::Factory& installedFactory() {
    static BluetoothCentral::Factory factory;
    return factory;
}

std::uint64_t& installedGeneration() {
    static std::uint64_t generation = 0;
    return generation;
}

}  // namespace

BluetoothCentral::~BluetoothCentral() = default;

std::shared_ptr<BluetoothCentral> BluetoothCentral::make(std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                         std::shared_ptr<TaskQueue> queue) {
    Factory factory;
    {
        std::lock_guard lock(factoryMutex());
        factory = installedFactory();
    }
    // Called on a copy with the lock released, so a factory may itself use setFactory without
    // deadlocking on the non-recursive mutex.
    if (factory) return factory(std::move(delegate), std::move(queue));
    // BlueZ need not run yet: the central follows org.bluez and its adapters.
    if (auto central = BlueZBluetoothCentral::make(delegate, queue)) return central;
    return UnavailableBluetoothCentral::make(std::move(delegate), std::move(queue));
}

void BluetoothCentral::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex());
    installedFactory() = std::move(factory);
    ++installedGeneration();
}

std::uint64_t BluetoothCentral::backendGeneration() {
    std::lock_guard lock(factoryMutex());
    return installedGeneration();
}

}  // namespace platform
