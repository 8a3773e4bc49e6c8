// RfcommDeviceSource: what RfcommAccessoryManager asks of the system about
// Bluetooth classic devices: whether an adapter is there, which devices are
// paired with it, which have an open link, their SDP records and names, and
// RFCOMM connections. The real one (BlueZRfcommDeviceSource) uses BlueZ's
// libbluetooth and BlueZ's device list on the system bus; tests hand the
// manager a fake.
//
// The manager calls everything but `connect` on its own refresh queue, one
// call at a time, and `connect` on the thread that opens a session. Calls
// may block for as long as the radio needs (a page of an absent device takes
// seconds); none throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One SDP service record, as far as the accessory layer reads it.
struct RfcommServiceRecord {
    std::string serviceName;
    std::vector<std::uint16_t> serviceClasses;  // 16-bit class UUIDs
    int rfcommChannel = -1;                     // -1: no RFCOMM in its protocol list
};

// A device the system holds as paired (or bonded) with the adapter.
struct RfcommPairedDevice {
    std::string address;  // "00:11:22:33:44:55", upper case
    std::string name;     // the system's name for it; may be empty
};

class RfcommDeviceSource {
public:
    virtual ~RfcommDeviceSource();

    // Looks for the adapter again (it may have been plugged in or removed
    // since the last call); true when there is one now.
    virtual bool probeAdapter() = 0;
    // The devices paired with the adapter; empty when the system cannot say.
    virtual std::vector<RfcommPairedDevice> pairedDevices() = 0;
    // Addresses with an open link (ACL) on the adapter.
    virtual std::vector<std::string> openLinks() = 0;
    // The device's RFCOMM service records; nothing when the device did not
    // answer (absent, out of range, refused).
    virtual std::optional<std::vector<RfcommServiceRecord>> serviceRecords(const std::string& address) = 0;
    // The device's own name, asked over the air; empty when it does not answer.
    virtual std::string remoteName(const std::string& address) = 0;
    // A connected, non-blocking RFCOMM socket to `channel` of the device, or
    // -1 when the connection fails or is not up within a bounded time.
    virtual int connect(const std::string& address, int channel) = 0;
};

}  // namespace platform
