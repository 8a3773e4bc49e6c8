/*
 * Scans for Bluetooth LE readers, keeps the found list with its signal strengths, runs one
 * connection attempt at a time and turns each connected peripheral into a
 * CH3_BT4_PeripheralService. One mutex guards the lists, the delegates and the pending attempt.
 * Methods ending in Locked expect it held and queue outgoing calls and dropped references in a
 * Deferred, which the caller runs after unlocking, so delegates may call back in. The connect
 * time-out and the signal refresh tick live on the main queue. Events from a central that has been
 * replaced are ignored.
 */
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

// Works byte by byte. The cast to unsigned char is needed because passing tolower a negative char,
// as bytes above 127 can be, is undefined.
std::string lowered(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

platform::MainQueue& mainQueue() { return platform::Scheduler::current()->mainQueue(); }

}  // namespace

// Construction takes two steps because createCentral uses weak_from_this, which is empty until a
// shared_ptr owns the object. Calling createCentral from the constructor would give the central an
// empty delegate. The static initialiser runs once, even when several threads ask first.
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

// Swaps the central when the backend generation differs from the recorded one, but not while a
// reader is connected. The new central is made without the lock, so the conditions are tested
// again before the swap. Example: two callers see generation 4 against a recorded 3; the first
// stores 4, and the second finds 4 instead of its seen 3 and drops its own central.
void CH3_BT4_Discovery::followBluetoothBackend() {
    const auto generation = platform::BluetoothCentral::backendGeneration();  // read first: a later install wins
    std::uint64_t seen = 0;
    {
        std::lock_guard lock(mutex_);
        if (generation == centralBackend_ || !connectedServices_.empty()) return;
        seen = centralBackend_;
    }
    // The host app installed another Bluetooth backend: the old central's
    // readers are out of reach of the new one, and the events it may still
    // send are ignored (see isCurrentCentral).
    std::shared_ptr<platform::BluetoothCentral> made = platform::BluetoothCentral::make(weak_from_this(), queue_);
    // The caller goes on with this state (a state query answers it at once).
    const int madeState = made ? static_cast<int>(made->state()) : 0;
    // Declared ahead of the lock so that it is destroyed after the lock on every path. The early
    // return below relies on this, as it does not call run().
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        // Another caller replaced the central meanwhile, or a reader
        // connected: the one made here is dropped (after the lock).
        if (centralBackend_ != seen || !connectedServices_.empty()) {
            out.release(std::move(made));
            return;
        }
        // An attempt still pending on the old central ends there; its timer
        // reports it as usual.
        if (peripheralTryingToConnect_ && centralManager_)
            out.call([old = centralManager_, p = peripheralTryingToConnect_] { old->cancelPeripheralConnection(p); });
        // The queued cancel above holds its own reference to the old central, so that central
        // still exists when the cancel runs.
        out.release(std::move(centralManager_));
        clearFoundLocked(out);
        scannedDeviceRssiLastUpdatedTime_.clear();
        centralBackend_ = generation;
        centralManager_ = std::move(made);
        // Read once by centralManagerDidUpdateState, which compares it with the new central's
        // first state report.
        replacementState_ = madeState;
    }
    out.run();
}

// The new queue and central are made first and swapped in under one lock, so other threads see
// either the old set or the new one. Delegates, the name filter and the timing settings keep their
// values. With replacementState_ empty, the new central's first state report is handled as a
// change.
void CH3_BT4_Discovery::resetForTesting() {
    auto queue = platform::Scheduler::current()->makeSerialQueue(kCentralQueueName);
    const auto generation = platform::BluetoothCentral::backendGeneration();  // read first: a later install wins
    std::shared_ptr<platform::BluetoothCentral> made = platform::BluetoothCentral::make(weak_from_this(), queue);
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        clearDevicesLocked(out);
        scannedDeviceRssiLastUpdatedTime_.clear();
        out.release(std::move(peripheralTryingToConnect_));
        isSuccessConnected_ = false;
        out.release(std::move(centralManager_));
        out.release(std::move(queue_));
        queue_ = std::move(queue);
        centralManager_ = std::move(made);
        centralBackend_ = generation;
        replacementState_.reset();
    }
    out.run();
}

