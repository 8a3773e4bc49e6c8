#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_Discovery.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "Platform/App/Application.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace trovix {

using platform::BluetoothPeripheral;
using platform::BluetoothPeripheralState;
using Op = CH3_BT4_DiscoveryDelegate::Operation;

namespace {

std::string lowered(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

platform::MainQueue& mainQueue() { return platform::Scheduler::current()->mainQueue(); }

}  // namespace

std::shared_ptr<CH3_BT4_Discovery> CH3_BT4_Discovery::sharedInstance() {
    static const std::shared_ptr<CH3_BT4_Discovery> instance = [] {
        std::shared_ptr<CH3_BT4_Discovery> discovery(new CH3_BT4_Discovery());
        discovery->createCentral();
        return discovery;
    }();
    return instance;
}

CH3_BT4_Discovery::CH3_BT4_Discovery() = default;

void CH3_BT4_Discovery::createCentral() {
    // No restoration identifier: the link does no state restoration.
    queue_ = platform::Scheduler::current()->makeSerialQueue(kCentralQueueName);
    centralBackend_ = platform::BluetoothCentral::backendGeneration();  // read first: a later install wins
    centralManager_ = platform::BluetoothCentral::make(weak_from_this(), queue_);
}

void CH3_BT4_Discovery::followBluetoothBackend() {
    std::lock_guard lock(mutex_);
    const auto generation = platform::BluetoothCentral::backendGeneration();
    if (generation == centralBackend_ || !connectedServices_.empty()) return;
    // An attempt still pending on the old central ends there; its timer
    // reports it as usual.
    if (peripheralTryingToConnect_ && centralManager_)
        centralManager_->cancelPeripheralConnection(peripheralTryingToConnect_);
    // The host app installed another Bluetooth backend: the old central's
    // readers are out of reach of the new one, and the events it may still
    // send are ignored (see isCurrentCentral).
    foundPeripherals_.clear();
    foundRSSIs_.clear();
    scannedDeviceRssiLastUpdatedTime_.clear();
    centralBackend_ = generation;
    centralManager_ = platform::BluetoothCentral::make(weak_from_this(), queue_);
    // The caller goes on with this state (a state query answers it at once).
    replacementState_ = centralManager_ ? static_cast<int>(centralManager_->state()) : 0;
}

bool CH3_BT4_Discovery::isCurrentCentral(const platform::BluetoothCentral& central) const {
    return &central == centralManager_.get();
}

// ---------------------------------------------------------------- fields

#define CH3_DISCOVERY_FIELD(Type, getter, setter, field) \
    Type CH3_BT4_Discovery::getter() const {             \
        std::lock_guard lock(mutex_);                    \
        return field;                                    \
    }                                                    \
    void CH3_BT4_Discovery::setter(Type value) {         \
        std::lock_guard lock(mutex_);                    \
        field = std::move(value);                        \
    }

CH3_DISCOVERY_FIELD(std::vector<std::string>, targetDeviceNameArray, setTargetDeviceNameArray, targetDeviceNameArray_)
CH3_DISCOVERY_FIELD(int, objDRProjectCode, setObjDRProjectCode, objDRProjectCode_)
CH3_DISCOVERY_FIELD(float, rssiRefreshInterval, setRssiRefreshInterval, rssiRefreshInterval_)
CH3_DISCOVERY_FIELD(int, objConnectTimeout, setObjConnectTimeout, objConnectTimeout_)
CH3_DISCOVERY_FIELD(int, minRSSI, setMinRSSI, minRSSI_)

#undef CH3_DISCOVERY_FIELD

void CH3_BT4_Discovery::setDiscoveryDelegate(std::weak_ptr<CH3_BT4_DiscoveryDelegate> delegate) {
    std::lock_guard lock(mutex_);
    discoveryDelegate_ = std::move(delegate);
}

std::shared_ptr<CH3_BT4_DiscoveryDelegate> CH3_BT4_Discovery::discoveryDelegate() const {
    std::lock_guard lock(mutex_);
    return discoveryDelegate_.lock();
}

void CH3_BT4_Discovery::setPeripheralDelegate(std::weak_ptr<PeripheralDelegate> delegate) {
    std::lock_guard lock(mutex_);
    peripheralDelegate_ = std::move(delegate);
}

std::shared_ptr<PeripheralDelegate> CH3_BT4_Discovery::peripheralDelegate() const {
    std::lock_guard lock(mutex_);
    return peripheralDelegate_.lock();
}

std::shared_ptr<BluetoothPeripheral> CH3_BT4_Discovery::peripheralTryingToConnect() const {
    std::lock_guard lock(mutex_);
    return peripheralTryingToConnect_;
}

bool CH3_BT4_Discovery::isSuccessConnected() const {
    std::lock_guard lock(mutex_);
    return isSuccessConnected_;
}

bool CH3_BT4_Discovery::isAllowTriggerDeviceListRefreshWhenRssiUpdated() const {
    std::lock_guard lock(mutex_);
    return isAllowTriggerDeviceListRefreshWhenRssiUpdated_;
}

CH3_BT4_Discovery::PeripheralList CH3_BT4_Discovery::foundPeripherals() const {
    std::lock_guard lock(mutex_);
    return foundPeripherals_;
}

std::vector<int> CH3_BT4_Discovery::foundRSSIs() const {
    std::lock_guard lock(mutex_);
    return foundRSSIs_;
}

std::vector<std::shared_ptr<CH3_BT4_PeripheralService>> CH3_BT4_Discovery::connectedServices() const {
    std::lock_guard lock(mutex_);
    return connectedServices_;
}

CH3_BT4_Discovery::PeripheralList CH3_BT4_Discovery::connectedPeripherals() const {
    std::lock_guard lock(mutex_);
    return connectedPeripherals_;
}

// ---------------------------------------------------------------- helpers

bool CH3_BT4_Discovery::isReaderFamily() const {
    return objDRProjectCode_ == 2 || objDRProjectCode_ == 7 || objDRProjectCode_ == 13;
}

bool CH3_BT4_Discovery::isSamePeripheral(const std::shared_ptr<BluetoothPeripheral>& a,
                                         const std::shared_ptr<BluetoothPeripheral>& b) const {
    return a && b && (a == b || a->identifier() == b->identifier());
}

int CH3_BT4_Discovery::indexOfFound(const std::shared_ptr<BluetoothPeripheral>& peripheral) const {
    for (std::size_t i = 0; i < foundPeripherals_.size(); ++i)
        if (isSamePeripheral(foundPeripherals_[i], peripheral)) return static_cast<int>(i);
    return -1;
}

bool CH3_BT4_Discovery::isNameAccepted(const std::optional<std::string>& name) const {
    if (targetDeviceNameArray_.empty()) return true;
    for (const auto& entry : targetDeviceNameArray_)
        if (entry.empty()) return true;
    if (!name) return false;  // an absent name contains nothing
    const std::string have = lowered(*name);
    for (const auto& entry : targetDeviceNameArray_)
        if (CH3_UtilityController::sharedController().isContainString(have, lowered(entry))) return true;
    return false;
}

bool CH3_BT4_Discovery::isOwnPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral) const {
    if (isSamePeripheral(peripheralTryingToConnect_, peripheral)) return true;
    for (const auto& service : connectedServices_)
        if (isSamePeripheral(service->peripheral(), peripheral)) return true;
    return false;
}

