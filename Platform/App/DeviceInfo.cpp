/*
 * Answers from a process-wide override when one is set, otherwise from a description of the
 * running kernel that is read once, on first need, and kept.
 */
#include "Platform/App/DeviceInfo.h"

#include <sys/utsname.h>

#include <mutex>

namespace platform {

namespace {
std::mutex& deviceMutex() {
    static std::mutex m;
    return m;
}
std::optional<DeviceDescription>& overrideSlot() {
    static std::optional<DeviceDescription> slot;
    return slot;
}
DeviceDescription systemDescription() {
    DeviceDescription d;
    d.model = "Linux";
    struct utsname name {};
    // If uname fails, the machine name and version stay empty and the model is still "Linux".
    if (uname(&name) == 0) {
        d.machineName = name.machine;
        d.systemVersion = name.release;
    }
    return d;
}
}  // namespace

DeviceDescription DeviceInfo::current() {
    {
        std::lock_guard lock(deviceMutex());
        if (overrideSlot()) return *overrideSlot();
    }
    static const DeviceDescription real = systemDescription();
    return real;
}

void DeviceInfo::setCurrent(std::optional<DeviceDescription> description) {
    std::lock_guard lock(deviceMutex());
    overrideSlot() = std::move(description);
}

}  // namespace platform