// Compares addresses and reads centralManager_, so the caller must hold the mutex. With no central
// set, nothing matches and the event is dropped.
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

// Each line below makes a getter that returns a copy taken under the lock and a setter that stores
// under it. No caller gets a reference into guarded state. Code that already holds the lock uses
// the fields directly.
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

// The delegate is held weakly, so the result is null once its owner has dropped it, and callers
// must test it.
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

// Returns a copy. Entry i belongs to entry i of foundRSSIs(), since both lists grow and shrink
// together. Reading both takes the lock twice, so a list change may fall between the two calls.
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

void CH3_BT4_Discovery::Deferred::run() {
    // Must run without the mutex held, because the calls reach delegates that may use this object
    // again. Calls run in the order they were queued, and the references are dropped last, so
    // destructors run outside the lock too.
    for (auto& call : calls_) call();
    calls_.clear();
    released_.clear();
}

// Reads objDRProjectCode_ without locking, so the caller must hold the mutex. The answer selects
// several behaviours: ageing of found readers, the connect time-out, the signal filter on
// discovery and the form of the disconnect report.
bool CH3_BT4_Discovery::isReaderFamily() const {
    return objDRProjectCode_ == 2 || objDRProjectCode_ == 7 || objDRProjectCode_ == 13;
}

// Two objects with the same identifier count as one reader, since the platform may hand out a new
// object for it. Null matches nothing, not even another null.
bool CH3_BT4_Discovery::isSamePeripheral(const std::shared_ptr<BluetoothPeripheral>& a,
                                         const std::shared_ptr<BluetoothPeripheral>& b) const {
    return a && b && (a == b || a->identifier() == b->identifier());
}

// Returns -1 when the peripheral is not listed. The index holds only while the caller keeps the
// mutex.
int CH3_BT4_Discovery::indexOfFound(const std::shared_ptr<BluetoothPeripheral>& peripheral) const {
    for (std::size_t i = 0; i < foundPeripherals_.size(); ++i)
        if (isSamePeripheral(foundPeripherals_[i], peripheral)) return static_cast<int>(i);
    return -1;
}

// An empty filter, or one empty entry in it, accepts every peripheral, even one without a name;
// that is why those tests come before the name test. Otherwise one matching entry is enough. Both
// sides are lowered first, so a filter entry "ABC" is looked for as "abc".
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

// Covers the pending attempt and the connected services. The disconnect handler uses it to ignore
// peripherals this object is not concerned with. The caller holds the mutex.
bool CH3_BT4_Discovery::isOwnPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral) const {
    if (isSamePeripheral(peripheralTryingToConnect_, peripheral)) return true;
    for (const auto& service : connectedServices_)
        if (isSamePeripheral(service->peripheral(), peripheral)) return true;
    return false;
}

// The delegate is the one set when the event happens; it is asked whether
// it answers when the call is made.
void CH3_BT4_Discovery::sendLocked(Op op, std::function<void(CH3_BT4_DiscoveryDelegate&)> call, Deferred& out) const {
    // Captures the weak pointer, so a delegate destroyed before the Deferred runs is skipped. The
    // locked copy then keeps the delegate alive for the length of the call.
    out.call([delegate = discoveryDelegate_, op, call = std::move(call)] {
        auto d = delegate.lock();
        if (d && d->answers(op)) call(*d);
    });
}

// For code that does not hold the lock, such as the posted time-out report. The lock is taken just
// to read the delegate and is released before the call goes out.
void CH3_BT4_Discovery::send(Op op, std::function<void(CH3_BT4_DiscoveryDelegate&)> call) const {
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        sendLocked(op, std::move(call), out);
    }
    out.run();
}

void CH3_BT4_Discovery::sendListRefreshesLocked(Deferred& out) const {
    // A change to the list goes out through both operations, so a delegate that answers only one
    // of them still hears of it.
    sendLocked(Op::onPeripheralDiscoveryDidRefresh, [](auto& d) { d.onPeripheralDiscoveryDidRefresh(); }, out);
    sendLocked(Op::onPeripheralDiscoveryDidRefreshWithRssiUpdated,
               [](auto& d) { d.onPeripheralDiscoveryDidRefreshWithRssiUpdated(); }, out);
}