void CH3_BT4_Discovery::send(Op op, const std::function<void(CH3_BT4_DiscoveryDelegate&)>& call) const {
    auto delegate = discoveryDelegate_.lock();
    if (delegate && delegate->answers(op)) call(*delegate);
}

void CH3_BT4_Discovery::sendListRefreshes() const {
    send(Op::onPeripheralDiscoveryDidRefresh, [](auto& d) { d.onPeripheralDiscoveryDidRefresh(); });
    send(Op::onPeripheralDiscoveryDidRefreshWithRssiUpdated,
         [](auto& d) { d.onPeripheralDiscoveryDidRefreshWithRssiUpdated(); });
}

std::string CH3_BT4_Discovery::convertPeripheralUUIDToNSString(const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    return peripheral ? peripheral->identifier() : std::string();
}

bool CH3_BT4_Discovery::isPeripheralConnected(const std::shared_ptr<BluetoothPeripheral>& peripheral) const {
    return peripheral && peripheral->state() == BluetoothPeripheralState::Connected;
}

bool CH3_BT4_Discovery::isPeripheralConnectedOrConnecting(
    const std::shared_ptr<BluetoothPeripheral>& peripheral) const {
    if (!peripheral) return false;
    const auto state = peripheral->state();
    return state == BluetoothPeripheralState::Connected || state == BluetoothPeripheralState::Connecting;
}

