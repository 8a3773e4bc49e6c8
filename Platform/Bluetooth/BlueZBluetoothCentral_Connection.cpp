// Connect and Disconnect of BlueZBluetoothCentral. The calls run on the bus
// thread; their replies, and every delegate call, on the central's queue.
#include "Platform/Bluetooth/BlueZBluetoothCentral.h"

#include "Platform/Bluetooth/BlueZBluetoothPeripheral.h"
#include "Platform/Bluetooth/BlueZBus.h"
#include "Platform/Logging/Log.h"

#include <sdbus-c++/sdbus-c++.h>

#include <tuple>

namespace platform {

// Moves a peripheral from Disconnected through Connecting to Connected, and back by way of
// Disconnecting. A connect for a listed device goes straight to connectOnBus; otherwise the
// peripheral waits in searching_ while discovery runs, until deviceFound takes it out and connects
// it or a cancel ends the search. Each connect or cancel that goes ahead draws a new attempt
// number, and a bus reply acts only if number and state still match. The maps shared by these
// steps are used under mutex_, which is released before discovery, bus and delegate calls.
void BlueZBluetoothCentral::connectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    std::weak_ptr<BlueZBluetoothCentral> weak = weak_from_this();
    queue_->post([weak, peripheral] {
        auto self = weak.lock();
        if (!self) return;
        auto own = self->ownPeripheral(peripheral);
        if (!own || self->state() != BluetoothCentralState::PoweredOn) return;
        // Any state but Disconnected returns without a delegate call, so a connect made while a
        // cancel is still Disconnecting has no effect; it has to wait for the disconnect answer.
        if (own->state() != BluetoothPeripheralState::Disconnected) return;
        // Example: on a new peripheral this connect draws 1, a cancel draws 2 and the next connect
        // 3. A late reply to the first then finds 3 instead of 1 and is dropped, even though the
        // state is Connecting again.
        const unsigned attempt = own->beginAttempt();
        own->setState(BluetoothPeripheralState::Connecting);
        std::string path = own->devicePath();
        if (path.empty()) {
            // Retrieved before BlueZ listed its device: bound to it if listed now.
            std::lock_guard lock(self->mutex_);
            const auto adapter = self->adapters_.find(self->adapterPath_);
            for (const auto& [devicePath, device] : self->devices_)
                if (adapter != self->adapters_.end() && device.adapterPath == self->adapterPath_ &&
                    identifierFor(adapter->second.address, device.address) == own->identifier()) {
                    // The path is read again because binding the device is what fills it in. This
                    // takes the peripheral's lock inside the central's mutex_; the peripheral
                    // calls into its central with its own lock released, and that order must stay,
                    // or two threads could block each other.
                    self->peripheralForLocked(device);
                    path = own->devicePath();
                    break;
                }
        }
        if (!path.empty() && self->device(path)) {
            self->connectOnBus(own, attempt);
            return;
        }
        // BlueZ has forgotten the device: look for it until it shows up or
        // the owner cancels.
        bool startSearch = false;
        std::vector<BluetoothUUID> services;
        {
            std::lock_guard lock(self->mutex_);
            // Worked out before the entry goes in, since searching_ is not empty afterwards. With
            // no scan running, the first search gives true and starts discovery; a second
            // peripheral finds one entry, gives false and shares the running discovery.
            startSearch = self->searching_.empty() && !self->scanning_;
            self->searching_[own->identifier()] = {own, attempt};
            services = self->scanServices_;
        }
        logDebug("BlueZ: looking for " + own->identifier() + " to connect it");
        if (startSearch) self->startDiscovery(services, false);
    });
}

// Completes a connect parked in searching_. The path is turned into an identifier from the current
// adapter's and the device's addresses, as in connectPeripheral, and one that nobody searches for
// changes nothing.
void BlueZBluetoothCentral::deviceFound(const std::string& path) {
    std::shared_ptr<BlueZBluetoothPeripheral> peripheral;
    unsigned attempt = 0;
    {
        std::lock_guard lock(mutex_);
        if (searching_.empty()) return;
        auto device = devices_.find(path);
        auto adapter = adapters_.find(adapterPath_);
        if (device == devices_.end() || adapter == adapters_.end() || device->second.adapterPath != adapterPath_)
            return;
        auto it = searching_.find(identifierFor(adapter->second.address, device->second.address));
        if (it == searching_.end()) return;
        std::tie(peripheral, attempt) = it->second;
        // Binds a peripheral retrieved without a device to this one.
        if (peripheralForLocked(device->second) != peripheral) return;
    }
    // endSearch takes mutex_ itself, so it is called after the block above has released it. It
    // also comes before the attempt check, so an outdated entry is removed too and cannot keep
    // discovery running.
    endSearch(peripheral);
    if (peripheral->attempt() != attempt || peripheral->state() != BluetoothPeripheralState::Connecting) return;
    logDebug("BlueZ: found " + path + " again");
    connectOnBus(peripheral, attempt);
}

