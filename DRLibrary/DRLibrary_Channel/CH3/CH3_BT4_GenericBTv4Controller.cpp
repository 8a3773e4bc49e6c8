/*
 * Stands between the Bluetooth discovery and one weakly held delegate: operations go down to the
 * discovery, and discovery and reader-service events come back up as delegate calls. A connection
 * is reported up once a sending and the receiving characteristic have been found, not when the
 * link itself comes up. The fields are guarded by mutex_, which is not held during delegate calls
 * or calls into the discovery. The scan and characteristic timers are started and stopped by tasks
 * posted to the main queue. The controller must be attached to the discovery before events reach
 * it.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4Controller.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_Discovery.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

using platform::BluetoothPeripheral;

namespace {

// A function-local static is built on the first call, even when threads race for it, so it does
// not depend on the order in which static objects are initialised.
std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}

// This is a strong reference and the discovery's are weak, so the slot is what keeps the
// controller alive between calls of sharedInstance().
std::shared_ptr<CH3_BT4_GenericBTv4Controller>& instanceSlot() {
    static std::shared_ptr<CH3_BT4_GenericBTv4Controller> instance;
    return instance;
}

// The current scheduler is looked up on every call and not cached, so a timer goes to the
// scheduler in force when it is posted.
platform::MainQueue& mainQueue() { return platform::Scheduler::current()->mainQueue(); }

// Order is kept and an empty list gives an empty array, so the receiver finds the key present even
// when there are no readers.
platform::Array objectArray(const std::vector<std::shared_ptr<BluetoothPeripheral>>& list) {
    platform::Array array;
    for (const auto& p : list) array.push_back(platform::Value(p));
    return array;
}

}  // namespace

std::shared_ptr<CH3_BT4_GenericBTv4Controller> CH3_BT4_GenericBTv4Controller::sharedInstance() {
    // The discovery (and its central) is made on first use, outside the lock.
    auto discovery = CH3_BT4_Discovery::sharedInstance();
    // This copy is taken under the lock and keeps the controller alive through the attachment
    // below, even if releaseSharedController() empties the slot in between. The once-flag belongs
    // to the instance, so a controller made after a release attaches itself anew.
    std::shared_ptr<CH3_BT4_GenericBTv4Controller> instance;
    {
        std::lock_guard lock(instanceMutex());
        auto& slot = instanceSlot();
        if (!slot) slot.reset(new CH3_BT4_GenericBTv4Controller(std::move(discovery)));
        instance = slot;
    }
    // Registering takes the discovery's lock, so it happens after the instance
    // lock is released; a caller that comes meanwhile waits here until it is
    // done, so none goes on with a controller the discovery does not report to.
    std::call_once(instance->attached_, [&instance] { instance->attachToDiscovery(); });
    return instance;
}

void CH3_BT4_GenericBTv4Controller::releaseSharedController() {
    std::shared_ptr<CH3_BT4_GenericBTv4Controller> dropped;
    {
        std::lock_guard lock(instanceMutex());
        // The swap empties the slot, so the next sharedInstance() builds a new controller. Callers
        // still holding the old one keep it alive, and with an empty slot nothing happens.
        dropped.swap(instanceSlot());
    }
    // `dropped` goes here, outside the lock.
}

CH3_BT4_GenericBTv4Controller::CH3_BT4_GenericBTv4Controller(std::shared_ptr<CH3_BT4_Discovery> discovery)
    : discovery_(std::move(discovery)) {}

// Kept apart from the constructor because shared_from_this() needs a shared_ptr that already owns
// the object.
void CH3_BT4_GenericBTv4Controller::attachToDiscovery() {
    discovery_->setDiscoveryDelegate(std::static_pointer_cast<CH3_BT4_DiscoveryDelegate>(shared_from_this()));
    discovery_->setPeripheralDelegate(std::static_pointer_cast<PeripheralDelegate>(shared_from_this()));
}

CH3_BT4_GenericBTv4Controller::~CH3_BT4_GenericBTv4Controller() {
    discovery_->stopScanning();
    timer_CharacteristicNotFoundTimeout_.cancel();
    timer_ScanBTv4Timeout_.cancel();
    // Detach, unless a newer controller has registered meanwhile.
    if (!discovery_->discoveryDelegate()) discovery_->setDiscoveryDelegate({});
    // Weak pointers to this object have already expired when its destructor runs, so a null here
    // means no live delegate is registered, while a non-null one belongs to another object and is
    // left in place.
    if (!discovery_->peripheralDelegate()) discovery_->setPeripheralDelegate({});
}

void CH3_BT4_GenericBTv4Controller::setDelegate(std::weak_ptr<CH3_BT4_GenericBTv4ControllerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// Returns a strong reference, so the delegate cannot be destroyed while the caller is using it;
// null once it is gone or if none was set.
std::shared_ptr<CH3_BT4_GenericBTv4ControllerDelegate> CH3_BT4_GenericBTv4Controller::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

// Calls the delegate directly on the calling thread, with mutex_ released by delegate()
// beforehand, so the delegate may call back into the controller. With no delegate, or one that
// does not answer the operation, the event is dropped silently.
void CH3_BT4_GenericBTv4Controller::send(
    Op op, const std::function<void(CH3_BT4_GenericBTv4ControllerDelegate&)>& call) const {
    auto d = delegate();
    if (d && d->answers(op)) call(*d);
}

// Takes the lock itself, so it must be called with the lock released, as the callers here do.
bool CH3_BT4_GenericBTv4Controller::isReaderFamily() const {
    std::lock_guard lock(mutex_);
    return objDRProjectCode_ == 2 || objDRProjectCode_ == 7 || objDRProjectCode_ == 13;
}

// ---------------------------------------------------------------- timers (main queue)

void CH3_BT4_GenericBTv4Controller::startScanTimer(int seconds) {
    // Both the posted task and the timer hold the controller weakly, so a pending time-out does
    // not prolong its life and does nothing once it is gone.
    std::weak_ptr<CH3_BT4_GenericBTv4Controller> weak = weak_from_this();
    mainQueue().post([weak, seconds] {
        auto self = weak.lock();
        if (!self) return;
        // The earlier timer has to go first, or it could cut the new scan short. With a 10 s scan
        // restarted after 6 s for another 10 s, the old timer would fire 4 s into the new scan,
        // while the new one is due at 16 s.
        self->timer_ScanBTv4Timeout_.cancel();
        self->timer_ScanBTv4Timeout_ = mainQueue().postAfter(std::chrono::seconds(seconds), [weak] {
            if (auto s = weak.lock()) s->handleTimeout_ScanBTv4();
        });
    });
}

// Goes through the main queue as the start does, so the handle is not changed from two threads at
// once. Stopping when no timer is running is allowed.
void CH3_BT4_GenericBTv4Controller::stopScanTimer() {
    std::weak_ptr<CH3_BT4_GenericBTv4Controller> weak = weak_from_this();
    mainQueue().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->timer_ScanBTv4Timeout_.cancel();
        self->timer_ScanBTv4Timeout_ = {};
    });
}

// Limits the wait between the link coming up and the characteristics being found. The timer is
// stopped when the connection is reported, when the link drops, on a requested disconnection and
// on adapter states 4 and 5.
void CH3_BT4_GenericBTv4Controller::startCharacteristicTimer(int seconds) {
    std::weak_ptr<CH3_BT4_GenericBTv4Controller> weak = weak_from_this();
    mainQueue().post([weak, seconds] {
        auto self = weak.lock();
        if (!self) return;
        self->timer_CharacteristicNotFoundTimeout_.cancel();
        self->timer_CharacteristicNotFoundTimeout_ = mainQueue().postAfter(std::chrono::seconds(seconds), [weak] {
            if (auto s = weak.lock()) s->handleTimeout_CharacteristicNotFound();
        });
    });
}

void CH3_BT4_GenericBTv4Controller::stopCharacteristicTimer() {
    std::weak_ptr<CH3_BT4_GenericBTv4Controller> weak = weak_from_this();
    mainQueue().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->timer_CharacteristicNotFoundTimeout_.cancel();
        self->timer_CharacteristicNotFoundTimeout_ = {};
    });
}

void CH3_BT4_GenericBTv4Controller::handleTimeout_ScanBTv4() {
    timer_ScanBTv4Timeout_.cancel();
    timer_ScanBTv4Timeout_ = {};
    // Scanning ends before the lists are copied, so the delegate is given the outcome of the
    // finished scan. The time-out is reported even when nothing was found, with whatever the lists
    // then hold.
    discovery_->stopScanning();
    const auto found = discovery_->foundPeripherals();
    const auto rssi = discovery_->foundRSSIs();
    send(Op::onBTv4ScanTimeout, [&](auto& d) { d.onBTv4ScanTimeout(found, rssi); });
}

// Reached when the timer runs out before triggerCallback_onBTv4DeviceConnected() stops it; the
// delegate learns of it as error 6.
void CH3_BT4_GenericBTv4Controller::handleTimeout_CharacteristicNotFound() {
    timer_CharacteristicNotFoundTimeout_.cancel();
    timer_CharacteristicNotFoundTimeout_ = {};
    // The connection itself is left as it is.
    send(Op::onBTv4Error, [](auto& d) { d.onBTv4Error(6, ""); });
}

// ---------------------------------------------------------------- operations

void CH3_BT4_GenericBTv4Controller::scanBTv4(const std::vector<std::string>& names, int scanTimeout, int minRSSI,
                                             float refreshInterval) {
    // The old list goes first, so this scan's refreshes and its time-out report do not carry over
    // readers from an earlier scan.
    discovery_->clearFoundPeripherals();
    int code = 0;
    {
        std::lock_guard lock(mutex_);
        targetDeviceNameArray_ = names;
        scanDeviceTimeout_ = scanTimeout;
        minRSSI_ = minRSSI;
        // The project code is copied out under the lock because it is passed on below, after the
        // lock has been released.
        code = objDRProjectCode_;
    }
    discovery_->setTargetDeviceNameArray(names);
    // With a timeout of 0 or less the scan runs until stopped.
    if (scanTimeout > 0)
        startScanTimer(scanTimeout);
    else
        stopScanTimer();
    // Names, project code, signal limit and refresh interval are all handed over before the scan
    // starts, so that its first advertisements are already handled under the new settings.
    discovery_->setObjDRProjectCode(code);
    discovery_->setMinRSSI(minRSSI);
    discovery_->setRssiRefreshInterval(refreshInterval);
    discovery_->startScanningForUUIDString(kCH3_ServiceUUID_ZodeRer);
}

void CH3_BT4_GenericBTv4Controller::stopScanBTv4() {
    // Without this, a scan stopped by hand would still report a time-out later.
    stopScanTimer();
    discovery_->stopScanning();
}

// Uses the defaults of 10 s for the connection attempt and 5 s for finding the characteristics.
void CH3_BT4_GenericBTv4Controller::connectBTv4(const platform::Value& peripheral) { connectBTv4(peripheral, 10, 5); }

void CH3_BT4_GenericBTv4Controller::connectBTv4(const platform::Value& peripheral, int connectTimeout,
                                                int characteristicNotFoundTimeout) {
    {
        // Stored for onPeripheralConnected(), which reads it once the link is up; with 0 or less
        // no characteristic timer is started.
        std::lock_guard lock(mutex_);
        objCharacteristicNotFoundTimeout_ = characteristicNotFoundTimeout;
    }
    auto p = peripheral.objectAs<BluetoothPeripheral>();
    // A value that does not hold a peripheral gives null here and is answered with error 5, before
    // the discovery is asked anything.
    if (!p) {
        send(Op::onBTv4Error, [](auto& d) { d.onBTv4Error(5, ""); });
        return;
    }
    // One reader at a time: any connected service refuses the request with error 4, even if it
    // belongs to a different reader, and so does a peripheral that is itself already connected or
    // connecting.
    if (!discovery_->connectedServices().empty() || discovery_->isPeripheralConnectedOrConnecting(p)) {
        send(Op::onBTv4Error, [](auto& d) { d.onBTv4Error(4, ""); });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        isFoundCharacteristic_SendData_ = false;
        isFoundCharacteristic_SendDataWithoutResponse_ = false;
    }
    discovery_->connectPeripheral(p, connectTimeout);
}

void CH3_BT4_GenericBTv4Controller::disconnectBT4_BT4() {
    stopCharacteristicTimer();
    discovery_->clearFoundPeripherals();
    discovery_->disconnectTryingPeripheral();
    // The list is a copy, so the disconnection below may change the discovery's own list while
    // this loop runs.
    for (const auto& service : discovery_->connectedServices()) {
        auto p = service->peripheral();
        // Services whose link has already gone are passed over; the first live one is disconnected
        // and the loop ends there.
        if (!discovery_->isPeripheralConnectedOrConnecting(p)) continue;
        discovery_->disconnectPeripheral(p);
        // The lock is taken after the call into the discovery. objPeripheralService_ stays set
        // until the disconnect event reaches dropLink().
        std::lock_guard lock(mutex_);
        isConnectedBTv4Device_ = false;
        break;
    }
}

void CH3_BT4_GenericBTv4Controller::clearFoundPeripherals() { discovery_->clearFoundPeripherals(); }

std::optional<CH3_BT4_GenericBTv4Controller::PeripheralList> CH3_BT4_GenericBTv4Controller::retrievePeripheralsWithUUID(
    const std::string& identifier) {
    return discovery_->retrievePeripheralsWithUUID(identifier);
}

std::optional<CH3_BT4_GenericBTv4Controller::PeripheralList>
CH3_BT4_GenericBTv4Controller::retrieveConnectedPeripheralsWithServices(const std::string& serviceUUID) {
    return discovery_->retrieveConnectedPeripheralsWithServices(serviceUUID);
}

// The local shared_ptr keeps the service alive during the send, even if the link drops meanwhile.
// With no current service the bytes are dropped and no error is sent.
void CH3_BT4_GenericBTv4Controller::sendBTv4Data(const platform::Bytes& data) {
    if (auto service = objPeripheralService()) service->sendBTv4Data(data);
}

void CH3_BT4_GenericBTv4Controller::sendBTv4DataWithDict(const platform::Dictionary& dict) {
    if (auto service = objPeripheralService()) service->sendBTv4DataWithDict(dict);
}

// Only requests the reading; the value arrives later through onReceivedRSSI(). No connected
// service gives error 10, while a first service whose peripheral is no longer connected ends the
// request without an event.
void CH3_BT4_GenericBTv4Controller::readRssiOfConnectedDevice() {
    const auto services = discovery_->connectedServices();
    if (services.empty()) {
        send(Op::onBTv4Error, [](auto& d) { d.onBTv4Error(10, ""); });
        return;
    }
    auto p = services.front()->peripheral();
    if (discovery_->isPeripheralConnected(p)) p->readRSSI();
}

// The code is kept in two places: here it selects which events are sent and in what form, and the
// discovery has its own copy, so both must change together.
void CH3_BT4_GenericBTv4Controller::setBTv4ObjDRProjectCode(int code) {
    {
        std::lock_guard lock(mutex_);
        objDRProjectCode_ = code;
    }
    discovery_->setObjDRProjectCode(code);
}

int CH3_BT4_GenericBTv4Controller::objDRProjectCode() const {
    std::lock_guard lock(mutex_);
    return objDRProjectCode_;
}

// Turns true once the characteristics have been found, which is later than the link coming up, so
// it can be false while the discovery already lists a connected service.
bool CH3_BT4_GenericBTv4Controller::isConnectedBTv4Device() const {
    std::lock_guard lock(mutex_);
    return isConnectedBTv4Device_;
}

bool CH3_BT4_GenericBTv4Controller::isFoundCharacteristic_SendDataWithoutResponse() const {
    std::lock_guard lock(mutex_);
    return isFoundCharacteristic_SendDataWithoutResponse_;
}

bool CH3_BT4_GenericBTv4Controller::isConnectingPeripheral() const { return discovery_->isConnectingPeripheral(); }

std::shared_ptr<BluetoothPeripheral> CH3_BT4_GenericBTv4Controller::getConnectedPeripheral() const {
    return discovery_->getConnectedPeripheral();
}

std::string CH3_BT4_GenericBTv4Controller::convertPeripheralUUIDToNSString(
    const std::shared_ptr<BluetoothPeripheral>& peripheral) const {
    return CH3_BT4_Discovery::convertPeripheralUUIDToNSString(peripheral);
}

// Although const here, these state queries may make the discovery replace its central when another
// Bluetooth backend has been installed.
bool CH3_BT4_GenericBTv4Controller::isBluetoothEnabled() const { return discovery_->isBluetoothEnabled(); }
bool CH3_BT4_GenericBTv4Controller::isBTv4Unsupported() const { return discovery_->isBTv4Unsupported(); }
bool CH3_BT4_GenericBTv4Controller::isCBCentralManagerStatePoweredOff() const {
    return discovery_->isCBCentralManagerStatePoweredOff();
}

std::shared_ptr<CH3_BT4_PeripheralService> CH3_BT4_GenericBTv4Controller::objPeripheralService() const {
    std::lock_guard lock(mutex_);
    return objPeripheralService_;
}

// ---------------------------------------------------------------- discovery events

void CH3_BT4_GenericBTv4Controller::onPeripheralDiscoveryDidRefresh() {
    const auto found = discovery_->foundPeripherals();
    const auto connected = discovery_->connectedPeripherals();
    // The reader family gets a dictionary with both lists and no signal strengths; other project
    // codes get the first connected peripheral, the found list and the signal strengths as
    // separate arguments.
    if (isReaderFamily()) {
        platform::Dictionary dict;
        dict.set("foundPeripherals", platform::Value(objectArray(found)));
        dict.set("connectedPeripherals", platform::Value(objectArray(connected)));
        send(Op::onBTv4DeviceListRefreshWithDict, [&](auto& d) { d.onBTv4DeviceListRefreshWithDict(dict); });
    } else {
        const auto rssi = discovery_->foundRSSIs();
        // With connected readers A and B this passes A; with none it passes null.
        const auto first = connected.empty() ? nullptr : connected.front();
        send(Op::onBTv4DeviceListRefresh, [&](auto& d) { d.onBTv4DeviceListRefresh(first, found, rssi); });
    }
}

void CH3_BT4_GenericBTv4Controller::onPeripheralDiscoveryDidRefreshWithRssiUpdated() {
    const auto found = discovery_->foundPeripherals();
    const auto rssi = discovery_->foundRSSIs();
    const auto connected = discovery_->connectedPeripherals();
    const auto first = connected.empty() ? nullptr : connected.front();
    // The three-argument form is used for all project codes here, because the dictionary form has
    // no place for the signal strengths that this event is about.
    send(Op::onBTv4DeviceListRefresh, [&](auto& d) { d.onBTv4DeviceListRefresh(first, found, rssi); });
}

void CH3_BT4_GenericBTv4Controller::onPeripheralConnected() {
    int timeout = 0;
    {
        std::lock_guard lock(mutex_);
        timeout = objCharacteristicNotFoundTimeout_;
    }
    // The timer starts before the checks below, so it also runs when no matching service is found.
    // A reader that connects but does not show its characteristics then still leads to error 6.
    if (isReaderFamily() && timeout > 0) startCharacteristicTimer(timeout);
    const auto services = discovery_->connectedServices();
    if (services.empty()) return;
    auto first = services.front()->peripheral();
    if (!discovery_->isPeripheralConnected(first)) return;
    std::lock_guard lock(mutex_);
    // Matches by peripheral object in the list that onPeripheralConnectivityChanged() maintains.
    // That event must therefore have come first for this service; without a match
    // objPeripheralService_ keeps its previous value.
    for (const auto& service : connectedServices_)
        if (service->peripheral() == first) {
            objPeripheralService_ = service;
            break;
        }
}

// Shared by both disconnect events and run before the delegate is told, so a delegate that asks
// during the event already sees no connection. The list of connected services is left to
// onPeripheralConnectivityChanged().
void CH3_BT4_GenericBTv4Controller::dropLink() {
    {
        std::lock_guard lock(mutex_);
        isConnectedBTv4Device_ = false;
        objPeripheralService_.reset();
    }
    stopCharacteristicTimer();
}

void CH3_BT4_GenericBTv4Controller::onPeripheralDisconnectedWithDict(const platform::Dictionary& dict) {
    dropLink();
    // Wrapped in an optional because the same delegate call also reports a loss that has no
    // record, as onBTv4DidUpdateState() does with nullopt.
    const std::optional<platform::Dictionary> record = dict;
    send(Op::onBTv4DeviceDisconnectedWithDict, [&](auto& d) { d.onBTv4DeviceDisconnectedWithDict(record); });
}

// The delegate gets the reader's identifier text; the name is not passed on.
void CH3_BT4_GenericBTv4Controller::onPeripheralDisconnected(const std::string&, const std::string& peripheralUUID) {
    dropLink();
    send(Op::onBTv4DeviceDisconnected, [&](auto& d) { d.onBTv4DeviceDisconnected(peripheralUUID); });
}

void CH3_BT4_GenericBTv4Controller::onBTv4Error_Discovery(int code, const std::string& errorMessage) {
    send(Op::onBTv4Error, [&](auto& d) { d.onBTv4Error(code, errorMessage); });
}

void CH3_BT4_GenericBTv4Controller::onBTv4DidUpdateState(int state) {
    if (state == 4 || state == 5) {
        // Read before the flag is cleared below, so the loss is reported just when a connection
        // was in place.
        const bool wasUp = isConnectedBTv4Device();
        if (wasUp && isReaderFamily())
            send(Op::onBTv4DeviceDisconnectedWithDict,
                 [](auto& d) { d.onBTv4DeviceDisconnectedWithDict(std::nullopt); });
        {
            std::lock_guard lock(mutex_);
            isConnectedBTv4Device_ = false;
        }
        discovery_->stopScanning();
        discovery_->clearFoundPeripherals();
        stopCharacteristicTimer();
        // The scan timer keeps running: a scan still ends with its time-out.
    }
    // Every state goes up, including those that need no clean-up, and for 4 and 5 it follows the
    // clean-up.
    send(Op::onBTv4DidUpdateState, [state](auto& d) { d.onBTv4DidUpdateState(state); });
}

void CH3_BT4_GenericBTv4Controller::onBTv4WillRestoreState(const platform::Dictionary&) {}

void CH3_BT4_GenericBTv4Controller::onPeripheralRetrievedByUUID(const PeripheralList& list) {
    send(Op::onBTv4PeripheralRetrievedByUUID, [&](auto& d) { d.onBTv4PeripheralRetrievedByUUID(list); });
}

// ---------------------------------------------------------------- reader service events

void CH3_BT4_GenericBTv4Controller::onPeripheralConnectivityChanged(
    const std::shared_ptr<CH3_BT4_PeripheralService>& service) {
    if (!service) return;
    // Asked before the lock is taken, so the discovery's lock is not acquired while this one is
    // held.
    const bool connected = discovery_->isPeripheralConnected(service->peripheral());
    std::lock_guard lock(mutex_);
    // The search keeps each service in the list at most once: a repeated report of a connected
    // service adds nothing, and a disconnected one that is not listed is ignored.
    auto it = std::find(connectedServices_.begin(), connectedServices_.end(), service);
    if (connected && it == connectedServices_.end()) connectedServices_.push_back(service);
    if (!connected && it != connectedServices_.end()) connectedServices_.erase(it);
}

void CH3_BT4_GenericBTv4Controller::onCentralManagerDidReset() {
    std::lock_guard lock(mutex_);
    // Only the list is emptied; the current service is released by dropLink().
    connectedServices_.clear();
}

void CH3_BT4_GenericBTv4Controller::onReceivedBTv4Data(const platform::Bytes& data,
                                                       const std::shared_ptr<CH3_BT4_PeripheralService>& service) {
    // Bytes count only when they come from the service chosen in onPeripheralConnected(). Those
    // from another service, or arriving before one is chosen, are dropped with error 7.
    if (!service || service != objPeripheralService()) {
        send(Op::onBTv4Error, [](auto& d) { d.onBTv4Error(7, ""); });
        return;
    }
    // Other project codes: "*** Not Yet Implemented ***"; the bytes are dropped.
    if (!isReaderFamily()) return;
    // Both events carry the same bytes, in this order, and each is sent only if the delegate
    // answers it.
    send(Op::onBTv4DataReceived, [&](auto& d) { d.onBTv4DataReceived(data); });
    send(Op::onBTv4RawDataReceived, [&](auto& d) { d.onBTv4RawDataReceived(data); });
}

void CH3_BT4_GenericBTv4Controller::onReceivedRSSI(int rssi) {
    send(Op::onBTv4ReceivedRSSI, [rssi](auto& d) { d.onBTv4ReceivedRSSI(rssi); });
}

void CH3_BT4_GenericBTv4Controller::onBTv4Error_PeripheralService(int code) {
    send(Op::onBTv4Error, [code](auto& d) { d.onBTv4Error(code, ""); });
}

// The sending and receiving characteristics may be found in either order, so both handlers run the
// same check and the later one completes the pair.
void CH3_BT4_GenericBTv4Controller::onCharacteristicFound_SendData() {
    {
        std::lock_guard lock(mutex_);
        isFoundCharacteristic_SendData_ = true;
    }
    triggerCallback_onBTv4DeviceConnected();
}

void CH3_BT4_GenericBTv4Controller::onCharacteristicFound_SendDataWithoutResponse() {
    std::lock_guard lock(mutex_);
    isFoundCharacteristic_SendDataWithoutResponse_ = true;
}

void CH3_BT4_GenericBTv4Controller::onCharacteristicFound_ReceiveData() {
    {
        std::lock_guard lock(mutex_);
        isFoundCharacteristic_ReceiveData_ = true;
    }
    triggerCallback_onBTv4DeviceConnected();
}

void CH3_BT4_GenericBTv4Controller::triggerCallback_onBTv4DeviceConnected() {
    {
        std::lock_guard lock(mutex_);
        // For example, when the sending characteristic is found first, the check sees true and
        // false and returns; when the receiving one follows, both are true and the connection is
        // reported.
        if (isFoundCharacteristic_SendData_ && isFoundCharacteristic_ReceiveData_) {
            // Using up the pair means that one characteristic found again does not by itself
            // complete a second one.
            isFoundCharacteristic_SendData_ = false;
            isFoundCharacteristic_ReceiveData_ = false;
        } else if (isFoundCharacteristic_SendDataWithoutResponse_ && isFoundCharacteristic_ReceiveData_) {
            isFoundCharacteristic_SendDataWithoutResponse_ = false;
            isFoundCharacteristic_ReceiveData_ = false;
        } else {
            return;
        }
        // A pair completed while the connection is already reported is used up without a second
        // event or another timer stop.
        if (isConnectedBTv4Device_) return;
        isConnectedBTv4Device_ = true;
    }
    // Reached with the lock released, so the delegate may send data or query the controller from
    // within the connected event.
    stopCharacteristicTimer();
    send(Op::onBTv4DeviceConnected, [](auto& d) { d.onBTv4DeviceConnected(); });
}

void CH3_BT4_GenericBTv4Controller::onDidWriteValue() {
    // The confirmation goes up: the paced sends of project codes 11 and 12
    // wait for it, and would otherwise wait until the link drops.
    send(Op::onBTv4DidWriteValue, [](auto& d) { d.onBTv4DidWriteValue(); });
}

}  // namespace trovix
