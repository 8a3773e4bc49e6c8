// The far side of a FakeBluetoothDevice: what runs "inside" the simulated
// device (a simulated card reader) and hears what the phone does to it.
// Every operation has an empty default. Called on the queue of the central
// that acted (for writes: in the order they were written). The device holds
// its peer weakly.
#pragma once

#include "Platform/Bluetooth/BluetoothPeripheral.h"
#include "Platform/Bluetooth/BluetoothUUID.h"
#include "Platform/Records/Hex.h"
#include "Platform/Dispatch/SchedulerTime.h"

namespace platform {

class FakeBluetoothDevice;

// One write the phone made to a fake device.
struct FakeBluetoothWrite {
    BluetoothUUID characteristic;
    Bytes data;
    BluetoothWriteType type = BluetoothWriteType::WithResponse;
    TimePoint at{};  // scheduler time of the write call
};

class FakeBluetoothDevicePeer {
public:
    virtual ~FakeBluetoothDevicePeer();

    virtual void deviceDidConnect(FakeBluetoothDevice& device);
    virtual void deviceDidDisconnect(FakeBluetoothDevice& device);
    virtual void deviceDidReceiveWrite(FakeBluetoothDevice& device, const FakeBluetoothWrite& write);
    virtual void deviceDidChangeNotifications(FakeBluetoothDevice& device, const BluetoothUUID& characteristic,
                                              bool enabled);
};

}  // namespace platform
