/*
 * Keeps a simulated device's settings, open connections and recorded writes behind one mutex, and
 * passes events between the centrals and the peer. Events from the device side go through the
 * environment to each of its centrals, which decide for themselves whether they are concerned;
 * events from a central are recorded here first and then handed to the peer. The mutex is released
 * before either kind of call, because the receiver may well call back into the device.
 */
#include "Platform/Bluetooth/Fake/FakeBluetoothDevice.h"

#include "Platform/Bluetooth/BluetoothCentral.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothCentral.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// The serial is printed as 12 upper-case hex digits, so the first identifier ends in 000000000001
// and the tenth in 00000000000A. The text is 36 characters plus the terminator and fits the
// buffer; the atomic counter keeps devices made on different threads apart.
std::string freshIdentifier() {
    static std::atomic<unsigned long long> serial{0};
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012llX", ++serial);
    return text;
}

}  // namespace

FakeBluetoothDevice::FakeBluetoothDevice(std::string identifier)
    : identifier_(identifier.empty() ? freshIdentifier() : std::move(identifier)) {}

// Defines a getter that returns a copy and a setter, both under the mutex. They must not be called
// while mutex_ is held, as it is not recursive.
#define FAKE_BT_KNOB(Type, getter, setter, field)  \
    Type FakeBluetoothDevice::getter() const {     \
        std::lock_guard lock(mutex_);              \
        return field;                              \
    }                                              \
    void FakeBluetoothDevice::setter(Type value) { \
        std::lock_guard lock(mutex_);              \
        field = std::move(value);                  \
    }

// Type is written before the class scope opens, so nested types need the FakeBluetoothDevice::
// prefix. A type with a comma of its own would be split into two macro arguments.
FAKE_BT_KNOB(std::optional<std::string>, name, setName, name_)
FAKE_BT_KNOB(int, rssi, setRssi, rssi_)
FAKE_BT_KNOB(std::vector<BluetoothUUID>, advertisedServices, setAdvertisedServices, advertisedServices_)
FAKE_BT_KNOB(bool, isAdvertising, setAdvertising, advertising_)
FAKE_BT_KNOB(Duration, advertisingInterval, setAdvertisingInterval, advertisingInterval_)
FAKE_BT_KNOB(std::vector<FakeBluetoothDevice::Service>, services, setServices, services_)
FAKE_BT_KNOB(FakeBluetoothDevice::ConnectResult, connectResult, setConnectResult, connectResult_)
FAKE_BT_KNOB(Duration, connectDelay, setConnectDelay, connectDelay_)
FAKE_BT_KNOB(bool, completesCancelledConnect, setCompletesCancelledConnect, completesCancelledConnect_)
FAKE_BT_KNOB(Duration, discoveryDelay, setDiscoveryDelay, discoveryDelay_)
FAKE_BT_KNOB(Duration, writeConfirmDelay, setWriteConfirmDelay, writeConfirmDelay_)
FAKE_BT_KNOB(std::optional<BluetoothError>, writeError, setWriteError, writeError_)
FAKE_BT_KNOB(Duration, rssiReadDelay, setRssiReadDelay, rssiReadDelay_)
FAKE_BT_KNOB(Duration, notifyDelay, setNotifyDelay, notifyDelay_)
FAKE_BT_KNOB(std::size_t, notificationPieceSize, setNotificationPieceSize, notificationPieceSize_)
FAKE_BT_KNOB(Duration, notificationPieceInterval, setNotificationPieceInterval, notificationPieceInterval_)

#undef FAKE_BT_KNOB

void FakeBluetoothDevice::setAdvertisementData(std::optional<Dictionary> data) {
    std::lock_guard lock(mutex_);
    advertisementData_ = std::move(data);
}

// A record set by hand is returned as it is. Otherwise one is built from the current knobs,
// reading the fields directly because the getters would lock the mutex a second time.
Dictionary FakeBluetoothDevice::advertisementData() const {
    std::lock_guard lock(mutex_);
    if (advertisementData_) return *advertisementData_;
    Dictionary record;
    Array services;
    for (const auto& uuid : advertisedServices_) services.push_back(Value(std::make_shared<BluetoothUUID>(uuid)));
    // Set even when the list is empty, whereas the local name is left out when there is none.
    record.set(kCBAdvDataServiceUUIDs, Value(std::move(services)));
    if (name_) record.set(kCBAdvDataLocalName, Value(*name_));
    record.set(kCBAdvDataIsConnectable, Value(true));
    return record;
}