// Ends discovery with the last search, unless a scan still needs it. With two peripherals searched
// for and no scan, the first call leaves one entry and discovery goes on; the second empties the
// map and stops it. A repeated call for one peripheral erases nothing and returns early.
void BlueZBluetoothCentral::endSearch(const std::shared_ptr<BlueZBluetoothPeripheral>& peripheral) {
    bool stop = false;
    {
        std::lock_guard lock(mutex_);
        if (!searching_.erase(peripheral->identifier())) return;
        stop = searching_.empty() && !scanning_;
    }
    if (stop) stopDiscovery();
}

void BlueZBluetoothCentral::connectOnBus(const std::shared_ptr<BlueZBluetoothPeripheral>& own, unsigned attempt) {
    const std::string path = own->devicePath();
    logDebug("BlueZ: connecting " + path);
    auto queue = queue_;
    onBus([queue, path, own, attempt](BlueZBus& bus, std::weak_ptr<BlueZBluetoothCentral> weak) {
        std::weak_ptr<BlueZBluetoothPeripheral> weakPeripheral = own;
        bus.proxy(path)
            .callMethodAsync("Connect")
            .onInterface(kBlueZDeviceInterface)
            .uponReplyInvoke([queue, weak, weakPeripheral, attempt, path](const sdbus::Error* error) {
                std::optional<BluetoothError> failure;
                // The error is copied here, because sdbus-c++ lends the pointer for the length of
                // this callback and the queued task runs later.
                if (error) failure = BluetoothError{BluetoothError::ConnectionFailed, error->getName()};
                queue->post([weak, weakPeripheral, attempt, failure, path] {
                    auto self = weak.lock();
                    auto p = weakPeripheral.lock();
                    // A cancel or a newer attempt has taken over.
                    if (!self || !p || p->attempt() != attempt || p->state() != BluetoothPeripheralState::Connecting)
                        return;
                    auto delegate = self->delegate_.lock();
                    if (failure) {
                        logDebug("BlueZ: connecting " + path + " failed: " + failure->message);
                        p->setState(BluetoothPeripheralState::Disconnected);
                        if (delegate) delegate->centralManagerDidFailToConnectPeripheral(*self, p, failure);
                        return;
                    }
                    logDebug("BlueZ: connected " + path);
                    p->setState(BluetoothPeripheralState::Connected);
                    if (delegate) delegate->centralManagerDidConnectPeripheral(*self, p);
                    // BlueZ resolves the services before its reply, as a rule: a
                    // discovery started now is answered at once.
                    if (auto d = self->device(path); d && d->servicesResolved) p->servicesResolved();
                });
            });
    });
}

void BlueZBluetoothCentral::cancelPeripheralConnection(const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    std::weak_ptr<BlueZBluetoothCentral> weak = weak_from_this();
    queue_->post([weak, peripheral] {
        auto self = weak.lock();
        if (!self) return;
        auto own = self->ownPeripheral(peripheral);
        if (!own) return;
        const auto state = own->state();
        // A second cancel finds Disconnecting or Disconnected and returns here, so one disconnect
        // is not reported twice.
        if (state != BluetoothPeripheralState::Connecting && state != BluetoothPeripheralState::Connected) return;
        bool searching = false;
        {
            std::lock_guard lock(self->mutex_);
            searching = self->searching_.count(own->identifier()) != 0;
        }
        if (searching) {
            // Still looking for the device: nothing on the bus to end.
            self->endSearch(own);
            own->beginAttempt();
            own->setState(BluetoothPeripheralState::Disconnected);
            logDebug("BlueZ: no longer looking for " + own->identifier());
            if (auto delegate = self->delegate_.lock())
                delegate->centralManagerDidDisconnectPeripheral(*self, own, std::nullopt);
            return;
        }
        // A new number: the pending Connect's reply is dropped when it comes.
        const unsigned attempt = own->beginAttempt();
        own->setState(BluetoothPeripheralState::Disconnecting);
        // Empties the path maps, so characteristics of the ending connection no longer lead to a
        // bus path.
        own->dropDiscoveries();
        const std::string path = own->devicePath();
        logDebug("BlueZ: disconnecting " + path);
        auto queue = self->queue_;
        self->onBus([queue, path, own, attempt](BlueZBus& bus, std::weak_ptr<BlueZBluetoothCentral> weak) {
            std::weak_ptr<BlueZBluetoothPeripheral> weakPeripheral = own;
            bus.proxy(path)
                .callMethodAsync("Disconnect")
                .onInterface(kBlueZDeviceInterface)
                .uponReplyInvoke([queue, weak, weakPeripheral, attempt, path](const sdbus::Error* error) {
                    // Refused (not connected after all) or done: the link is down either way.
                    if (error) logDebug("BlueZ: disconnecting " + path + ": " + error->getName());
                    queue->post([weak, weakPeripheral, attempt] {
                        auto self = weak.lock();
                        auto p = weakPeripheral.lock();
                        if (!self || !p || p->attempt() != attempt ||
                            p->state() != BluetoothPeripheralState::Disconnecting)
                            return;
                        p->setState(BluetoothPeripheralState::Disconnected);
                        if (auto delegate = self->delegate_.lock())
                            delegate->centralManagerDidDisconnectPeripheral(*self, p, std::nullopt);
                    });
                });
        });
    });
}

}  // namespace platform