void CH3_BT4_Discovery::tellPeripheralDelegateLocked(PeripheralDelegate::Operation op,
                                                     std::function<void(PeripheralDelegate&)> call,
                                                     Deferred& out) const {
    // Follows the same rule as sendLocked: the peripheral delegate is fixed now, and whether it
    // still exists and answers is decided when the call runs.
    out.call([delegate = peripheralDelegate_, op, call = std::move(call)] {
        auto d = delegate.lock();
        if (d && d->answers(op)) call(*d);
    });
}

// Gives an empty string for null. The result is also the key under which
// scannedDeviceRssiLastUpdatedTime_ keeps the time a reader was last heard.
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

// Services are appended as they connect, so the front one is the longest connected. Null when
// there is none.
std::shared_ptr<BluetoothPeripheral> CH3_BT4_Discovery::getConnectedPeripheral() const {
    std::lock_guard lock(mutex_);
    return connectedServices_.empty() ? nullptr : connectedServices_.front()->peripheral();
}

// Follows a backend change first, so the answer describes the central that later calls will use.
// The pointer is copied under the lock and asked outside it. Takes the mutex, so Locked methods
// cannot call it and get the state as an argument. No central gives 0, the same as an unknown
// state.
int CH3_BT4_Discovery::getCBCentralManagerState() {
    followBluetoothBackend();
    std::shared_ptr<platform::BluetoothCentral> central;
    {
        std::lock_guard lock(mutex_);
        central = centralManager_;
    }
    return central ? static_cast<int>(central->state()) : 0;
}

// The numbers are Core Bluetooth's manager states: 5 powered on, 2 unsupported, 4 powered off.
// Each query may replace the central as a side effect.
bool CH3_BT4_Discovery::isBluetoothEnabled() { return getCBCentralManagerState() == 5; }
bool CH3_BT4_Discovery::isBTv4Unsupported() { return getCBCentralManagerState() == 2; }
bool CH3_BT4_Discovery::isCBCentralManagerStatePoweredOff() { return getCBCentralManagerState() == 4; }

// ---------------------------------------------------------------- timers (main queue)

void CH3_BT4_Discovery::requestConnectTimerLocked(std::optional<int> seconds, Deferred& out) {
    // Empty seconds mean stop, a value means restart. The number is drawn under the lock and so
    // follows the order of decisions, while the posts are made after unlocking and may arrive in
    // another order. Example: stop is 7 and start is 8; if 8 arrives first, 7 is smaller than the
    // 8 carried out and is dropped, so the timer survives.
    const std::uint64_t request = ++connectTimerRequests_;
    out.call([weak = weak_from_this(), request, seconds] {
        mainQueue().post([weak, request, seconds] {
            auto self = weak.lock();
            // A later request has been carried out already.
            if (!self || request < self->connectTimerCarriedOut_) return;
            self->connectTimerCarriedOut_ = request;
            // The old timer is cancelled before a new one is set, so at most one is pending. The
            // handle and the carried-out number are used only on the main queue and need no lock.
            self->timer_ConnectPeripheralTimeout_.cancel();
            self->timer_ConnectPeripheralTimeout_ = {};
            if (!seconds) return;
            self->timer_ConnectPeripheralTimeout_ = mainQueue().postAfter(std::chrono::seconds(*seconds), [weak] {
                if (auto s = weak.lock()) s->handleTimeout_ConnectPeripheralTimeout();
            });
        });
    });
}

