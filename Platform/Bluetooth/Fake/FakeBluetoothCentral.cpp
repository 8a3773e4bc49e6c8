/*
 * Turns calls on the central, and changes in the environment's devices, into tasks on queue_, and
 * those tasks call the delegates. Scan state, adapter state and the peripheral table sit behind
 * mutex_, which is released before calls that take a device's own lock or reach a delegate. The
 * tasks hold the central weakly, so one that runs after the central is gone does nothing. A
 * connection is followed by the peripheral's state plus an attempt number: connecting, cancelling
 * and losing the link or adapter each begin a new attempt, and delayed connects and notifications
 * that carry an older number are dropped.
 */
#include "Platform/Bluetooth/Fake/FakeBluetoothCentral.h"

#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Bluetooth/Fake/FakeBluetoothPeripheral.h"

#include <algorithm>

namespace platform {

namespace {

// An empty filter accepts a device even if it advertises no services; with a filter, one shared
// UUID is enough.
bool advertisesWanted(const std::vector<BluetoothUUID>& filter, const std::vector<BluetoothUUID>& advertised) {
    if (filter.empty()) return true;
    for (const auto& uuid : advertised)
        if (std::find(filter.begin(), filter.end(), uuid) != filter.end()) return true;
    return false;
}

// Looks at the GATT table, not at the advertised services. A device with an empty table gives
// false even for an empty filter, since the loop has nothing to accept.
bool offersService(const FakeBluetoothDevice& device, const std::vector<BluetoothUUID>& serviceUUIDs) {
    for (const auto& service : device.services())
        if (serviceUUIDs.empty() ||
            std::find(serviceUUIDs.begin(), serviceUUIDs.end(), service.uuid) != serviceUUIDs.end())
            return true;
    return false;
}

}  // namespace

std::shared_ptr<FakeBluetoothCentral> FakeBluetoothCentral::make(std::weak_ptr<FakeBluetoothEnvironment> environment,
                                                                 std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                                 std::shared_ptr<TaskQueue> queue,
                                                                 BluetoothCentralState initialState) {
    // The constructor is private, so std::make_shared cannot reach it. Ownership must be in a
    // shared_ptr before anything else runs, because weak_from_this() gives an empty pointer until
    // then.
    std::shared_ptr<FakeBluetoothCentral> central(
        new FakeBluetoothCentral(std::move(environment), std::move(delegate), std::move(queue), initialState));
    std::weak_ptr<FakeBluetoothCentral> weak = central;
    // The first state report is posted rather than made here, so the caller already holds the
    // returned central when the delegate hears of it. The weak capture means a central released
    // before the task runs reports nothing.
    central->queue_->post([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->centralManagerDidUpdateState(*self);
    });
    return central;
}

FakeBluetoothCentral::FakeBluetoothCentral(std::weak_ptr<FakeBluetoothEnvironment> environment,
                                           std::weak_ptr<BluetoothCentralDelegate> delegate,
                                           std::shared_ptr<TaskQueue> queue, BluetoothCentralState initialState)
    : environment_(std::move(environment)),
      delegate_(std::move(delegate)),
      queue_(std::move(queue)),
      state_(initialState) {}

FakeBluetoothCentral::~FakeBluetoothCentral() {
    // The queue holds the repeating tasks, so they would go on ticking without this cancel, each
    // finding its weak central gone.
    for (auto& [id, handle] : advertTimers_) handle.cancel();
}

BluetoothCentralState FakeBluetoothCentral::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::vector<BluetoothUUID> FakeBluetoothCentral::scanServices() const {
    std::lock_guard lock(mutex_);
    return scanServices_;
}

bool FakeBluetoothCentral::scanAllowsDuplicates() const {
    std::lock_guard lock(mutex_);
    return allowDuplicates_;
}

bool FakeBluetoothCentral::isScanning() const {
    std::lock_guard lock(mutex_);
    return scanning_;
}

std::shared_ptr<FakeBluetoothPeripheral> FakeBluetoothCentral::peripheralFor(
    const std::shared_ptr<FakeBluetoothDevice>& device) {
    std::lock_guard lock(mutex_);
    // One peripheral per identifier, kept as long as the central lives, so repeated discoveries
    // and retrievals hand out the same object with its state. operator[] leaves a null slot on
    // first use, filled under the same lock so that two threads cannot make two.
    auto& slot = peripherals_[device->identifier()];
    if (!slot) slot = std::make_shared<FakeBluetoothPeripheral>(weak_from_this(), device, device->identifier());
    return slot;
}

std::shared_ptr<FakeBluetoothPeripheral> FakeBluetoothCentral::ownPeripheral(
    const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    auto fake = std::dynamic_pointer_cast<FakeBluetoothPeripheral>(peripheral);
    // Null, a peripheral of another backend and a peripheral of another central all end as
    // nullptr, which the callers take as a request to ignore.
    if (!fake || fake->centralPointer() != this) return nullptr;
    return fake;
}

void FakeBluetoothCentral::scanForPeripheralsWithServices(const std::vector<BluetoothUUID>& serviceUUIDs,
                                                          bool allowDuplicates) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != BluetoothCentralState::PoweredOn) return;
        // A new scan replaces a running one: the old timers are cancelled and the seen set is
        // emptied, so devices reported before are reported again.
        stopScanLocked();
        scanning_ = true;
        allowDuplicates_ = allowDuplicates;
        scanServices_ = serviceUUIDs;
    }
    // Runs after the block has released mutex_, because startAdvertising locks it again and
    // std::mutex is not recursive.
    if (auto env = environment())
        for (const auto& device : env->devices()) startAdvertising(device);
}

