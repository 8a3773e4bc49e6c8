// RfcommAccessoryManager: the Linux backend of the accessory layer, on BlueZ
// (Bluetooth classic, RFCOMM).
//
// Candidates are the devices paired with the adapter in BlueZ, the addresses
// the host app names as its paired readers (`setPairedReaderAddresses`) and
// the devices with an open link. A candidate is listed when SDP finds RFCOMM
// records on it; its name is the system's name for it (else the remote-name
// request), its protocol strings the records' service names plus "Bluetooth
// SPP" for a Serial Port (0x1101) record, the serial-port records first.
//
// The refresh runs every 1.0 s on a queue of its own and fills a cache,
// which `connectedAccessories` reads:
//   - a listed reader keeps one Accessory object while it stays a candidate
//     (paired, named, or linked) or has a session open, whatever its link
//     does; it is not queried again meanwhile;
//   - a candidate that does not answer SDP (or has no RFCOMM record) is asked
//     again after 2 s, then after a gap that doubles up to one minute; a link
//     that opens asks it again at once;
//   - a listed reader that is no candidate any more, without a session, is
//     dropped with a disconnect; so is every reader without a session when
//     the adapter goes. The adapter is looked for on every refresh, so one
//     plugged in later (or replaced) is found without a restart.
// A session is an RFCOMM socket to the channel of the record that gave the
// protocol string (for "Bluetooth SPP" and for a name several records share:
// the serial-port record's), connected before `openSession` answers, so a
// refused connect is "no session" and never a session that ends at once.
// `openSession` thus blocks its caller while the link comes up (at most
// BlueZRfcommDeviceSource::kConnectTimeout). A session's hang-up drops the
// reader with a disconnect; the next refresh lists it anew if it answers.
//
// Needs Bluetooth in the kernel. Without it (EAFNOSUPPORT) it lists nothing,
// opens no session and writes one log line. Without an adapter it lists
// nothing and logs once until one appears. Socket, SDP and D-Bus failures
// become an empty list or no session, never exceptions. The kit does not
// pair: readers are bonded through the system's own tools.
//
// Process-wide through AccessoryManager::sharedAccessoryManager; any thread.
#pragma once

#include "Platform/Accessory/AccessoryManager.h"
#include "Platform/Accessory/RfcommDeviceSource.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Dispatch/TaskHandle.h"
#include "Platform/Dispatch/TaskQueue.h"
#include "Platform/Records/Hex.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

class RfcommSocket;

class RfcommAccessoryManager : public AccessoryManager,
                               public std::enable_shared_from_this<RfcommAccessoryManager> {
public:
    using ServiceRecord = RfcommServiceRecord;
    static constexpr std::uint16_t kSerialPortClass = 0x1101;
    static constexpr const char* kSerialPortProtocolString = "Bluetooth SPP";
    static constexpr Duration kRefreshInterval = std::chrono::seconds(1);
    static constexpr Duration kFirstRetryDelay = std::chrono::seconds(2);
    static constexpr Duration kMaxRetryDelay = std::chrono::minutes(1);

    // Probes the kernel, and starts the refresh over BlueZ when it has
    // Bluetooth.
    static std::shared_ptr<RfcommAccessoryManager> make();
    // The refresh over `source`, on the current scheduler (tests).
    static std::shared_ptr<RfcommAccessoryManager> makeWithSource(std::shared_ptr<RfcommDeviceSource> source);
    ~RfcommAccessoryManager() override;

    // The host app's paired readers ("00:11:22:33:44:55"); malformed ones are
    // ignored. Process-wide; an empty list clears it.
    static void setPairedReaderAddresses(std::vector<std::string> addresses);
    // True when the kernel has Bluetooth (an adapter may still be missing).
    bool isAvailable() const { return available_; }

    std::vector<std::shared_ptr<Accessory>> connectedAccessories() const override;
    std::shared_ptr<AccessorySession> openSession(const std::shared_ptr<Accessory>& accessory,
                                                  const std::string& protocolString) override;

    // ---- The pieces, for tests
    // One service record from its SDP attribute-list bytes; nothing when they
    // do not parse.
    static std::optional<ServiceRecord> serviceRecordFromSdpBytes(const Bytes& attributeList);
    // Protocol strings of a device's records (RFCOMM records only): the
    // serial-port records' first, then the others', in record order, each once.
    static std::vector<std::string> protocolStringsForRecords(const std::vector<ServiceRecord>& records);
    // The RFCOMM channel for a protocol string, or -1; a serial-port record
    // wins over others of the same name.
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
        std::vector<std::weak_ptr<RfcommSocket>> sessions;
        bool hasOpenSession();
    };
    // When an unanswered candidate is asked again.
    struct Retry {
        TimePoint due;
        Duration delay;
    };
    RfcommAccessoryManager() = default;
    void start(std::shared_ptr<RfcommDeviceSource> source);
    void refresh();
    // Asks a candidate's records and lists it when it has RFCOMM ones.
    void query(const std::string& address, const std::string& knownName, TimePoint now);
    void dropped(const std::shared_ptr<Accessory>& accessory);
    void post(std::function<void(RfcommAccessoryManager&)> announce);

    bool available_ = false;
    std::shared_ptr<RfcommDeviceSource> source_;
    std::shared_ptr<TaskQueue> queue_;
    TaskHandle refresher_;
    // Refresh queue only.
    std::optional<bool> adapterPresent_;
    std::set<std::string> lastLinks_;
    std::map<std::string, Retry> retries_;
    // Any thread.
    mutable std::mutex mutex_;
    std::map<std::string, Device> devices_;  // by address
    unsigned nextConnectionID_ = 1;
};

}  // namespace platform