void CH3_BT4_Discovery::requestRssiRefreshTimerLocked(std::optional<platform::Duration> interval, Deferred& out) {
    // Numbered like the connect timer requests, so a late stop cannot end a newer timer. This
    // timer repeats until a later request is carried out.
    const std::uint64_t request = ++rssiRefreshTimerRequests_;
    out.call([weak = weak_from_this(), request, interval] {
        mainQueue().post([weak, request, interval] {
            auto self = weak.lock();
            if (!self) return;
            // A stop lets the next signal-strength update refresh the list,
            // whether or not a later request has been carried out already.
            if (!interval) {
                // Unlike the timer handle, this flag is also used by the Bluetooth callbacks,
                // hence the lock.
                std::lock_guard lock(self->mutex_);
                self->isAllowTriggerDeviceListRefreshWhenRssiUpdated_ = true;
            }
            if (request < self->rssiRefreshTimerCarriedOut_) return;
            self->rssiRefreshTimerCarriedOut_ = request;
            self->timer_TriggerDeviceListRefreshWhenRssiUpdated_.cancel();
            self->timer_TriggerDeviceListRefreshWhenRssiUpdated_ = {};
            if (!interval) return;
            self->timer_TriggerDeviceListRefreshWhenRssiUpdated_ = mainQueue().postRepeating(*interval, [weak] {
                if (auto s = weak.lock()) s->handleTimeout_TriggerDeviceListRefreshWhenRssiUpdated();
            });
        });
    });
}

void CH3_BT4_Discovery::postStalePassLocked(Deferred& out) {
    // Posted so that the pass runs as a main queue task of its own and takes the mutex itself,
    // after the caller has let go of it.
    out.call([weak = weak_from_this()] {
        mainQueue().post([weak] {
            if (auto self = weak.lock()) self->handleInactiveDeviceByCheckingLateReceivedRssiTime();
        });
    });
}

// Runs on the main queue when an attempt has used up its seconds. It asks the central to cancel
// and reports code 2. The attempt stays in peripheralTryingToConnect_, so a disconnect event that
// follows the cancel still counts as this object's own.
void CH3_BT4_Discovery::handleTimeout_ConnectPeripheralTimeout() {
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        disconnectLocked(peripheralTryingToConnect_, out);
    }
    timer_ConnectPeripheralTimeout_.cancel();
    timer_ConnectPeripheralTimeout_ = {};
    out.run();
    std::weak_ptr<CH3_BT4_Discovery> weak = weak_from_this();
    // Reported in a later main queue task, so the cancel has been handed to the central before the
    // delegate hears of the time-out and perhaps starts a new attempt.
    mainQueue().post([weak] {
        if (auto self = weak.lock())
            self->send(Op::onBTv4Error_Discovery, [](auto& d) { d.onBTv4Error_Discovery(2, ""); });
    });
}

// The tick that limits signal refreshes. It reopens the gate that
// centralManagerDidDiscoverPeripheral closes after one refresh. With an interval of 2 s and a
// reader heard 20 times in it, the delegate gets one signal refresh. The stale pass needs the gate
// open; it is only posted here, so it runs after the flag is set.
void CH3_BT4_Discovery::handleTimeout_TriggerDeviceListRefreshWhenRssiUpdated() {
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        postStalePassLocked(out);
        isAllowTriggerDeviceListRefreshWhenRssiUpdated_ = true;
    }
    out.run();
}