void FakeBluetoothCentral::stopScan() {
    std::lock_guard lock(mutex_);
    stopScanLocked();
}

// The caller must hold mutex_. Clearing scanning_ also stops a tick that is already under way,
// since advertise checks it under the lock.
void FakeBluetoothCentral::stopScanLocked() {
    scanning_ = false;
    seenThisScan_.clear();
    for (auto& [id, handle] : advertTimers_) handle.cancel();
    advertTimers_.clear();
}

void FakeBluetoothCentral::startAdvertising(const std::shared_ptr<FakeBluetoothDevice>& device) {
    std::weak_ptr<FakeBluetoothCentral> weakSelf = weak_from_this();
    std::weak_ptr<FakeBluetoothDevice> weakDevice = device;
    // The interval is read once, here; a later change to the knob applies when the device's timer
    // is next started.
    TaskHandle handle = queue_->postRepeating(device->advertisingInterval(), [weakSelf, weakDevice] {
        if (auto self = weakSelf.lock()) self->advertise(weakDevice);
    });
    std::lock_guard lock(mutex_);
    // A stopScan between the post and this lock has already emptied advertTimers_ and could not
    // see the new timer, so it is cancelled here instead of being stored.
    if (!scanning_) {
        handle.cancel();
        return;
    }
    auto& slot = advertTimers_[device->identifier()];
    // A device added while a scan is starting can arrive both from deviceAdded and from the
    // environment's list. Cancelling the earlier handle leaves it one timer.
    slot.cancel();
    slot = handle;
}

// One tick of a device's timer. A device that is not advertising only skips the tick; the timer
// goes on, so switching advertising back on takes effect within the same scan.
void FakeBluetoothCentral::advertise(const std::weak_ptr<FakeBluetoothDevice>& weakDevice) {
    auto device = weakDevice.lock();
    auto env = environment();
    if (!device || !env || !env->hasDevice(*device) || !device->isAdvertising()) return;
    std::vector<BluetoothUUID> filter;
    {
        std::lock_guard lock(mutex_);
        if (!scanning_ || state_ != BluetoothCentralState::PoweredOn) return;
        filter = scanServices_;
    }
    // The filter comes before the seen set, so a device that does not match yet is not marked as
    // seen and is still reported if it later advertises a wanted service.
    if (!advertisesWanted(filter, device->advertisedServices())) return;
    {
        std::lock_guard lock(mutex_);
        // insert().second is false when the identifier was already there, which drops the repeat.
        // With duplicates allowed the set is not touched.
        if (!allowDuplicates_ && !seenThisScan_.insert(device->identifier()).second) return;
    }
    auto peripheral = peripheralFor(device);
    // Read once, so that the peripheral and the delegate get the same value even if the knob
    // changes meanwhile.
    const int rssi = device->rssi();
    peripheral->setRSSI(rssi);
    const Dictionary record = device->advertisementData();
    if (auto d = delegate()) d->centralManagerDidDiscoverPeripheral(*this, peripheral, record, rssi);
}

void FakeBluetoothCentral::connectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    auto fake = ownPeripheral(peripheral);
    if (!fake || state() != BluetoothCentralState::PoweredOn) return;
    const auto now = fake->state();
    if (now == BluetoothPeripheralState::Connected || now == BluetoothPeripheralState::Connecting) return;
    fake->setState(BluetoothPeripheralState::Connecting);
    // The number ties the delayed completion to this request; completeConnect compares it with the
    // peripheral's current one.
    const unsigned attempt = fake->beginAttempt();
    auto device = fake->device();
    if (!device) return;
    const auto result = device->connectResult();
    // No task is posted, so the peripheral stays Connecting until it is cancelled or the adapter
    // leaves PoweredOn.
    if (result == FakeBluetoothDevice::ConnectResult::NoAnswer) return;
    std::weak_ptr<FakeBluetoothCentral> weakSelf = weak_from_this();
    // The outcome was read above and travels with the task, so changing the knob during the delay
    // affects only later connects.
    queue_->postAfter(device->connectDelay(), [weakSelf, fake, attempt, result] {
        if (auto self = weakSelf.lock()) self->completeConnect(fake, attempt, result);
    });
}

