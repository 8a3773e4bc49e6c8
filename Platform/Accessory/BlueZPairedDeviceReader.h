// BlueZPairedDeviceReader: reads the devices BlueZ holds as paired or bonded
// with one adapter (org.bluez.Device1 "Paired" / "Bonded") from BlueZ's
// object manager on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set). Each
// read is one synchronous GetManagedObjects call with a short timeout on a
// connection of its own, so it never touches the Bluetooth LE central's bus
// thread. No system bus, no bluetoothd, or an answer of the wrong shape gives
// an empty list (and one debug line per change of state), never an exception;
// a failed connection is opened again on the next read, so bluetoothd may
// start or restart at any time.
//
// Owned by BlueZRfcommDeviceSource; used from one thread at a time (the
// accessory manager's refresh queue).
#pragma once

#include "Platform/Accessory/RfcommDeviceSource.h"

#include <memory>
#include <string>
#include <vector>

namespace sdbus {
class IConnection;
class IProxy;
}  // namespace sdbus

namespace platform {

class BlueZPairedDeviceReader {
public:
    BlueZPairedDeviceReader();
    ~BlueZPairedDeviceReader();
    BlueZPairedDeviceReader(const BlueZPairedDeviceReader&) = delete;
    BlueZPairedDeviceReader& operator=(const BlueZPairedDeviceReader&) = delete;

    // The paired devices of the adapter at `adapterPath` ("/org/bluez/hci0").
    std::vector<RfcommPairedDevice> read(const std::string& adapterPath);

private:
    void report(bool ok, const std::string& why);

    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> proxy_;
    bool lastOk_ = true;
};

}  // namespace platform