bool CH3_BT4_Discovery::isConnectingPeripheral() const {
    std::lock_guard lock(mutex_);
    return peripheralTryingToConnect_ && peripheralTryingToConnect_->state() == BluetoothPeripheralState::Connecting;
}

std::shared_ptr<BluetoothPeripheral> CH3_BT4_Discovery::getConnectedPeripheral() const {
    std::lock_guard lock(mutex_);
    return connectedServices_.empty() ? nullptr : connectedServices_.front()->peripheral();
}

int CH3_BT4_Discovery::getCBCentralManagerState() {
    std::lock_guard lock(mutex_);
    followBluetoothBackend();
    return centralManager_ ? static_cast<int>(centralManager_->state()) : 0;
}

bool CH3_BT4_Discovery::isBluetoothEnabled() { return getCBCentralManagerState() == 5; }
bool CH3_BT4_Discovery::isBTv4Unsupported() { return getCBCentralManagerState() == 2; }
bool CH3_BT4_Discovery::isCBCentralManagerStatePoweredOff() { return getCBCentralManagerState() == 4; }

// ---------------------------------------------------------------- timers (main queue)

void CH3_BT4_Discovery::startConnectTimer() {
    std::weak_ptr<CH3_BT4_Discovery> weak = weak_from_this();
    const int seconds = objConnectTimeout_;
    mainQueue().post([weak, seconds] {
        auto self = weak.lock();
        if (!self) return;
        self->timer_ConnectPeripheralTimeout_.cancel();
        self->timer_ConnectPeripheralTimeout_ = mainQueue().postAfter(std::chrono::seconds(seconds), [weak] {
            if (auto s = weak.lock()) s->handleTimeout_ConnectPeripheralTimeout();
        });
    });
}

void CH3_BT4_Discovery::stopConnectTimer() {
    std::weak_ptr<CH3_BT4_Discovery> weak = weak_from_this();
    mainQueue().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->timer_ConnectPeripheralTimeout_.cancel();
        self->timer_ConnectPeripheralTimeout_ = {};
    });
}

void CH3_BT4_Discovery::startRssiRefreshTimer() {
    std::weak_ptr<CH3_BT4_Discovery> weak = weak_from_this();
    const platform::Duration interval = platform::durationFromSeconds(rssiRefreshInterval_);
    mainQueue().post([weak, interval] {
        auto self = weak.lock();
        if (!self) return;
        self->timer_TriggerDeviceListRefreshWhenRssiUpdated_.cancel();
        self->timer_TriggerDeviceListRefreshWhenRssiUpdated_ = mainQueue().postRepeating(interval, [weak] {
            if (auto s = weak.lock()) s->handleTimeout_TriggerDeviceListRefreshWhenRssiUpdated();
        });
    });
}

void CH3_BT4_Discovery::stopRssiRefreshTimer() {
    std::weak_ptr<CH3_BT4_Discovery> weak = weak_from_this();
    mainQueue().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->timer_TriggerDeviceListRefreshWhenRssiUpdated_.cancel();
        self->timer_TriggerDeviceListRefreshWhenRssiUpdated_ = {};
        std::lock_guard lock(self->mutex_);
        self->isAllowTriggerDeviceListRefreshWhenRssiUpdated_ = true;
    });
}

void CH3_BT4_Discovery::postStalePass() {
    std::weak_ptr<CH3_BT4_Discovery> weak = weak_from_this();
    mainQueue().post([weak] {
        if (auto self = weak.lock()) self->handleInactiveDeviceByCheckingLateReceivedRssiTime();
    });
}