// Ages listed readers in two stages by the time they were last heard. At 4 s a reader stays listed
// but its strength becomes kRSSI_NotHeardRecently; at 16 s it is removed and the delegate is told.
// A reader without a recorded time is left alone, and as stopping a scan clears the times, the
// list does not age afterwards.
void CH3_BT4_Discovery::handleInactiveDeviceByCheckingLateReceivedRssiTime() {
    const bool active =
        platform::Application::sharedApplication().applicationState() == platform::ApplicationState::Active;
    const auto now = platform::Scheduler::current()->now();
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        if (!active || !isReaderFamily() || !isAllowTriggerDeviceListRefreshWhenRssiUpdated_) return;
        // The loop goes over a copy because it erases from the map itself. The identifier
        // reference points into the copy and stays valid after the erase.
        const auto snapshot = scannedDeviceRssiLastUpdatedTime_;
        for (const auto& [identifier, heard] : snapshot) {
            const double age = platform::secondsFromDuration(now - heard);
            if (age > 15.0) {
                for (std::size_t i = 0; i < foundPeripherals_.size(); ++i) {
                    if (convertPeripheralUUIDToNSString(foundPeripherals_[i]) != identifier) continue;
                    // Keeps a reference until the lock is released, so that erasing the entry
                    // cannot run the peripheral's destructor under it.
                    out.release(foundPeripherals_[i]);
                    foundPeripherals_.erase(foundPeripherals_.begin() + static_cast<std::ptrdiff_t>(i));
                    // The strength at the same index goes too; otherwise each later reader would
                    // show its neighbour's value.
                    if (i < foundRSSIs_.size())
                        foundRSSIs_.erase(foundRSSIs_.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
                sendLocked(Op::onPeripheralDiscoveryDidRefresh, [](auto& d) { d.onPeripheralDiscoveryDidRefresh(); },
                           out);
                scannedDeviceRssiLastUpdatedTime_.erase(identifier);
            }
            if (age > 1.5) {
                // The marker is set without a report; a delegate sees it when it next reads the
                // strengths.
                for (std::size_t i = 0; i < foundPeripherals_.size() && i < foundRSSIs_.size(); ++i)
                    if (convertPeripheralUUIDToNSString(foundPeripherals_[i]) == identifier)
                        foundRSSIs_[i] = kRSSI_NotHeardRecently;
            }
        }
    }
    out.run();
}

// ---------------------------------------------------------------- scanning

void CH3_BT4_Discovery::startScanningForUUIDString(const std::string&) {
    // Read before locking, because the query takes the mutex itself. The scan looks for
    // kCH3_ServiceUUID_ZodeRer whatever string is passed. A pending attempt is cancelled and a
    // running scan stopped first. The found list is not cleared here.
    const int state = getCBCentralManagerState();  // follows the Bluetooth backend
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        disconnectLocked(peripheralTryingToConnect_, out);
        stopScanningLocked(state, out);
        // Must come after stopScanningLocked, which requests a stop of the same timer. The later
        // request has the higher number and wins, so the tick runs during the scan.
        requestRssiRefreshTimerLocked(platform::durationFromSeconds(rssiRefreshInterval_), out);
        if (centralManager_)
            out.call([central = centralManager_, family = isReaderFamily()] {
                central->scanForPeripheralsWithServices({platform::BluetoothUUID(kCH3_ServiceUUID_ZodeRer)}, family);
            });
    }
    out.run();
}

void CH3_BT4_Discovery::stopScanning() {
    const int state = getCBCentralManagerState();
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        stopScanningLocked(state, out);
    }
    out.run();
}

// The state decides what is asked of the central. In 5 the scan is stopped and a pending attempt
// goes on. In 4 the attempt is cancelled but no stop is sent, and in 3 both are done. Clearing the
// times ends the ageing of listed readers.
void CH3_BT4_Discovery::stopScanningLocked(int state, Deferred& out) {
    scannedDeviceRssiLastUpdatedTime_.clear();
    requestRssiRefreshTimerLocked(std::nullopt, out);
    if (state != 5) disconnectLocked(peripheralTryingToConnect_, out);
    if (state != 0 && state != 4 && centralManager_) out.call([central = centralManager_] { central->stopScan(); });
}

void CH3_BT4_Discovery::clearFoundPeripherals() {
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        clearFoundLocked(out);
    }
    out.run();
}

// The references move into the Deferred, so peripherals are destroyed after the lock. Both lists
// are emptied together, which keeps their indexes paired.
void CH3_BT4_Discovery::clearFoundLocked(Deferred& out) {
    for (auto& p : foundPeripherals_) out.release(std::move(p));
    foundPeripherals_.clear();
    foundRSSIs_.clear();
}

void CH3_BT4_Discovery::clearDevices() {
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        clearDevicesLocked(out);
    }
    out.run();
}

// Forgets found and connected readers without asking the central to disconnect and without a
// connectivity report; callers send what reports they need. The peripheral is taken before
// reset(), so its last reference cannot go under the lock, whatever reset() drops.
void CH3_BT4_Discovery::clearDevicesLocked(Deferred& out) {
    clearFoundLocked(out);
    for (auto& service : connectedServices_) {
        out.release(service->peripheral());
        service->reset();
        out.release(std::move(service));
    }
    connectedServices_.clear();
}

