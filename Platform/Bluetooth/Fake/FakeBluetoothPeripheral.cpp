/*
 * Simulates one device as a central sees it: a request checks the link, waits in post() for its
 * delay, then updates state and calls the delegate. The link is driven through beginAttempt and
 * setState, and each queued task carries the attempt number it was made under, so it does nothing
 * once that connection has ended. Discovery runs in order: services, then the characteristics of
 * one of them, then notifications and writes on those. mutex_ guards the changing state and is
 * released before the device or the delegate is called.
 */
#include "Platform/Bluetooth/Fake/FakeBluetoothPeripheral.h"

#include "Platform/Bluetooth/Fake/FakeBluetoothCentral.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace platform {

namespace {

// An empty filter matches every UUID, so discovering with no list finds everything.
bool wanted(const std::vector<BluetoothUUID>& filter, const BluetoothUUID& uuid) {
    return filter.empty() || std::find(filter.begin(), filter.end(), uuid) != filter.end();
}

}  // namespace

FakeBluetoothPeripheral::FakeBluetoothPeripheral(std::weak_ptr<FakeBluetoothCentral> central,
                                                 std::weak_ptr<FakeBluetoothDevice> device, std::string identifier)
    : central_(std::move(central)), device_(std::move(device)), identifier_(std::move(identifier)) {}

std::optional<std::string> FakeBluetoothPeripheral::name() const {
    // The device is asked before mutex_ is taken, so no call into it runs under this lock. Once
    // the device is gone, the last name seen is returned, or nullopt if nobody asked while it
    // existed.
    if (auto d = device()) {
        auto n = d->name();
        std::lock_guard lock(mutex_);
        lastName_ = n;
        return n;
    }
    std::lock_guard lock(mutex_);
    return lastName_;
}

BluetoothPeripheralState FakeBluetoothPeripheral::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

int FakeBluetoothPeripheral::RSSI() const {
    std::lock_guard lock(mutex_);
    return rssi_;
}

std::vector<std::shared_ptr<BluetoothService>> FakeBluetoothPeripheral::services() const {
    std::lock_guard lock(mutex_);
    return services_;
}

// The temporary shared_ptr is released on return, so the pointer does not keep the central alive.
// It suits identity comparison, and is null once the central is gone.
const FakeBluetoothCentral* FakeBluetoothPeripheral::centralPointer() const { return central_.lock().get(); }

unsigned FakeBluetoothPeripheral::beginAttempt() {
    std::lock_guard lock(mutex_);
    // The first attempt gets 1, since 0 stands for no attempt yet. Raising the number makes all
    // work queued under earlier numbers stale.
    return ++attempt_;
}

unsigned FakeBluetoothPeripheral::attempt() const {
    std::lock_guard lock(mutex_);
    return attempt_;
}

