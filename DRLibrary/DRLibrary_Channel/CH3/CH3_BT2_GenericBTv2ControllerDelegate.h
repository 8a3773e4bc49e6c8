// What the Bluetooth classic link controller reports to the channel
// controller: scan time-out, found-list changes, the session opened, the
// accessory gone, raw bytes sent and received, routed bytes received, and
// link errors. Implemented by CH3_GenericChannelController. All optional;
// called only when answered. Called on the thread the link reports on (its
// scan and connect events on the thread that started them, received bytes on
// the accessory session's thread). Held weakly.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Records/Hex.h"
#include "Platform/Records/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trovix {

class CH3_BT2_GenericBTv2ControllerDelegate {
public:
    enum class Operation {
        onBTv2ScanTimeout,
        onBTv2DeviceListRefresh,
        onBTv2DeviceConnectedAndOpenedSession,
        onBTv2DeviceDisconnected,
        onBTv2RawDataSent,
        onBTv2RawDataReceived,
        onBTv2DataReceived,
        onBTv2Error,
        Count
    };

    explicit CH3_BT2_GenericBTv2ControllerDelegate(
        CH3_OptionalOperations<Operation> answered = CH3_OptionalOperations<Operation>::all())
        : answered_(answered) {}
    virtual ~CH3_BT2_GenericBTv2ControllerDelegate();
    bool answers(Operation op) const { return answered_.answers(op); }

    // the scan ended without finding an accessory
    virtual void onBTv2ScanTimeout();
    // onBTv2DeviceListRefresh:foundDevices:
    virtual void onBTv2DeviceListRefresh(const platform::ObjectRef& connectedDevice,
                                         const std::vector<platform::ObjectRef>& foundDevices);
    // the session is open and the link is up
    virtual void onBTv2DeviceConnectedAndOpenedSession();
    // the connected accessory went away
    virtual void onBTv2DeviceDisconnected();
    // raw bytes sent (not sent by the link)
    virtual void onBTv2RawDataSent(const platform::Bytes& data);
    // raw bytes received
    virtual void onBTv2RawDataReceived(const platform::Bytes& data);
    // received bytes after the link's routing
    virtual void onBTv2DataReceived(const platform::Bytes& data);
    // 0 no session, 1 accessory not connected, 2 a stream write failed
    virtual void onBTv2Error(int code);

private:
    CH3_OptionalOperations<Operation> answered_;
};

}  // namespace trovix