void CH3_BT4_Discovery::handleTimeout_ConnectPeripheralTimeout() {
    std::lock_guard lock(mutex_);
    disconnectPeripheral(peripheralTryingToConnect_);
    timer_ConnectPeripheralTimeout_.cancel();
    timer_ConnectPeripheralTimeout_ = {};
    std::weak_ptr<CH3_BT4_Discovery> weak = weak_from_this();
    mainQueue().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        self->send(Op::onBTv4Error_Discovery, [](auto& d) { d.onBTv4Error_Discovery(2, ""); });
    });
}

void CH3_BT4_Discovery::handleTimeout_TriggerDeviceListRefreshWhenRssiUpdated() {
    std::lock_guard lock(mutex_);
    postStalePass();
    isAllowTriggerDeviceListRefreshWhenRssiUpdated_ = true;
}

void CH3_BT4_Discovery::handleInactiveDeviceByCheckingLateReceivedRssiTime() {
    std::lock_guard lock(mutex_);
    const bool active =
        platform::Application::sharedApplication().applicationState() == platform::ApplicationState::Active;
    if (!active || !isReaderFamily() || !isAllowTriggerDeviceListRefreshWhenRssiUpdated_) return;
    const auto now = platform::Scheduler::current()->now();
    const auto snapshot = scannedDeviceRssiLastUpdatedTime_;
    for (const auto& [identifier, heard] : snapshot) {
        const double age = platform::secondsFromDuration(now - heard);
        if (age > 15.0) {
            for (std::size_t i = 0; i < foundPeripherals_.size(); ++i) {
                if (convertPeripheralUUIDToNSString(foundPeripherals_[i]) != identifier) continue;
                foundPeripherals_.erase(foundPeripherals_.begin() + static_cast<std::ptrdiff_t>(i));
                if (i < foundRSSIs_.size()) foundRSSIs_.erase(foundRSSIs_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
            send(Op::onPeripheralDiscoveryDidRefresh, [](auto& d) { d.onPeripheralDiscoveryDidRefresh(); });
            scannedDeviceRssiLastUpdatedTime_.erase(identifier);
        }
        if (age > 1.5) {
            for (std::size_t i = 0; i < foundPeripherals_.size() && i < foundRSSIs_.size(); ++i)
                if (convertPeripheralUUIDToNSString(foundPeripherals_[i]) == identifier)
                    foundRSSIs_[i] = kRSSI_NotHeardRecently;
        }
    }
}

// ---------------------------------------------------------------- scanning

void CH3_BT4_Discovery::startScanningForUUIDString(const std::string&) {
    std::lock_guard lock(mutex_);
    followBluetoothBackend();
    disconnectPeripheral(peripheralTryingToConnect_);
    stopScanning();
    startRssiRefreshTimer();
    if (centralManager_)
        centralManager_->scanForPeripheralsWithServices({platform::BluetoothUUID(kCH3_ServiceUUID_ZodeRer)},
                                                        isReaderFamily());
}

void CH3_BT4_Discovery::stopScanning() {
    std::lock_guard lock(mutex_);
    scannedDeviceRssiLastUpdatedTime_.clear();
    stopRssiRefreshTimer();
    const int state = getCBCentralManagerState();
    if (state != 5) disconnectPeripheral(peripheralTryingToConnect_);
    if (state != 0 && state != 4 && centralManager_) centralManager_->stopScan();
}

void CH3_BT4_Discovery::clearFoundPeripherals() {
    std::lock_guard lock(mutex_);
    foundPeripherals_.clear();
    foundRSSIs_.clear();
}

void CH3_BT4_Discovery::clearDevices() {
    std::lock_guard lock(mutex_);
    foundPeripherals_.clear();
    foundRSSIs_.clear();
    for (const auto& service : connectedServices_) service->reset();
    connectedServices_.clear();
}

void CH3_BT4_Discovery::centralManagerDidDiscoverPeripheral(platform::BluetoothCentral& central,
                                                            const std::shared_ptr<BluetoothPeripheral>& peripheral,
                                                            const platform::Dictionary& advertisementData, int RSSI) {
    std::lock_guard lock(mutex_);
    if (!peripheral || !isCurrentCentral(central)) return;
    const bool family = isReaderFamily();
    if (!family && (RSSI < minRSSI_ || RSSI == platform::BluetoothPeripheral::kRSSIUnavailable)) return;

    const int index = indexOfFound(peripheral);
    if (index >= 0) {
        if (family) {
            scannedDeviceRssiLastUpdatedTime_[convertPeripheralUUIDToNSString(peripheral)] =
                platform::Scheduler::current()->now();
            if (isAllowTriggerDeviceListRefreshWhenRssiUpdated_) {
                postStalePass();
                if (static_cast<std::size_t>(index) < foundRSSIs_.size())
                    foundRSSIs_[static_cast<std::size_t>(index)] = RSSI;
                isAllowTriggerDeviceListRefreshWhenRssiUpdated_ = false;
                send(Op::onPeripheralDiscoveryDidRefreshWithRssiUpdated,
                     [](auto& d) { d.onPeripheralDiscoveryDidRefreshWithRssiUpdated(); });
            }
        }
        return;
    }

    // A new reader: its service list must be a list holding "FFA0".
    const platform::Value* list = advertisementData.get(platform::kCBAdvDataServiceUUIDs);
    const platform::Array* services = list ? list->ifArray() : nullptr;
    if (!services) return;
    const bool nameAccepted = isNameAccepted(peripheral->name());
    bool accepted = false;
    for (const auto& element : *services) {
        auto uuid = element.objectAs<platform::BluetoothUUID>();
        if (!uuid) continue;
        if (platform::hexFromBytes(uuid->data()) == kCH3_ServiceUUID_ZodeRer && nameAccepted) {
            accepted = true;
            break;
        }
    }
    if (!accepted) return;
    foundPeripherals_.push_back(peripheral);
    foundRSSIs_.push_back(RSSI);
    sendListRefreshes();
}

// ---------------------------------------------------------------- connections

void CH3_BT4_Discovery::connectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral, int connectTimeout) {
    std::lock_guard lock(mutex_);
    followBluetoothBackend();
    objConnectTimeout_ = connectTimeout;
    if (peripheralTryingToConnect_ && !isSamePeripheral(peripheralTryingToConnect_, peripheral))
        disconnectPeripheral(peripheralTryingToConnect_);
    if (isPeripheralConnectedOrConnecting(peripheral)) {
        send(Op::onBTv4Error_Discovery, [](auto& d) { d.onBTv4Error_Discovery(3, ""); });
        return;
    }
    peripheralTryingToConnect_ = peripheral;
    if (isReaderFamily()) {
        stopConnectTimer();
        startConnectTimer();
    }
    if (centralManager_ && peripheral) centralManager_->connectPeripheral(peripheral);
}

void CH3_BT4_Discovery::disconnectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    std::lock_guard lock(mutex_);
    stopConnectTimer();
    if (peripheral && centralManager_) centralManager_->cancelPeripheralConnection(peripheral);
}

