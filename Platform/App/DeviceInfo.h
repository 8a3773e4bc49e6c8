// What the host device says about itself: its hardware machine name (on a
// phone "iPhone10,3"), its model text ("iPhone", "iPad") and its system
// version. On Linux the real backend reports the kernel's machine name
// (uname), the model "Linux" and the kernel release. A test, or a host app
// that wants the driver to behave as on a given device, replaces the answer
// process-wide with setCurrent(); setCurrent(std::nullopt) brings the real
// one back. Thread-safe.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct DeviceDescription {
    std::string machineName;
    std::string model;
    std::string systemVersion;
};

class DeviceInfo {
public:
    static DeviceDescription current();
    static void setCurrent(std::optional<DeviceDescription> description);

    static std::string machineName() { return current().machineName; }
    static std::string model() { return current().model; }
    static std::string systemVersion() { return current().systemVersion; }
};

}  // namespace platform