// A listed reader only has its time and strength updated; an unlisted one must pass the service
// and name tests to be added. Nothing is reported for an advertisement that changes neither.
void CH3_BT4_Discovery::centralManagerDidDiscoverPeripheral(platform::BluetoothCentral& central,
                                                            const std::shared_ptr<BluetoothPeripheral>& peripheral,
                                                            const platform::Dictionary& advertisementData, int RSSI) {
    const auto now = platform::Scheduler::current()->now();
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        if (!peripheral || !isCurrentCentral(central)) return;
        const bool family = isReaderFamily();
        // Outside the reader family, weak or unavailable readings are dropped before anything
        // else, for listed readers too. With a minimum of -80, a reading of -85 is ignored and -70
        // goes on.
        if (!family && (RSSI < minRSSI_ || RSSI == platform::BluetoothPeripheral::kRSSIUnavailable)) return;

        const int index = indexOfFound(peripheral);
        if (index >= 0) {
            if (family) {
                // Recorded for each advertisement, even while the gate is closed. Otherwise a
                // reader heard constantly could look stale between two ticks.
                scannedDeviceRssiLastUpdatedTime_[convertPeripheralUUIDToNSString(peripheral)] = now;
                if (isAllowTriggerDeviceListRefreshWhenRssiUpdated_) {
                    postStalePassLocked(out);
                    if (static_cast<std::size_t>(index) < foundRSSIs_.size())
                        foundRSSIs_[static_cast<std::size_t>(index)] = RSSI;
                    // Closes the gate until the next timer tick or a timer stop opens it.
                    // Advertisements until then update only the time above.
                    isAllowTriggerDeviceListRefreshWhenRssiUpdated_ = false;
                    sendLocked(Op::onPeripheralDiscoveryDidRefreshWithRssiUpdated,
                               [](auto& d) { d.onPeripheralDiscoveryDidRefreshWithRssiUpdated(); }, out);
                }
            }
        } else {
            // A new reader: its service list must be a list holding "FFA0".
            const platform::Value* list = advertisementData.get(platform::kCBAdvDataServiceUUIDs);
            const platform::Array* services = list ? list->ifArray() : nullptr;
            if (!services) return;
            const bool nameAccepted = isNameAccepted(peripheral->name());
            bool accepted = false;
            for (const auto& element : *services) {
                auto uuid = element.objectAs<platform::BluetoothUUID>();
                if (!uuid) continue;
                // Compares text, so the constant has to be written in the form hexFromBytes
                // produces.
                if (platform::hexFromBytes(uuid->data()) == kCH3_ServiceUUID_ZodeRer && nameAccepted) {
                    accepted = true;
                    break;
                }
            }
            if (!accepted) return;
            foundPeripherals_.push_back(peripheral);
            foundRSSIs_.push_back(RSSI);
            sendListRefreshesLocked(out);
        }
    }
    out.run();
}

// ---------------------------------------------------------------- connections

void CH3_BT4_Discovery::connectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral, int connectTimeout) {
    // Takes the mutex itself, so it comes before the lock. It may put a new central in place, and
    // the connect below then goes to that one.
    followBluetoothBackend();
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        objConnectTimeout_ = connectTimeout;
        // Only one attempt is pending at a time, so one for another reader is cancelled first.
        // This happens even if the new request is then refused with code 3 because its reader is
        // already connected or connecting.
        if (peripheralTryingToConnect_ && !isSamePeripheral(peripheralTryingToConnect_, peripheral))
            disconnectLocked(peripheralTryingToConnect_, out);
        if (isPeripheralConnectedOrConnecting(peripheral)) {
            sendLocked(Op::onBTv4Error_Discovery, [](auto& d) { d.onBTv4Error_Discovery(3, ""); }, out);
        } else {
            out.release(std::exchange(peripheralTryingToConnect_, peripheral));
            if (isReaderFamily()) {
                // The stop is numbered before the start, so the start is the one that lasts. Only
                // the reader family gets this time-out. Both requests are queued ahead of the
                // connect call.
                requestConnectTimerLocked(std::nullopt, out);
                requestConnectTimerLocked(objConnectTimeout_, out);
            }
            if (centralManager_ && peripheral)
                out.call([central = centralManager_, peripheral] { central->connectPeripheral(peripheral); });
        }
    }
    out.run();
}

void CH3_BT4_Discovery::disconnectPeripheral(const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        disconnectLocked(peripheral, out);
    }
    out.run();
}

void CH3_BT4_Discovery::disconnectTryingPeripheral() {
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        disconnectLocked(peripheralTryingToConnect_, out);
    }
    out.run();
}