void CH3_BT4_Discovery::disconnectTryingPeripheral() {
    std::lock_guard lock(mutex_);
    disconnectPeripheral(peripheralTryingToConnect_);
}

void CH3_BT4_Discovery::centralManagerDidConnectPeripheral(platform::BluetoothCentral& central,
                                                           const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    std::lock_guard lock(mutex_);
    if (!peripheral || !isCurrentCentral(central)) return;
    if (!isSamePeripheral(peripheralTryingToConnect_, peripheral)) {
        // Not the reader the app asked for (an attempt whose cancel came too
        // late): it never becomes a reader service.
        if (centralManager_) centralManager_->cancelPeripheralConnection(peripheral);
        return;
    }
    stopConnectTimer();
    isSuccessConnected_ = true;
    auto service = CH3_BT4_PeripheralService::initWithPeripheral(peripheral, peripheralDelegate_);
    service->setObjDRProjectCode(objDRProjectCode_);
    peripheralTryingToConnect_.reset();
    connectedServices_.push_back(service);
    if (auto pd = peripheralDelegate_.lock();
        pd && pd->answers(PeripheralDelegate::Operation::onPeripheralConnectivityChanged))
        pd->onPeripheralConnectivityChanged(service);
    send(Op::onPeripheralConnected, [](auto& d) { d.onPeripheralConnected(); });
    service->startDiscoverServices();
}

void CH3_BT4_Discovery::centralManagerDidFailToConnectPeripheral(platform::BluetoothCentral&,
                                                                 const std::shared_ptr<BluetoothPeripheral>&,
                                                                 const std::optional<platform::BluetoothError>&) {
    // Not acted on: the connection timer reports a failed attempt.
}

