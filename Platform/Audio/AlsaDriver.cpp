/*
 * Holds the one driver the process shares, made on first use and guarded by a mutex. Callers get
 * their own shared pointer, so a driver replaced through setShared lives on until its last holder
 * lets go.
 */
#include "Platform/Audio/AlsaDriver.h"

#include "Platform/Audio/AlsaLibDriver.h"

#include <mutex>

namespace platform {

namespace {
std::mutex& driverMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<AlsaDriver>& installedDriver() {
    static std::shared_ptr<AlsaDriver> d;
    return d;
}
}  // namespace

AlsaDriver::~AlsaDriver() = default;

std::shared_ptr<AlsaDriver> AlsaDriver::shared() {
    std::lock_guard lock(driverMutex());
    auto& d = installedDriver();
    if (!d) d = std::make_shared<AlsaLibDriver>();
    return d;
}

void AlsaDriver::setShared(std::shared_ptr<AlsaDriver> driver) {
    std::lock_guard lock(driverMutex());
    installedDriver() = std::move(driver);
}

}  // namespace platform
