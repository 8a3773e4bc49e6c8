// The interface on which the channel controller reports Bluetooth classic
// scan and connection events upward, to the protocol controller. All
// optional, each called only when answered. Accessories travel as object
// references. Called on the thread the Bluetooth classic link reports on.
// Held weakly.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trovix {

class CH3_BTv2ScanAndConnectionDelegate {
public:
    enum class Operation {
        onBTv2ScanTimeout,
        onBTv2DeviceConnected,
        onBTv2DeviceDisconnected,
        onBTv2DeviceListRefresh,
        onBTv2Error,
        Count
    };

    explicit CH3_BTv2ScanAndConnectionDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : answered_(answered) {}
    virtual ~CH3_BTv2ScanAndConnectionDelegate();
    bool answers(Operation op) const { return answered_.answers(op); }

    // the scan ended without finding an accessory
    virtual void onBTv2ScanTimeout();
    // the session is open and the link is up
    virtual void onBTv2DeviceConnected();
    // the connected accessory went away
    virtual void onBTv2DeviceDisconnected();
    // onBTv2DeviceListRefresh:foundDevices: (connected accessory or none, found list)
    virtual void onBTv2DeviceListRefresh(const platform::ObjectRef& connectedDevice,
                                         const std::vector<platform::ObjectRef>& foundDevices);
    // a Bluetooth classic link error
    virtual void onBTv2Error(int code);

private:
    CH3_OptionalOperations<Operation> answered_;
};

}  // namespace trovix