void CH3_BT4_Discovery::centralManagerDidDisconnectPeripheral(platform::BluetoothCentral& central,
                                                              const std::shared_ptr<BluetoothPeripheral>& peripheral,
                                                              const std::optional<platform::BluetoothError>&) {
    std::lock_guard lock(mutex_);
    // The end of a connection the app did not ask for (or no longer waits
    // for) concerns neither the link nor the pending attempt.
    if (!peripheral || !isCurrentCentral(central) || !isOwnPeripheral(peripheral)) return;
    stopConnectTimer();
    for (auto it = connectedServices_.begin(); it != connectedServices_.end(); ++it) {
        if (!isSamePeripheral((*it)->peripheral(), peripheral)) continue;
        auto service = *it;
        connectedServices_.erase(it);
        if (auto pd = peripheralDelegate_.lock();
            pd && pd->answers(PeripheralDelegate::Operation::onPeripheralConnectivityChanged))
            pd->onPeripheralConnectivityChanged(service);
        break;
    }
    sendListRefreshes();
    const std::string name = peripheral->name().value_or("");
    const std::string identifier = convertPeripheralUUIDToNSString(peripheral);
    if (isSuccessConnected_) {
        isSuccessConnected_ = false;
        if (isReaderFamily()) {
            platform::Dictionary dict;
            dict.set("name", name);
            send(Op::onPeripheralDisconnectedWithDict, [&](auto& d) { d.onPeripheralDisconnectedWithDict(dict); });
        } else {
            send(Op::onPeripheralDisconnected, [&](auto& d) { d.onPeripheralDisconnected(name, identifier); });
        }
    } else if (isReaderFamily()) {
        send(Op::onPeripheralDisconnected, [&](auto& d) { d.onPeripheralDisconnected(name, identifier); });
    }
}

void CH3_BT4_Discovery::centralManagerDidUpdateState(platform::BluetoothCentral& central) {
    std::lock_guard lock(mutex_);
    if (!isCurrentCentral(central)) return;
    const int state = static_cast<int>(central.state());
    // A replacement central's first report of the state it was made in is
    // no change to the link, which has gone on with that state (it would
    // stop a scan just started).
    if (std::exchange(replacementState_, std::nullopt) == state) return;
    switch (state) {
    case 1:
        clearDevices();
        sendListRefreshes();
        if (auto pd = peripheralDelegate_.lock();
            pd && pd->answers(PeripheralDelegate::Operation::onCentralManagerDidReset))
            pd->onCentralManagerDidReset();
        break;
    case 4:
        clearDevices();
        peripheralTryingToConnect_.reset();
        sendListRefreshes();
        break;
    default: break;
    }
    send(Op::onBTv4DidUpdateState, [state](auto& d) { d.onBTv4DidUpdateState(state); });
}

// ---------------------------------------------------------------- retrieval

std::optional<CH3_BT4_Discovery::PeripheralList> CH3_BT4_Discovery::retrievePeripheralsWithUUID(
    const std::string& identifier) {
    std::lock_guard lock(mutex_);
    followBluetoothBackend();
    // The connection timer belongs to a real connection attempt: a retrieval
    // arms nothing, so one that finds no reader reports nothing later.
    if (!centralManager_) return std::nullopt;
    std::string canonical = identifier;
    for (auto& c : canonical) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto found = centralManager_->retrievePeripheralsWithIdentifiers({canonical});
    if (found.empty()) return std::nullopt;
    return found;
}

std::optional<CH3_BT4_Discovery::PeripheralList> CH3_BT4_Discovery::retrieveConnectedPeripheralsWithServices(
    const std::string& serviceUUID) {
    std::lock_guard lock(mutex_);
    followBluetoothBackend();
    if (!centralManager_) return std::nullopt;
    const platform::BluetoothUUID uuid(isReaderFamily() ? std::string(kCH3_ServiceUUID_ZodeRer) : serviceUUID);
    if (!uuid.isValid()) return std::nullopt;
    return centralManager_->retrieveConnectedPeripheralsWithServices({uuid});
}

}  // namespace trovix
