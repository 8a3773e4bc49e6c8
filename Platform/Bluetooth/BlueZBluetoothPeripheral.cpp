/*
 * Keeps the state of one device under mutex_ and turns GATT operations into bus calls. Discovery
 * fills two maps from BlueZ path to object; notifying, writing and incoming values all look their
 * characteristic up there, so it has to be discovered first. Operations go through onQueue, which
 * drops them once their connection is over, except writeValue, which checks on the calling thread
 * and posts to the bus directly. Bus replies return to the central's queue and are checked against
 * the attempt number again. Delegate calls are made with mutex_ released, since a delegate may
 * call back into the getters.
 */
#include "Platform/Bluetooth/BlueZBluetoothPeripheral.h"
#include "Platform/Dispatch/TaskQueue.h"

#include "Platform/Bluetooth/BlueZBluetoothCentral.h"
#include "Platform/Bluetooth/BlueZBus.h"
#include "Platform/Logging/Log.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>

namespace platform {

namespace {

bool wanted(const std::vector<BluetoothUUID>& filter, const BluetoothUUID& uuid) {
    return filter.empty() || std::find(filter.begin(), filter.end(), uuid) != filter.end();
}

// Serves notify requests as well as writes, so a refused StartNotify is also reported as
// WriteNotPermitted. The D-Bus name travels along as the message: "org.bluez.Error.Failed" gives
// WriteNotPermitted with that text, which is how callers can tell the refusals apart.
BluetoothError attributeError(const std::string& name) {
    if (name == "org.bluez.Error.NotConnected") return {BluetoothError::NotConnected, name};
    // Refused by the device or BlueZ (not permitted, not authorized, failed, ...).
    return {BluetoothError::WriteNotPermitted, name};
}

}  // namespace

BlueZBluetoothPeripheral::BlueZBluetoothPeripheral(std::weak_ptr<BlueZBluetoothCentral> central,
                                                   std::string devicePath, std::string identifier)
    : central_(std::move(central)), identifier_(std::move(identifier)), devicePath_(std::move(devicePath)) {}

std::string BlueZBluetoothPeripheral::devicePath() const {
    std::lock_guard lock(mutex_);
    return devicePath_;
}

void BlueZBluetoothPeripheral::bindDevice(const std::string& path) {
    std::lock_guard lock(mutex_);
    devicePath_ = path;
}

std::optional<std::string> BlueZBluetoothPeripheral::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

BluetoothPeripheralState BlueZBluetoothPeripheral::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

int BlueZBluetoothPeripheral::RSSI() const {
    std::lock_guard lock(mutex_);
    return rssi_;
}

std::vector<std::shared_ptr<BluetoothService>> BlueZBluetoothPeripheral::services() const {
    std::lock_guard lock(mutex_);
    return services_;
}

// Returns the number after counting up, so the first attempt is 1 and 0 means that none has begun.
unsigned BlueZBluetoothPeripheral::beginAttempt() {
    std::lock_guard lock(mutex_);
    return ++attempt_;
}

unsigned BlueZBluetoothPeripheral::attempt() const {
    std::lock_guard lock(mutex_);
    return attempt_;
}

void BlueZBluetoothPeripheral::setState(BluetoothPeripheralState state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

// An absent name keeps the last known one instead of clearing it.
void BlueZBluetoothPeripheral::setName(std::optional<std::string> name) {
    if (!name) return;
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

void BlueZBluetoothPeripheral::setRSSI(int rssi) {
    std::lock_guard lock(mutex_);
    rssi_ = rssi;
}

// Waiting discoveries are thrown away without an answer to the delegate. The characteristics are
// swapped into a local map so that setNotifying runs on them outside the lock; objects the owner
// still holds then no longer claim to be notifying.
void BlueZBluetoothPeripheral::dropDiscoveries() {
    std::map<std::string, std::shared_ptr<BluetoothCharacteristic>> characteristics;
    {
        std::lock_guard lock(mutex_);
        waitingDiscoveries_.clear();
        serviceObjects_.clear();
        services_.clear();
        characteristics.swap(characteristicObjects_);
    }
    for (auto& [path, c] : characteristics) c->setNotifying(false);
}

// Number and state are compared under one lock, so the answer cannot mix the number of one attempt
// with the state of another.
bool BlueZBluetoothPeripheral::connected(unsigned attempt) const {
    std::lock_guard lock(mutex_);
    return attempt_ == attempt && state_ == BluetoothPeripheralState::Connected;
}

// The check is made when the task runs, not when it is posted. Work posted under attempt 1 is
// dropped after a cancel (2) and a reconnect (3), although the state is Connected again. Dropped
// work gives the delegate no answer.
void BlueZBluetoothPeripheral::onQueue(unsigned attempt, std::function<void(BlueZBluetoothPeripheral&)> work) {
    auto c = central();
    if (!c) return;
    std::weak_ptr<BlueZBluetoothPeripheral> weak = shared_from_this();
    c->queue()->post([weak, attempt, work = std::move(work)] {
        auto self = weak.lock();
        if (!self || !self->connected(attempt)) return;
        work(*self);
    });
}

// Searches by object identity, not UUID, since two characteristics may share a UUID. An object
// from an earlier connection is no longer in the map and gives "".
std::string BlueZBluetoothPeripheral::pathOf(const std::shared_ptr<BluetoothCharacteristic>& characteristic) const {
    std::lock_guard lock(mutex_);
    for (const auto& [path, c] : characteristicObjects_)
        if (c == characteristic) return path;
    return "";
}

// ---------------------------------------------------------------- discovery

void BlueZBluetoothPeripheral::discoverServices(const std::vector<BluetoothUUID>& serviceUUIDs) {
    onQueue(attempt(), [serviceUUIDs](BlueZBluetoothPeripheral& self) {
        {
            std::lock_guard lock(self.mutex_);
            // The filter is queued even when the services are already resolved, because
            // reportServices takes its work from this list alone.
            self.waitingDiscoveries_.push_back(serviceUUIDs);
        }
        auto c = self.central();
        auto device = c ? c->device(self.devicePath()) : std::nullopt;
        // Until BlueZ has resolved the services the discovery waits for it.
        if (device && device->servicesResolved) self.reportServices();
    });
}

// With no discovery waiting this reports nothing, so a repeated call does no harm.
void BlueZBluetoothPeripheral::servicesResolved() {
    if (state() != BluetoothPeripheralState::Connected) return;
    reportServices();
}

void BlueZBluetoothPeripheral::reportServices() {
    auto c = central();
    if (!c) return;
    const std::string path = devicePath();
    const auto found = c->servicesBelow(path);
    std::vector<std::vector<BluetoothUUID>> waiting;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the list under the lock, so each waiting discovery is answered once.
        waiting.swap(waitingDiscoveries_);
        for (const auto& filter : waiting) {
            for (const auto& record : found) {
                if (!wanted(filter, record.uuid)) continue;
                auto& service = serviceObjects_[record.path];
                // An object is made once per path and reused, so pointers from an earlier
                // discovery stay valid during the connection. With services A and B and the
                // waiting filters {A} and {}, the first adds A, the second finds A present and
                // adds just B.
                if (!service) service = std::make_shared<BluetoothService>(record.uuid, weak_from_this());
                if (std::find(services_.begin(), services_.end(), service) == services_.end())
                    services_.push_back(service);
            }
        }
    }
    auto me = shared_from_this();
    // One answer for each waiting discovery, even if nothing matched: the two filters of the
    // example above give two delegate calls, both after services_ is complete.
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        logDebug("BlueZ: " + path + " services resolved (" + std::to_string(found.size()) + ")");
        if (auto d = delegate()) d->peripheralDidDiscoverServices(me, std::nullopt);
    }
}

void BlueZBluetoothPeripheral::discoverCharacteristics(const std::vector<BluetoothUUID>& characteristicUUIDs,
                                                       const std::shared_ptr<BluetoothService>& service) {
    if (!service) return;
    onQueue(attempt(), [characteristicUUIDs, service](BlueZBluetoothPeripheral& self) {
        auto c = self.central();
        if (!c) return;
        std::string servicePath;
        {
            std::lock_guard lock(self.mutex_);
            // A service kept from an earlier connection matches no entry, and the request then
            // ends without an answer.
            for (const auto& [path, s] : self.serviceObjects_)
                if (s == service) servicePath = path;
        }
        if (servicePath.empty()) return;
        std::vector<std::shared_ptr<BluetoothCharacteristic>> found;
        {
            const auto records = c->characteristicsBelow(servicePath);  // in handle order
            std::lock_guard lock(self.mutex_);
            for (const auto& record : records) {
                if (!wanted(characteristicUUIDs, record.uuid)) continue;
                // Filtered-out records get no entry, so their values are ignored in valueNotified
                // until a later discovery includes them.
                auto& object = self.characteristicObjects_[record.path];
                if (!object) object = std::make_shared<BluetoothCharacteristic>(record.uuid, record.properties, service);
                found.push_back(object);
            }
        }
        service->addCharacteristics(found);
        auto me = self.shared_from_this();
        if (auto d = self.delegate()) d->peripheralDidDiscoverCharacteristicsForService(me, service, std::nullopt);
    });
}

// ---------------------------------------------------------------- values

void BlueZBluetoothPeripheral::setNotifyValue(bool enabled,
                                              const std::shared_ptr<BluetoothCharacteristic>& characteristic) {
    if (!characteristic) return;
    const unsigned current = attempt();
    onQueue(current, [enabled, characteristic, current](BlueZBluetoothPeripheral& self) {
        const std::string path = self.pathOf(characteristic);
        auto c = self.central();
        if (path.empty() || !c) return;
        auto queue = c->queue();
        std::weak_ptr<BlueZBluetoothPeripheral> weak = self.shared_from_this();
        c->bus()->post([path, enabled, queue, weak, characteristic, current](BlueZBus& bus) {
            bus.proxy(path)
                .callMethodAsync(enabled ? "StartNotify" : "StopNotify")
                .onInterface(kBlueZCharacteristicInterface)
                .uponReplyInvoke([path, enabled, queue, weak, characteristic, current](const sdbus::Error* e) {
                    std::optional<BluetoothError> error;
                    if (e) {
                        logDebug("BlueZ: notify on " + path + ": " + e->getName());
                        error = attributeError(e->getName());
                    }
                    queue->post([enabled, weak, characteristic, current, error] {
                        auto self = weak.lock();
                        if (!self || !self->connected(current)) return;
                        // The flag follows BlueZ's confirmation; after an error it keeps its old
                        // value, and the delegate is told either way.
                        if (!error) characteristic->setNotifying(enabled);
                        if (auto d = self->delegate())
                            d->peripheralDidUpdateNotificationStateForCharacteristic(self, characteristic, error);
                    });
                });
        });
    });
}

// Values for paths not discovered are ignored, which also covers late ones after dropDiscoveries
// has emptied the map. The shared pointer taken under the lock keeps the object alive for the
// calls made after it.
void BlueZBluetoothPeripheral::valueNotified(const std::string& path, const Bytes& value) {
    std::shared_ptr<BluetoothCharacteristic> characteristic;
    {
        std::lock_guard lock(mutex_);
        auto it = characteristicObjects_.find(path);
        if (it == characteristicObjects_.end()) return;
        characteristic = it->second;
    }
    characteristic->setValue(value);
    auto me = shared_from_this();
    if (auto d = delegate()) d->peripheralDidUpdateValueForCharacteristic(me, characteristic, std::nullopt);
}

void BlueZBluetoothPeripheral::writeValue(const Bytes& data,
                                          const std::shared_ptr<BluetoothCharacteristic>& characteristic,
                                          BluetoothWriteType type) {
    if (!characteristic || state() != BluetoothPeripheralState::Connected) return;
    const std::string path = pathOf(characteristic);
    auto c = central();
    if (path.empty() || !c) return;
    const unsigned current = attempt();
    const bool withResponse = type == BluetoothWriteType::WithResponse;
    auto queue = c->queue();
    std::weak_ptr<BlueZBluetoothPeripheral> weak = shared_from_this();
    // Posted straight to the bus thread, so writes go out in call order.
    c->bus()->post([path, data, withResponse, queue, weak, characteristic, current](BlueZBus& bus) {
        logDebug("BlueZ: write " + std::to_string(data.size()) + " bytes to " + path +
                 (withResponse ? " (request)" : " (command)"));
        const std::map<std::string, sdbus::Variant> options{
            {"type", sdbus::Variant(std::string(withResponse ? "request" : "command"))}};
        const std::vector<std::uint8_t> value(data.begin(), data.end());
        // A command ends here: no reply is asked for, so the delegate hears nothing about it,
        // whether or not the device took it.
        if (!withResponse) {
            bus.proxy(path)
                .callMethod("WriteValue")
                .onInterface(kBlueZCharacteristicInterface)
                .withArguments(value, options)
                .dontExpectReply();
            return;
        }
        // The asynchronous call lets the bus thread send the next write without waiting for this
        // one's confirmation.
        bus.proxy(path)
            .callMethodAsync("WriteValue")
            .onInterface(kBlueZCharacteristicInterface)
            .withArguments(value, options)
            .uponReplyInvoke([path, queue, weak, characteristic, current](const sdbus::Error* e) {
                std::optional<BluetoothError> error;
                if (e) {
                    logDebug("BlueZ: write to " + path + ": " + e->getName());
                    error = attributeError(e->getName());
                }
                queue->post([weak, characteristic, current, error] {
                    auto self = weak.lock();
                    if (!self || !self->connected(current)) return;
                    if (auto d = self->delegate()) d->peripheralDidWriteValueForCharacteristic(self, characteristic, error);
                });
            });
    });
}

// Makes no bus call. The delegate reads the stored value through RSSI(), which is kRSSIUnavailable
// until setRSSI has been called; going through onQueue keeps the answer asynchronous and limited
// to an open connection.
void BlueZBluetoothPeripheral::readRSSI() {
    onQueue(attempt(), [](BlueZBluetoothPeripheral& self) {
        auto me = self.shared_from_this();
        if (auto d = self.delegate()) d->peripheralDidUpdateRSSI(me, std::nullopt);
    });
}

}  // namespace platform