void FakeBluetoothCentral::completeConnect(const std::shared_ptr<FakeBluetoothPeripheral>& peripheral, unsigned attempt,
                                           FakeBluetoothDevice::ConnectResult result) {
    // The state alone is not enough. With a 50 ms delay, connect at 0 ms, cancel at 20 ms and
    // connect again at 30 ms: the first task fires at 50 ms and finds Connecting, but its number
    // is old, so only the second one, at 80 ms, completes.
    if (peripheral->attempt() != attempt || peripheral->state() != BluetoothPeripheralState::Connecting) return;
    auto device = peripheral->device();
    auto env = environment();
    if (!device || !env || !env->hasDevice(*device) || state() != BluetoothCentralState::PoweredOn) return;
    if (result == FakeBluetoothDevice::ConnectResult::Succeed) {
        peripheral->dropDiscoveries();
        // Set before the device and the delegate are told, so both see Connected. The device's
        // peer hears of the connection ahead of the delegate.
        peripheral->setState(BluetoothPeripheralState::Connected);
        device->connectionOpened(this);
        if (auto d = delegate()) d->centralManagerDidConnectPeripheral(*this, peripheral);
    } else {
        peripheral->setState(BluetoothPeripheralState::Disconnected);
        if (auto d = delegate())
            d->centralManagerDidFailToConnectPeripheral(
                *this, peripheral, BluetoothError{BluetoothError::ConnectionFailed, "connection failed"});
    }
}

void FakeBluetoothCentral::cancelPeripheralConnection(const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    auto fake = ownPeripheral(peripheral);
    if (!fake) return;
    switch (fake->state()) {
    case BluetoothPeripheralState::Connecting: {
        auto device = fake->device();
        if (device && device->completesCancelledConnect()) return;  // the cancel comes too late
        // Makes the pending completion stale. The device is not told, because connectionOpened has
        // not been called for this attempt.
        fake->beginAttempt();
        fake->setState(BluetoothPeripheralState::Disconnected);
        reportDisconnect(fake, std::nullopt);
        break;
    }
    case BluetoothPeripheralState::Connected:
    case BluetoothPeripheralState::Disconnecting: {
        fake->beginAttempt();
        fake->setState(BluetoothPeripheralState::Disconnected);
        fake->dropDiscoveries();
        if (auto device = fake->device()) device->connectionClosed(this);
        // The peripheral is already Disconnected when the cancel returns, while the delegate hears
        // of it later from the queue. No error marks a disconnect that was asked for.
        reportDisconnect(fake, std::nullopt);
        break;
    }
    case BluetoothPeripheralState::Disconnected: break;
    }
}

// Posting keeps the delegate from being called inside the caller's own cancel or link-loss call.
// The task holds the peripheral strongly, so it is still there to be reported.
void FakeBluetoothCentral::reportDisconnect(const std::shared_ptr<FakeBluetoothPeripheral>& peripheral,
                                            std::optional<BluetoothError> error) {
    std::weak_ptr<FakeBluetoothCentral> weakSelf = weak_from_this();
    queue_->post([weakSelf, peripheral, error] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->centralManagerDidDisconnectPeripheral(*self, peripheral, error);
    });
}

std::vector<std::shared_ptr<BluetoothPeripheral>> FakeBluetoothCentral::retrievePeripheralsWithIdentifiers(
    const std::vector<std::string>& identifiers) {
    std::vector<std::shared_ptr<BluetoothPeripheral>> found;
    auto env = environment();
    if (!env) return found;
    // Results follow the order asked for, and unknown identifiers are skipped, so the list can be
    // shorter than the request. A device need not have been scanned or connected: its peripheral
    // is made here if needed.
    for (const auto& identifier : identifiers)
        if (auto device = env->deviceWithIdentifier(identifier)) found.push_back(peripheralFor(device));
    return found;
}

std::vector<std::shared_ptr<BluetoothPeripheral>> FakeBluetoothCentral::retrieveConnectedPeripheralsWithServices(
    const std::vector<BluetoothUUID>& serviceUUIDs) {
    // Copied under the lock so that the devices and peripherals can be queried after it is
    // released. Only this central's own connections count, in identifier order.
    std::vector<std::shared_ptr<FakeBluetoothPeripheral>> mine;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, p] : peripherals_) mine.push_back(p);
    }
    std::vector<std::shared_ptr<BluetoothPeripheral>> found;
    for (const auto& p : mine) {
        auto device = p->device();
        if (device && p->state() == BluetoothPeripheralState::Connected && offersService(*device, serviceUUIDs))
            found.push_back(p);
    }
    return found;
}