// Stops the connect timer whichever peripheral is given, even null, and then asks the central to
// cancel. No list or pending attempt changes here; that is left to the central's disconnect event.
// The lambda copies the pointer, since callers pass the member itself by reference.
void CH3_BT4_Discovery::disconnectLocked(const std::shared_ptr<BluetoothPeripheral>& peripheral, Deferred& out) {
    requestConnectTimerLocked(std::nullopt, out);
    if (peripheral && centralManager_)
        out.call([central = centralManager_, peripheral] { central->cancelPeripheralConnection(peripheral); });
}

// Turns the awaited peripheral into a connected service. The time-out is stopped first, so that it
// does not cancel a link that has just come up.
void CH3_BT4_Discovery::centralManagerDidConnectPeripheral(platform::BluetoothCentral& central,
                                                           const std::shared_ptr<BluetoothPeripheral>& peripheral) {
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        if (!peripheral || !isCurrentCentral(central)) return;
        if (!isSamePeripheral(peripheralTryingToConnect_, peripheral)) {
            // Not the reader the app asked for (an attempt whose cancel came
            // too late): it never becomes a reader service.
            if (centralManager_)
                out.call([central = centralManager_, peripheral] { central->cancelPeripheralConnection(peripheral); });
        } else {
            requestConnectTimerLocked(std::nullopt, out);
            isSuccessConnected_ = true;
            // The service gets the peripheral delegate set at this moment, together with the
            // current project code.
            auto service = CH3_BT4_PeripheralService::initWithPeripheral(peripheral, peripheralDelegate_);
            service->setObjDRProjectCode(objDRProjectCode_);
            out.release(std::exchange(peripheralTryingToConnect_, nullptr));
            connectedServices_.push_back(service);
            tellPeripheralDelegateLocked(PeripheralDelegate::Operation::onPeripheralConnectivityChanged,
                                         [service](auto& pd) { pd.onPeripheralConnectivityChanged(service); }, out);
            sendLocked(Op::onPeripheralConnected, [](auto& d) { d.onPeripheralConnected(); }, out);
            // Queued last, so both delegates have heard of the connection before any result of the
            // service discovery can arrive.
            out.call([service] { service->startDiscoverServices(); });
        }
    }
    out.run();
}

void CH3_BT4_Discovery::centralManagerDidFailToConnectPeripheral(platform::BluetoothCentral&,
                                                                 const std::shared_ptr<BluetoothPeripheral>&,
                                                                 const std::optional<platform::BluetoothError>&) {
    // Not acted on: the connection timer reports a failed attempt.
}

// Handles the end of an established link as well as the end of a pending attempt;
// isSuccessConnected_ tells the two apart further down.
void CH3_BT4_Discovery::centralManagerDidDisconnectPeripheral(platform::BluetoothCentral& central,
                                                              const std::shared_ptr<BluetoothPeripheral>& peripheral,
                                                              const std::optional<platform::BluetoothError>&) {
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        // The end of a connection the app did not ask for (or no longer waits
        // for) concerns neither the link nor the pending attempt.
        if (!peripheral || !isCurrentCentral(central) || !isOwnPeripheral(peripheral)) return;
        requestConnectTimerLocked(std::nullopt, out);
        for (auto it = connectedServices_.begin(); it != connectedServices_.end(); ++it) {
            if (!isSamePeripheral((*it)->peripheral(), peripheral)) continue;
            // The copy keeps the service alive for the queued report after it has left the list.
            // The loop must stop after the erase, which invalidates the iterator.
            auto service = *it;
            connectedServices_.erase(it);
            tellPeripheralDelegateLocked(PeripheralDelegate::Operation::onPeripheralConnectivityChanged,
                                         [service](auto& pd) { pd.onPeripheralConnectivityChanged(service); }, out);
            break;
        }
        sendListRefreshesLocked(out);
        const std::string name = peripheral->name().value_or("");
        const std::string identifier = convertPeripheralUUIDToNSString(peripheral);
        // The flag was set on connection and is cleared here. An established link is reported with
        // a dictionary holding the name for the reader family, and with name and identifier for
        // others. An attempt that ended without connecting is reported only for the reader family,
        // with name and identifier. A missing name becomes an empty string.
        if (isSuccessConnected_) {
            isSuccessConnected_ = false;
            if (isReaderFamily()) {
                platform::Dictionary dict;
                dict.set("name", name);
                sendLocked(Op::onPeripheralDisconnectedWithDict,
                           [dict](auto& d) { d.onPeripheralDisconnectedWithDict(dict); }, out);
            } else {
                sendLocked(Op::onPeripheralDisconnected,
                           [name, identifier](auto& d) { d.onPeripheralDisconnected(name, identifier); }, out);
            }
        } else if (isReaderFamily()) {
            sendLocked(Op::onPeripheralDisconnected,
                       [name, identifier](auto& d) { d.onPeripheralDisconnected(name, identifier); }, out);
        }
    }
    out.run();
}