void FakeBluetoothPeripheral::setState(BluetoothPeripheralState state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

void FakeBluetoothPeripheral::setRSSI(int rssi) {
    std::lock_guard lock(mutex_);
    rssi_ = rssi;
}

void FakeBluetoothPeripheral::dropDiscoveries() {
    std::vector<std::vector<std::shared_ptr<BluetoothCharacteristic>>> characteristics;
    {
        std::lock_guard lock(mutex_);
        allServices_.clear();
        services_.clear();
        // Swapped out so that setNotifying runs without the lock. Callers may still hold these
        // characteristics, so they are switched off as well as forgotten.
        characteristics.swap(allCharacteristics_);
    }
    for (auto& list : characteristics)
        for (auto& c : list) c->setNotifying(false);
}

bool FakeBluetoothPeripheral::connected(unsigned attempt) const {
    std::lock_guard lock(mutex_);
    // The state alone is not enough. If work is queued under attempt 3 and the link drops and
    // returns as attempt 4, the state is Connected again, but 3 no longer matches and the work is
    // dropped.
    return attempt_ == attempt && state_ == BluetoothPeripheralState::Connected;
}

std::vector<std::shared_ptr<BluetoothCharacteristic>> FakeBluetoothPeripheral::notifyingCharacteristics(
    const BluetoothUUID& uuid) const {
    std::vector<std::shared_ptr<BluetoothService>> discovered;
    {
        std::lock_guard lock(mutex_);
        // The list is copied so that the services are queried outside the lock. A service whose
        // characteristics were not discovered yet contributes nothing.
        discovered = services_;
    }
    std::vector<std::shared_ptr<BluetoothCharacteristic>> found;
    for (const auto& service : discovered)
        for (const auto& c : service->characteristics())
            if (c->UUID() == uuid && c->isNotifying()) found.push_back(c);
    return found;
}

// Runs work on the central's queue after the delay, provided the peripheral still exists and the
// same connection is still up. Otherwise the work vanishes and the delegate hears nothing. The
// task holds only a weak pointer, so pending work does not prolong the peripheral's life.
// connected() has released mutex_ by the time work runs, so work may lock it.
void FakeBluetoothPeripheral::post(Duration delay, unsigned attempt,
                                   std::function<void(FakeBluetoothPeripheral&)> work) {
    auto c = central();
    if (!c) return;
    std::weak_ptr<FakeBluetoothPeripheral> weak = shared_from_this();
    c->queue()->postAfter(delay, [weak, attempt, work = std::move(work)] {
        auto self = weak.lock();
        if (!self || !self->connected(attempt)) return;
        work(*self);
    });
}

void FakeBluetoothPeripheral::discoverServices(const std::vector<BluetoothUUID>& serviceUUIDs) {
    auto d = device();
    // A request made without a connection is ignored without any callback, as in the other
    // operations here.
    if (!d || state() != BluetoothPeripheralState::Connected) return;
    post(d->discoveryDelay(), attempt(), [serviceUUIDs](FakeBluetoothPeripheral& self) {
        auto d = self.device();
        if (!d) return;
        const auto table = d->services();
        {
            std::lock_guard lock(self.mutex_);
            // The objects are built once per connection and reused, so a later discovery returns
            // the same service pointers. Both lists grow together, keeping a service and its
            // characteristics at the same index.
            if (self.allServices_.empty()) {
                for (const auto& entry : table) {
                    auto service = std::make_shared<BluetoothService>(entry.uuid, self.weak_from_this());
                    std::vector<std::shared_ptr<BluetoothCharacteristic>> characteristics;
                    for (const auto& c : entry.characteristics)
                        characteristics.push_back(
                            std::make_shared<BluetoothCharacteristic>(c.uuid, c.properties, service));
                    self.allServices_.push_back(service);
                    self.allCharacteristics_.push_back(std::move(characteristics));
                }
            }
            for (const auto& service : self.allServices_) {
                if (!wanted(serviceUUIDs, service->UUID())) continue;
                // Results accumulate without duplicates: discovering A and then B leaves both A
                // and B in services_, and asking for A again adds nothing.
                if (std::find(self.services_.begin(), self.services_.end(), service) == self.services_.end())
                    self.services_.push_back(service);
            }
        }
        auto me = self.shared_from_this();
        if (auto delegate = self.delegate()) delegate->peripheralDidDiscoverServices(me, std::nullopt);
    });
}

void FakeBluetoothPeripheral::discoverCharacteristics(const std::vector<BluetoothUUID>& characteristicUUIDs,
                                                      const std::shared_ptr<BluetoothService>& service) {
    auto d = device();
    if (!d || !service || state() != BluetoothPeripheralState::Connected) return;
    post(d->discoveryDelay(), attempt(), [characteristicUUIDs, service](FakeBluetoothPeripheral& self) {
        std::vector<std::shared_ptr<BluetoothCharacteristic>> found;
        {
            std::lock_guard lock(self.mutex_);
            auto it = std::find(self.allServices_.begin(), self.allServices_.end(), service);
            // A service kept from an earlier connection is not in the current list, so its request
            // ends without a callback.
            if (it == self.allServices_.end()) return;
            for (const auto& c : self.allCharacteristics_[static_cast<std::size_t>(it - self.allServices_.begin())])
                if (wanted(characteristicUUIDs, c->UUID())) found.push_back(c);
        }
        // Added before the delegate is called, so the delegate can read the characteristics from
        // the service at once.
        service->addCharacteristics(found);
        auto me = self.shared_from_this();
        if (auto delegate = self.delegate())
            delegate->peripheralDidDiscoverCharacteristicsForService(me, service, std::nullopt);
    });
}

void FakeBluetoothPeripheral::setNotifyValue(bool enabled,
                                             const std::shared_ptr<BluetoothCharacteristic>& characteristic) {
    if (!characteristic || state() != BluetoothPeripheralState::Connected) return;
    post(Duration::zero(), attempt(), [enabled, characteristic](FakeBluetoothPeripheral& self) {
        // The flag changes before the device is told, so notifyingCharacteristics already reflects
        // it when the device hears of the change.
        characteristic->setNotifying(enabled);
        if (auto d = self.device()) d->notificationsChanged(characteristic->UUID(), enabled);
        auto me = self.shared_from_this();
        if (auto delegate = self.delegate())
            delegate->peripheralDidUpdateNotificationStateForCharacteristic(me, characteristic, std::nullopt);
    });
}

void FakeBluetoothPeripheral::writeValue(const Bytes& data,
                                         const std::shared_ptr<BluetoothCharacteristic>& characteristic,
                                         BluetoothWriteType type) {
    auto d = device();
    if (!d || !characteristic || state() != BluetoothPeripheralState::Connected) return;
    // The time and a copy of the data are taken now, at the call, not when the device receives the
    // write.
    FakeBluetoothWrite write{characteristic->UUID(), data, type, Scheduler::current()->now()};
    const unsigned current = attempt();
    post(Duration::zero(), current, [write](FakeBluetoothPeripheral& self) {
        if (auto d = self.device()) d->receiveWrite(write);
    });
    if (type != BluetoothWriteType::WithResponse) return;
    // The delay and the error are also read at the call, so changing the device's error setting
    // later does not affect this write. The delivery above is queued whether or not an error is
    // set. Both tasks share one attempt number, so a disconnect in between suppresses the
    // confirmation.
    post(d->writeConfirmDelay(), current, [characteristic, error = d->writeError()](FakeBluetoothPeripheral& self) {
        auto me = self.shared_from_this();
        if (auto delegate = self.delegate())
            delegate->peripheralDidWriteValueForCharacteristic(me, characteristic, error);
    });
}

void FakeBluetoothPeripheral::readRSSI() {
    auto d = device();
    if (!d || state() != BluetoothPeripheralState::Connected) return;
    post(d->rssiReadDelay(), attempt(), [](FakeBluetoothPeripheral& self) {
        auto d = self.device();
        if (!d) return;
        // The strength is read when the delay has passed, not when it was requested, and stored
        // first so that RSSI() already returns it inside the callback.
        self.setRSSI(d->rssi());
        auto me = self.shared_from_this();
        if (auto delegate = self.delegate()) delegate->peripheralDidUpdateRSSI(me, std::nullopt);
    });
}

}  // namespace platform