// Held weakly: whoever makes the peer must keep it alive, or events stop reaching it.
void FakeBluetoothDevice::setPeer(std::weak_ptr<FakeBluetoothDevicePeer> peer) {
    std::lock_guard lock(mutex_);
    peer_ = std::move(peer);
}

// Returns a strong pointer, so the peer stays alive through a callback made after the lock is
// released.
std::shared_ptr<FakeBluetoothDevicePeer> FakeBluetoothDevice::peer() const {
    std::lock_guard lock(mutex_);
    return peer_.lock();
}

void FakeBluetoothDevice::attach(std::weak_ptr<FakeBluetoothEnvironment> environment) {
    std::lock_guard lock(mutex_);
    environment_ = std::move(environment);
}

void FakeBluetoothDevice::notify(const BluetoothUUID& characteristic, const Bytes& data,
                                 std::optional<BluetoothError> error) {
    std::shared_ptr<FakeBluetoothEnvironment> environment;
    {
        std::lock_guard lock(mutex_);
        environment = environment_.lock();
    }
    if (!environment) return;
    // The centrals read this device's timing knobs in turn, which would deadlock under the lock.
    // shared_from_this needs the device to be owned by a shared_ptr.
    for (const auto& central : environment->centrals())
        central->deviceNotified(shared_from_this(), characteristic, data, error);
}

void FakeBluetoothDevice::disconnect() {
    std::shared_ptr<FakeBluetoothEnvironment> environment;
    {
        std::lock_guard lock(mutex_);
        environment = environment_.lock();
    }
    if (!environment) return;
    // Each central that was connected calls back connectionClosed, which removes it from
    // connections_ and tells the peer.
    for (const auto& central : environment->centrals()) central->deviceLinkLost(shared_from_this());
}

bool FakeBluetoothDevice::isConnected() const {
    std::lock_guard lock(mutex_);
    return !connections_.empty();
}

std::vector<FakeBluetoothWrite> FakeBluetoothDevice::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void FakeBluetoothDevice::clearWrites() {
    std::lock_guard lock(mutex_);
    writes_.clear();
}

void FakeBluetoothDevice::connectionOpened(FakeBluetoothCentral* central) {
    {
        std::lock_guard lock(mutex_);
        // A central counts once, so the peer is not told twice about the same connection. The
        // pointers are only compared here, not followed.
        if (std::find(connections_.begin(), connections_.end(), central) != connections_.end()) return;
        connections_.push_back(central);
    }
    if (auto p = peer()) p->deviceDidConnect(*this);
}

void FakeBluetoothDevice::connectionClosed(FakeBluetoothCentral* central) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(connections_.begin(), connections_.end(), central);
        // Closing a connection that is not open does nothing, so the peer hears one disconnect for
        // each connect.
        if (it == connections_.end()) return;
        connections_.erase(it);
    }
    if (auto p = peer()) p->deviceDidDisconnect(*this);
}

void FakeBluetoothDevice::setWriteLimit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    writeLimit_ = limit;
    // Trims at once, oldest first: with five writes and a limit of 3, the first two go. A limit of
    // 0 leaves the list whole.
    if (limit && writes_.size() > limit)
        writes_.erase(writes_.begin(), writes_.end() - static_cast<std::ptrdiff_t>(limit));
}

void FakeBluetoothDevice::receiveWrite(const FakeBluetoothWrite& write) {
    {
        std::lock_guard lock(mutex_);
        // Recorded before the peer is called, so the peer finds this write in writes() and can
        // answer with notify() from its callback.
        writes_.push_back(write);
        if (writeLimit_ && writes_.size() > writeLimit_)
            writes_.erase(writes_.begin(), writes_.end() - static_cast<std::ptrdiff_t>(writeLimit_));
    }
    if (auto p = peer()) p->deviceDidReceiveWrite(*this, write);
}

// Nothing is stored here; which characteristics notify is kept by each central's peripheral.
void FakeBluetoothDevice::notificationsChanged(const BluetoothUUID& characteristic, bool enabled) {
    if (auto p = peer()) p->deviceDidChangeNotifications(*this, characteristic, enabled);
}

}  // namespace platform