void FakeBluetoothCentral::adapterStateChanged(BluetoothCentralState newState) {
    std::vector<std::shared_ptr<FakeBluetoothPeripheral>> mine;
    {
        std::lock_guard lock(mutex_);
        state_ = newState;
        // Done under the same lock as the state change, so no scan can start in between. Powering
        // on again does not resume the scan; the client must ask for it.
        if (newState != BluetoothCentralState::PoweredOn) stopScanLocked();
        for (const auto& [id, p] : peripherals_) mine.push_back(p);
    }
    if (newState != BluetoothCentralState::PoweredOn) {
        // Links end with the adapter; the system tells only the state change.
        for (const auto& p : mine) {
            // Read before setState overwrites it: a peripheral that was still Connecting has no
            // open connection on the device to close.
            const auto was = p->state();
            if (was == BluetoothPeripheralState::Disconnected) continue;
            p->beginAttempt();
            p->setState(BluetoothPeripheralState::Disconnected);
            p->dropDiscoveries();
            if (auto device = p->device(); device && was != BluetoothPeripheralState::Connecting)
                device->connectionClosed(this);
        }
    }
    std::weak_ptr<FakeBluetoothCentral> weakSelf = weak_from_this();
    queue_->post([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->centralManagerDidUpdateState(*self);
    });
}

void FakeBluetoothCentral::deviceAdded(const std::shared_ptr<FakeBluetoothDevice>& device) {
    // The scan's service filter is applied later, on each tick, so the device gets a timer
    // whatever it advertises.
    if (isScanning()) startAdvertising(device);
}

void FakeBluetoothCentral::deviceLinkLost(const std::shared_ptr<FakeBluetoothDevice>& device) {
    std::shared_ptr<FakeBluetoothPeripheral> peripheral;
    {
        std::lock_guard lock(mutex_);
        // Uses find and not peripheralFor, so a central that has never met the device does not
        // gain a peripheral for it.
        auto it = peripherals_.find(device->identifier());
        if (it == peripherals_.end()) return;
        peripheral = it->second;
    }
    // A pending connect is left alone: losing the link ends only established connections.
    if (peripheral->state() != BluetoothPeripheralState::Connected) return;
    peripheral->beginAttempt();
    peripheral->setState(BluetoothPeripheralState::Disconnected);
    peripheral->dropDiscoveries();
    device->connectionClosed(this);
    reportDisconnect(peripheral, BluetoothError{BluetoothError::PeripheralDisconnected, "link lost"});
}

void FakeBluetoothCentral::deviceNotified(const std::shared_ptr<FakeBluetoothDevice>& device,
                                          const BluetoothUUID& characteristic, const Bytes& data,
                                          const std::optional<BluetoothError>& error) {
    std::shared_ptr<FakeBluetoothPeripheral> peripheral;
    {
        std::lock_guard lock(mutex_);
        auto it = peripherals_.find(device->identifier());
        if (it == peripherals_.end()) return;
        peripheral = it->second;
    }
    if (peripheral->state() != BluetoothPeripheralState::Connected) return;
    // The receivers are fixed at the moment of sending, and the later pieces go to this same list.
    const auto targets = peripheral->notifyingCharacteristics(characteristic);
    if (targets.empty()) return;

    std::vector<Bytes> pieces;
    const std::size_t size = device->notificationPieceSize();
    // Empty data takes this branch too and is delivered as one empty piece.
    if (size == 0 || data.size() <= size) {
        pieces.push_back(data);
    } else {
        // With 45 bytes and a size of 20, at runs 0, 20, 40 and gives pieces of 20, 20 and 5;
        // min() stops the last one at the end. An exact 40 gives two pieces and no empty third.
        for (std::size_t at = 0; at < data.size(); at += size)
            pieces.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                                data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + size)));
    }
    const unsigned attempt = peripheral->attempt();
    const Duration first = device->notifyDelay();
    const Duration step = device->notificationPieceInterval();
    std::weak_ptr<FakeBluetoothCentral> weakSelf = weak_from_this();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        // Piece k is due at first + k * step: with 5 ms and 10 ms, three pieces come at 5, 15 and
        // 25 ms.
        queue_->postAfter(first + step * static_cast<Duration::rep>(k), [weakSelf, peripheral, attempt, targets,
                                                                         piece = pieces[k], error] {
            auto self = weakSelf.lock();
            // Keeps pieces of an ended connection from reaching a new one to the same device.
            if (!self || peripheral->attempt() != attempt || peripheral->state() != BluetoothPeripheralState::Connected)
                return;
            for (const auto& c : targets) {
                // Stored before the delegate call, so a delegate that reads the characteristic's
                // value finds this piece.
                c->setValue(piece);
                if (auto d = peripheral->delegate()) d->peripheralDidUpdateValueForCharacteristic(peripheral, c, error);
            }
        });
    }
}

}  // namespace platform
