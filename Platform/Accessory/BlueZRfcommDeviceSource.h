// BlueZRfcommDeviceSource: the accessory manager's view of the system on
// Linux. The adapter is BlueZ's first (hci_get_route), looked for again on
// every probe so that a dongle plugged in or replaced later is picked up;
// links come from the kernel's connection list, records from SDP, names from
// the remote-name request, paired devices from BlueZ's own device list
// (BlueZPairedDeviceReader), and sessions from a non-blocking RFCOMM connect
// that waits at most kConnectTimeout for the link.
//
// Owned by RfcommAccessoryManager; see RfcommDeviceSource for threads.
#pragma once

#include "Platform/Accessory/BlueZPairedDeviceReader.h"
#include "Platform/Accessory/RfcommDeviceSource.h"
#include "Platform/Records/Hex.h"

#include <atomic>
#include <chrono>

namespace platform {

class BlueZRfcommDeviceSource : public RfcommDeviceSource {
public:
    // Paging an absent device takes about 5 s; its RFCOMM set-up comes on top.
    static constexpr std::chrono::milliseconds kConnectTimeout{8000};

    // True when the kernel has Bluetooth (RFCOMM sockets can be made).
    static bool kernelHasBluetooth(std::string* why);
    // One service record from its SDP attribute-list bytes; nothing when they
    // do not parse.
    static std::optional<RfcommServiceRecord> recordFromSdpBytes(const Bytes& attributeList);

    bool probeAdapter() override;
    std::vector<RfcommPairedDevice> pairedDevices() override;
    std::vector<std::string> openLinks() override;
    std::optional<std::vector<RfcommServiceRecord>> serviceRecords(const std::string& address) override;
    std::string remoteName(const std::string& address) override;
    int connect(const std::string& address, int channel) override;

private:
    std::atomic<int> adapter_{-1};
    BlueZPairedDeviceReader paired_;
};

}  // namespace platform
