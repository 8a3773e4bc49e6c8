// One simulated Bluetooth LE device in a FakeBluetoothEnvironment, with the
// knobs a test turns: what it advertises (services, local name, signal
// strength, how often, or a raw advertisement record), its GATT table, how a
// connection attempt ends and after how long, how long discoveries, write
// confirmations, signal-strength reads and notifications take, whether
// notifications arrive split into pieces, and failures (failed connects,
// refused writes, link loss, a cancel that comes too late).
//
// The device side: `notify` sends bytes on a characteristic to every central
// connected with notifications on; `disconnect` drops the link. Writes the
// phone makes are recorded (`writes`) and handed to the peer.
//
// Made by the test (shared), added to an environment. Every knob and query is
// safe from any thread; a changed knob applies to what happens next.
#pragma once

#include "Platform/Bluetooth/BluetoothError.h"
#include "Platform/Bluetooth/BluetoothUUID.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothDevicePeer.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Records/Value.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class FakeBluetoothEnvironment;
class FakeBluetoothCentral;

class FakeBluetoothDevice : public std::enable_shared_from_this<FakeBluetoothDevice> {
public:
    struct Characteristic {
        BluetoothUUID uuid;
        unsigned properties = 0;  // BluetoothCharacteristic::Property flags
    };
    struct Service {
        BluetoothUUID uuid;
        std::vector<Characteristic> characteristics;
    };
    enum class ConnectResult { Succeed, Fail, NoAnswer };

    // An empty identifier gets a fresh one ("00000000-0000-4000-8000-" and a
    // 12-digit serial number).
    explicit FakeBluetoothDevice(std::string identifier = {});
    FakeBluetoothDevice(const FakeBluetoothDevice&) = delete;
    FakeBluetoothDevice& operator=(const FakeBluetoothDevice&) = delete;

    const std::string& identifier() const { return identifier_; }

    // ---- Advertising
    std::optional<std::string> name() const;
    void setName(std::optional<std::string> name);
    int rssi() const;  // dBm; 127 means "not available"
    void setRssi(int rssi);
    std::vector<BluetoothUUID> advertisedServices() const;
    void setAdvertisedServices(std::vector<BluetoothUUID> services);
    // Replaces the advertisement record the central reports (scan filtering
    // still uses advertisedServices); nullopt goes back to the built one.
    void setAdvertisementData(std::optional<Dictionary> data);
    // The record as a central reports it.
    Dictionary advertisementData() const;
    bool isAdvertising() const;
    void setAdvertising(bool advertising);
    Duration advertisingInterval() const;  // default 100 ms
    void setAdvertisingInterval(Duration interval);

    // ---- GATT table, in the order discovery reports it
    std::vector<Service> services() const;
    void setServices(std::vector<Service> services);

    // ---- Connections
    ConnectResult connectResult() const;
    void setConnectResult(ConnectResult result);
    Duration connectDelay() const;  // default 50 ms
    void setConnectDelay(Duration delay);
    // The cancel of a pending connection arrives too late: the connection
    // completes anyway, as the system would report it.
    bool completesCancelledConnect() const;
    void setCompletesCancelledConnect(bool completes);

    // ---- Timing and failures of a connected device
    Duration discoveryDelay() const;  // services and characteristics; default 10 ms
    void setDiscoveryDelay(Duration delay);
    Duration writeConfirmDelay() const;  // default 10 ms
    void setWriteConfirmDelay(Duration delay);
    std::optional<BluetoothError> writeError() const;  // confirms the writes made from now on
    void setWriteError(std::optional<BluetoothError> error);
    Duration rssiReadDelay() const;  // default 10 ms
    void setRssiReadDelay(Duration delay);
    Duration notifyDelay() const;  // from notify() to the first piece; default 5 ms
    void setNotifyDelay(Duration delay);
    // Notifications are cut into pieces of this many bytes (0: whole), one
    // every `notificationPieceInterval` after the first.
    std::size_t notificationPieceSize() const;
    void setNotificationPieceSize(std::size_t size);
    Duration notificationPieceInterval() const;  // default 0
    void setNotificationPieceInterval(Duration interval);

    // ---- Device side
    void setPeer(std::weak_ptr<FakeBluetoothDevicePeer> peer);
    // Sends `data` (with `error`, when given) on `characteristic` to every
    // central connected to this device that has notifications on for it.
    void notify(const BluetoothUUID& characteristic, const Bytes& data,
                std::optional<BluetoothError> error = std::nullopt);
    // Drops every connection, as when the device goes out of range.
    void disconnect();
    bool isConnected() const;
    std::vector<FakeBluetoothWrite> writes() const;
    void clearWrites();
    // Keeps only the last `limit` writes (0, the default: all).
    void setWriteLimit(std::size_t limit);

    // ---- Called by the fake centrals
    void attach(std::weak_ptr<FakeBluetoothEnvironment> environment);
    void connectionOpened(FakeBluetoothCentral* central);
    void connectionClosed(FakeBluetoothCentral* central);
    void receiveWrite(const FakeBluetoothWrite& write);
    void notificationsChanged(const BluetoothUUID& characteristic, bool enabled);

private:
    std::shared_ptr<FakeBluetoothDevicePeer> peer() const;

    const std::string identifier_;
    mutable std::mutex mutex_;
    std::weak_ptr<FakeBluetoothEnvironment> environment_;
    std::weak_ptr<FakeBluetoothDevicePeer> peer_;
    std::optional<std::string> name_;
    int rssi_ = -50;
    std::vector<BluetoothUUID> advertisedServices_;
    std::optional<Dictionary> advertisementData_;
    bool advertising_ = true;
    Duration advertisingInterval_ = std::chrono::milliseconds(100);
    std::vector<Service> services_;
    ConnectResult connectResult_ = ConnectResult::Succeed;
    Duration connectDelay_ = std::chrono::milliseconds(50);
    bool completesCancelledConnect_ = false;
    Duration discoveryDelay_ = std::chrono::milliseconds(10);
    Duration writeConfirmDelay_ = std::chrono::milliseconds(10);
    std::optional<BluetoothError> writeError_;
    Duration rssiReadDelay_ = std::chrono::milliseconds(10);
    Duration notifyDelay_ = std::chrono::milliseconds(5);
    std::size_t notificationPieceSize_ = 0;
    Duration notificationPieceInterval_ = Duration::zero();
    std::vector<FakeBluetoothCentral*> connections_;
    std::vector<FakeBluetoothWrite> writes_;
    std::size_t writeLimit_ = 0;
};

}  // namespace platform
