// RfcommAccessoryManager: the Linux backend of the accessory layer, on BlueZ's
// libbluetooth (Bluetooth classic, RFCOMM).
//
// Candidates are the devices with an open link on the first adapter plus the
// addresses the host app names as its paired readers
// (`setPairedReaderAddresses`). A candidate is listed when SDP finds RFCOMM
// records on it; its name comes from the remote-name request, its protocol
// strings from the records' service names plus "Bluetooth SPP" for a Serial
// Port (0x1101) record. The queries run every 1.0 s on a queue of their own
// and fill a cache, which `connectedAccessories` reads. A session is a
// non-blocking RFCOMM socket to the channel of the record that gave the
// protocol string, with RfcommStreams over it; a hang-up ends the streams
// and announces the disconnect.
//
// Needs Bluetooth in the kernel and an adapter, and the reader paired with
// the system. Without them (EAFNOSUPPORT, no adapter) it lists nothing,
// opens no session and writes one log line. Socket and SDP failures become
// an empty list or no session, never exceptions.
//
// Process-wide through AccessoryManager::sharedAccessoryManager; any thread.
#pragma once

#include "Platform/Accessory/AccessoryManager.h"
#include "Platform/Dispatch/TaskHandle.h"
#include "Platform/Dispatch/TaskQueue.h"
#include "Platform/Records/Hex.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class RfcommAccessoryManager : public AccessoryManager,
                               public std::enable_shared_from_this<RfcommAccessoryManager> {
public:
    // One SDP service record, as far as this backend reads it.
    struct ServiceRecord {
        std::string serviceName;
        std::vector<std::uint16_t> serviceClasses;  // 16-bit class UUIDs
        int rfcommChannel = -1;                     // -1: no RFCOMM in its protocol list
    };
    static constexpr std::uint16_t kSerialPortClass = 0x1101;
    static constexpr const char* kSerialPortProtocolString = "Bluetooth SPP";

    // Probes the kernel and the adapter, and starts the queries when both
    // are there.
    static std::shared_ptr<RfcommAccessoryManager> make();
    ~RfcommAccessoryManager() override;

    // The host app's paired readers ("00:11:22:33:44:55"); malformed ones are ignored.
    static void setPairedReaderAddresses(std::vector<std::string> addresses);
    bool isAvailable() const { return available_; }

    std::vector<std::shared_ptr<Accessory>> connectedAccessories() const override;
    std::shared_ptr<AccessorySession> openSession(const std::shared_ptr<Accessory>& accessory,
                                                  const std::string& protocolString) override;

    // ---- The pieces, for tests
    // One service record from its SDP attribute-list bytes; nothing when they
    // do not parse.
    static std::optional<ServiceRecord> serviceRecordFromSdpBytes(const Bytes& attributeList);
    // Protocol strings of a device's records (RFCOMM records only), in record
    // order, each once.
    static std::vector<std::string> protocolStringsForRecords(const std::vector<ServiceRecord>& records);
    // The RFCOMM channel for a protocol string, or -1.
    static int channelForProtocol(const std::vector<ServiceRecord>& records, const std::string& protocolString);
    // A session over an already connected socket; `onHangUp` runs once when
    // it hangs up. Takes the descriptor.
    static std::shared_ptr<AccessorySession> sessionOverSocket(const std::shared_ptr<Accessory>& accessory,
                                                               const std::string& protocolString, int fd,
                                                               std::function<void()> onHangUp);

private:
    struct Device {
        std::shared_ptr<Accessory> accessory;
        std::vector<ServiceRecord> records;
    };
    RfcommAccessoryManager() = default;
    void refresh();
    void deviceGone(const std::string& address);

    bool available_ = false;
    int adapter_ = -1;
    std::shared_ptr<TaskQueue> queue_;
    TaskHandle refresher_;
    mutable std::mutex mutex_;
    std::map<std::string, Device> devices_;  // by address, in listing order of connection id
    unsigned nextConnectionID_ = 1;
};

}  // namespace platform
