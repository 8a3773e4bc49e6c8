/*
 * Gives each callback an empty body, so a simulated device overrides only the events it reacts to,
 * and defines the virtual destructor out of line.
 */
#include "Platform/Bluetooth/Fake/FakeBluetoothDevicePeer.h"

namespace platform {

FakeBluetoothDevicePeer::~FakeBluetoothDevicePeer() = default;

void FakeBluetoothDevicePeer::deviceDidConnect(FakeBluetoothDevice&) {}
void FakeBluetoothDevicePeer::deviceDidDisconnect(FakeBluetoothDevice&) {}
void FakeBluetoothDevicePeer::deviceDidReceiveWrite(FakeBluetoothDevice&, const FakeBluetoothWrite&) {}
void FakeBluetoothDevicePeer::deviceDidChangeNotifications(FakeBluetoothDevice&, const BluetoothUUID&, bool) {}

}  // namespace platform