void CH3_BT4_Discovery::centralManagerDidUpdateState(platform::BluetoothCentral& central) {
    const int state = static_cast<int>(central.state());
    Deferred out;
    {
        std::lock_guard lock(mutex_);
        if (!isCurrentCentral(central)) return;
        // A replacement central's first report of the state it was made in
        // is no change to the link, which has gone on with that state (it
        // would stop a scan just started).
        if (std::exchange(replacementState_, std::nullopt) == state) return;
        // Resetting (1) and powered off (4) both forget found and connected readers. Only powered
        // off also drops the pending attempt, and only resetting tells the peripheral delegate.
        switch (state) {
        case 1:
            clearDevicesLocked(out);
            sendListRefreshesLocked(out);
            tellPeripheralDelegateLocked(PeripheralDelegate::Operation::onCentralManagerDidReset,
                                         [](auto& pd) { pd.onCentralManagerDidReset(); }, out);
            break;
        case 4:
            clearDevicesLocked(out);
            out.release(std::exchange(peripheralTryingToConnect_, nullptr));
            sendListRefreshesLocked(out);
            break;
        default: break;
        }
        // Queued after the list refreshes, so the delegate hears of the emptied lists before the
        // new state. States without a case of their own are reported as well.
        sendLocked(Op::onBTv4DidUpdateState, [state](auto& d) { d.onBTv4DidUpdateState(state); }, out);
    }
    out.run();
}

// ---------------------------------------------------------------- retrieval

std::optional<CH3_BT4_Discovery::PeripheralList> CH3_BT4_Discovery::retrievePeripheralsWithUUID(
    const std::string& identifier) {
    followBluetoothBackend();
    std::shared_ptr<platform::BluetoothCentral> central;
    {
        std::lock_guard lock(mutex_);
        central = centralManager_;
    }
    // The connection timer belongs to a real connection attempt: a retrieval
    // arms nothing, so one that finds no reader reports nothing later.
    if (!central) return std::nullopt;
    // Apple platforms write these identifiers in upper case, so a lower-case string from the
    // caller is converted first. Having no central and finding no reader both give an empty
    // optional, never an empty list.
    std::string canonical = identifier;
    for (auto& c : canonical) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto found = central->retrievePeripheralsWithIdentifiers({canonical});
    if (found.empty()) return std::nullopt;
    return found;
}

std::optional<CH3_BT4_Discovery::PeripheralList> CH3_BT4_Discovery::retrieveConnectedPeripheralsWithServices(
    const std::string& serviceUUID) {
    followBluetoothBackend();
    std::shared_ptr<platform::BluetoothCentral> central;
    bool family = false;
    {
        std::lock_guard lock(mutex_);
        central = centralManager_;
        family = isReaderFamily();
    }
    if (!central) return std::nullopt;
    // For the reader family the argument is replaced by kCH3_ServiceUUID_ZodeRer; other codes
    // search for the service they pass. A string that makes no valid UUID ends here, before the
    // central is asked. Unlike the search by identifier, this one passes on an empty list when
    // nothing is connected.
    const platform::BluetoothUUID uuid(family ? std::string(kCH3_ServiceUUID_ZodeRer) : serviceUUID);
    if (!uuid.isValid()) return std::nullopt;
    return central->retrieveConnectedPeripheralsWithServices({uuid});
}

}  // namespace trovix
