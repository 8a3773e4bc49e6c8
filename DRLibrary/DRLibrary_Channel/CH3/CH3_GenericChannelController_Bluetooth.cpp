// CH3_GenericChannelController: the Bluetooth links. Bluetooth classic
// operations go to the accessory link and Bluetooth LE operations to the
// BTv4 controller; their link events are relayed to the scan-and-connection
// delegates and the delegate.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_Discovery.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_GenericBTv4Controller.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_PeripheralService.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "Platform/Dispatch/Scheduler.h"

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using DelegateOp = CH3_GenericChannelControllerDelegate::Operation;
using BTv4Op = CH3_BTv4ScanAndConnectionDelegate::Operation;
using BTv2Op = CH3_BTv2ScanAndConnectionDelegate::Operation;

namespace {

// Both values belong to the process, not to one controller, so a change made through one instance
// applies to the others. They are atomic because no method here guards them with mutex_.
std::atomic<int> gSubDataSizeInBle{CH3_FrameChecks::kDefaultSubDataSizeInBle};
std::atomic<int> gWriteResponseMode{0};

}  // namespace

// ---------------------------------------------------------------- Bluetooth classic forwarding

bool CH3_GenericChannelController::isConnectedBTv2Device() const {
    // The accessory link may be missing. The queries in this group then answer false or null, and
    // the commands do nothing and report nothing.
    auto link = accessoryLink();
    return link && link->isConnectedBTv2Device();
}

bool CH3_GenericChannelController::isConnectedBTv2DeviceWithProtocolOfDEROV() const {
    auto link = accessoryLink();
    return link && link->isConnectedBTv2DeviceWithProtocolOfDEROV();
}

void CH3_GenericChannelController::closeBTv2SessionAndReset() {
    if (auto link = accessoryLink()) link->closeBTv2SessionAndReset();
}

void CH3_GenericChannelController::stopScanBTv2() {
    if (auto link = accessoryLink()) link->stopScanBTv2();
}

platform::ObjectRef CH3_GenericChannelController::getConnectedEAAccessory() const {
    auto link = accessoryLink();
    return link ? link->getConnectedEAAccessory() : nullptr;
}

void CH3_GenericChannelController::scanBTv2Device(const std::vector<std::string>& names,
                                                  const std::vector<std::string>& protocols, int pollingTimeout) {
    // The project settings are refreshed before the link is asked, and even when there is no link.
    // connectBTv2, scanBTv4Devices and the audio start do the same; the two connectBTv4 calls do
    // not.
    updateDRProjectSettings();
    if (auto link = accessoryLink()) link->scanBTv2Device(names, protocols, pollingTimeout);
}

void CH3_GenericChannelController::connectBTv2(const Value& accessory) {
    updateDRProjectSettings();
    if (auto link = accessoryLink()) link->connectBTv2Device(accessory);
}

// ---------------------------------------------------------------- Bluetooth LE forwarding

bool CH3_GenericChannelController::isConnectedBTv4Device() const { return bt4()->isConnectedBTv4Device(); }
// Gives the same answer as isConnectedBTv4Device. The LE forwarders use bt4() without a test, so
// unlike the accessory link the BTv4 controller has to exist before one of them is called.
bool CH3_GenericChannelController::isBTv4DeviceConnected() const { return bt4()->isConnectedBTv4Device(); }
bool CH3_GenericChannelController::isFoundCharacteristic_SendDataWithoutResponse() const {
    return bt4()->isFoundCharacteristic_SendDataWithoutResponse();
}
bool CH3_GenericChannelController::isConnectingPeripheral() const { return bt4()->isConnectingPeripheral(); }
bool CH3_GenericChannelController::isBluetoothEnabled() const { return bt4()->isBluetoothEnabled(); }
bool CH3_GenericChannelController::isBTv4Unsupported() const { return bt4()->isBTv4Unsupported(); }
bool CH3_GenericChannelController::isCBCentralManagerStatePoweredOff() const {
    return bt4()->isCBCentralManagerStatePoweredOff();
}
void CH3_GenericChannelController::stopScanBTv4() { bt4()->stopScanBTv4(); }
void CH3_GenericChannelController::clearFoundPeripherals() { bt4()->clearFoundPeripherals(); }
void CH3_GenericChannelController::readRssiOfConnectedDevice() { bt4()->readRssiOfConnectedDevice(); }
std::shared_ptr<platform::BluetoothPeripheral> CH3_GenericChannelController::getConnectedPeripheral() const {
    return bt4()->getConnectedPeripheral();
}
std::string CH3_GenericChannelController::convertPeripheralUUIDToNSString(
    const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const {
    return bt4()->convertPeripheralUUIDToNSString(peripheral);
}
// The optional is handed on as it comes, so a caller has to tell "no list" from an empty list.
std::optional<CH3_GenericChannelController::PeripheralList> CH3_GenericChannelController::retrievePeripheralsWithUUID(
    const std::string& identifier) {
    return bt4()->retrievePeripheralsWithUUID(identifier);
}
std::optional<CH3_GenericChannelController::PeripheralList>
CH3_GenericChannelController::retrieveConnectedPeripheralsWithServices(const std::string& serviceUUID) {
    return bt4()->retrieveConnectedPeripheralsWithServices(serviceUUID);
}
void CH3_GenericChannelController::disconnectBT4_CH() { bt4()->disconnectBT4_BT4(); }
// The state comes from the shared discovery object and not from this controller's bt4(), so it is
// not tied to one channel.
int CH3_GenericChannelController::getCBCentralManagerState() const {
    return CH3_BT4_Discovery::sharedInstance()->getCBCentralManagerState();
}

void CH3_GenericChannelController::scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout, int minRSSI,
                                                   float refreshInterval) {
    updateDRProjectSettings();
    bt4()->scanBTv4(names, scanTimeout, minRSSI, refreshInterval);
}

// Fills in a refresh interval of 1.0 and leaves the settings update to the full overload, so it
// happens once per scan.
void CH3_GenericChannelController::scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout,
                                                   int minRSSI) {
    scanBTv4Devices(names, scanTimeout, minRSSI, 1.0f);
}

void CH3_GenericChannelController::connectBTv4(const Value& peripheral) { bt4()->connectBTv4(peripheral); }

void CH3_GenericChannelController::connectBTv4(const Value& peripheral, int connectTimeout,
                                               int characteristicNotFoundTimeout) {
    bt4()->connectBTv4(peripheral, connectTimeout, characteristicNotFoundTimeout);
}

// The mode is kept twice: here for writeResponseMode() and in the peripheral service. Both have to
// change together, or this class would report a mode the service was not given; true stores 1 in
// both, false stores 0.
void CH3_GenericChannelController::selectWriteWithOrWithoutResponse(bool withResponse) {
    gWriteResponseMode = withResponse ? 1 : 0;
    CH3_BT4_PeripheralService::setWriteResponseMode(withResponse ? 1 : 0);
}

// Passed straight to the peripheral service through a class-wide setter; no copy is kept here, so
// this class cannot report it back.
void CH3_GenericChannelController::setDelayForWriteWithoutResponse(double seconds) {
    CH3_BT4_PeripheralService::setWriteWithoutResponseDelayInterval(seconds);
}

// The size is stored as given, with no range check, so the caller has to pass a usable one. Until
// then the default from CH3_FrameChecks applies.
void CH3_GenericChannelController::setBleSubDataSize(int size) { gSubDataSizeInBle = size; }
int CH3_GenericChannelController::subDataSizeInBle() { return gSubDataSizeInBle; }
int CH3_GenericChannelController::writeResponseMode() { return gWriteResponseMode; }

// ---------------------------------------------------------------- link events

bool CH3_GenericChannelController::isBTv4LegacyPacketCode() const {
    // Codes 11 and 12 differ in three ways below: connect, scan timeout and error events reach the
    // delegate at once instead of through the main queue, a disconnect is reported by peripheral
    // UUID, and write confirmations are acted on.
    const int code = objDRProjectCode();
    return code == 11 || code == 12;
}

// Common way out for the LE events. With atOnce the callback has finished, on the calling thread,
// before this returns, so the caller's lambda may capture by reference. A posted call runs later
// and must own copies of its data.
void CH3_GenericChannelController::relayBTv4(BTv4Op op, bool atOnce,
                                             std::function<void(CH3_BTv4ScanAndConnectionDelegate&)> call) {
    std::weak_ptr<CH3_BTv4ScanAndConnectionDelegate> weak;
    {
        // The lock covers only the copy of the weak pointer, so the delegate is never called from
        // here while this block's lock is held.
        std::lock_guard lock(mutex_);
        weak = BTv4ScanAndConnectionDelegate_;
    }
    // The delegate is looked up and asked whether it answers the operation when the task runs, not
    // when it is posted. If it has been destroyed in between, the event is dropped; if it has been
    // replaced, the event still goes to the old one.
    auto run = [weak, call = std::move(call), op] {
        auto d = weak.lock();
        if (d && d->answers(op)) call(*d);
    };
    if (atOnce)
        run();
    else
        platform::Scheduler::current()->mainQueue().post(std::move(run));
}

void CH3_GenericChannelController::onBTv4DeviceConnected() {
    {
        // Bytes left over from an earlier connection are dropped before the delegate hears of the
        // new one. Otherwise the first piece received would be appended to an old partial frame
        // and the two read as one.
        std::lock_guard lock(mutex_);
        tempReceivedBTData_.clear();
        tempReceivedLevel2_BTData_.clear();
    }
    relayBTv4(BTv4Op::onBTv4DeviceConnected, isBTv4LegacyPacketCode(), [](auto& d) { d.onBTv4DeviceConnected(); });
}

void CH3_GenericChannelController::onBTv4ScanTimeout(const PeripheralList& foundDevices, const std::vector<int>& RSSI) {
    // This call may be posted, so the lambda takes copies of both lists; references would dangle
    // once this method has returned.
    relayBTv4(BTv4Op::onBTv4ScanTimeout, isBTv4LegacyPacketCode(),
              [foundDevices, RSSI](auto& d) { d.onBTv4ScanTimeout(foundDevices, RSSI); });
}

void CH3_GenericChannelController::onBTv4Error(int code, const std::string& errorMessage) {
    relayBTv4(BTv4Op::onBTv4Error, isBTv4LegacyPacketCode(),
              [code, errorMessage](auto& d) { d.onBTv4Error(code, errorMessage); });
}

void CH3_GenericChannelController::onBTv4DeviceDisconnectedWithDict(const std::optional<Dictionary>& dict) {
    {
        std::lock_guard lock(mutex_);
        tempReceivedBTData_.clear();
        tempReceivedLevel2_BTData_.clear();
    }
    // The buffers are cleared for every project code, but this form of the event is passed on only
    // for 2, 7 and 13. Codes 11 and 12 get the UUID form below, so with these two handlers a
    // delegate is not told twice of one disconnect.
    const int code = objDRProjectCode();
    if (code == 2 || code == 7 || code == 13)
        relayBTv4(BTv4Op::onBTv4DeviceDisconnectedWithDict, true,
                  [dict](auto& d) { d.onBTv4DeviceDisconnectedWithDict(dict); });
}

void CH3_GenericChannelController::onBTv4DeviceDisconnected(const std::string& peripheralUUID) {
    {
        std::lock_guard lock(mutex_);
        tempReceivedBTData_.clear();
        tempReceivedLevel2_BTData_.clear();
    }
    if (isBTv4LegacyPacketCode())
        relayBTv4(BTv4Op::onBTv4DeviceDisconnected, true,
                  [id = std::string(peripheralUUID)](auto& d) { d.onBTv4DeviceDisconnected(id); });
}

void CH3_GenericChannelController::onBTv4RawDataReceived(const Bytes& data) {
    // Capturing by reference works only because atOnce is true here. The same holds for the other
    // handlers below that capture references; changing one to a posted call means changing its
    // capture to copies.
    relayBTv4(BTv4Op::onBTv4RawDataReceived, true, [&data](auto& d) { d.onBTv4RawDataReceived(data); });
}

void CH3_GenericChannelController::onBTv4WillRestoreState(const Dictionary& dict) {
    relayBTv4(BTv4Op::onBTv4WillRestoreState, true, [&dict](auto& d) { d.onBTv4WillRestoreState(dict); });
}

void CH3_GenericChannelController::onBTv4PeripheralRetrievedByUUID(const PeripheralList& list) {
    relayBTv4(BTv4Op::onBTv4PeripheralRetrievedByUUID, true,
              [&list](auto& d) { d.onBTv4PeripheralRetrievedByUUID(list); });
}

void CH3_GenericChannelController::onBTv4ReceivedRSSI(int rssi) {
    relayBTv4(BTv4Op::onBTv4ReceivedRSSI, true, [rssi](auto& d) { d.onBTv4ReceivedRSSI(rssi); });
}

void CH3_GenericChannelController::onBTv4DeviceListRefreshWithDict(const Dictionary& dict) {
    relayBTv4(BTv4Op::onBTv4DeviceListRefreshWithDict, true,
              [&dict](auto& d) { d.onBTv4DeviceListRefreshWithDict(dict); });
}

void CH3_GenericChannelController::onBTv4DeviceListRefresh(
    const std::shared_ptr<platform::BluetoothPeripheral>& connectedDevice, const PeripheralList& foundDevices,
    const std::vector<int>& RSSI) {
    relayBTv4(BTv4Op::onBTv4DeviceListRefresh, true,
              [&](auto& d) { d.onBTv4DeviceListRefresh(connectedDevice, foundDevices, RSSI); });
}

void CH3_GenericChannelController::onBTv4DidUpdateState(int state) {
    relayBTv4(BTv4Op::onBTv4DidUpdateState, true, [state](auto& d) { d.onBTv4DidUpdateState(state); });
}

void CH3_GenericChannelController::onBTv4DidWriteValue() {
    if (!isBTv4LegacyPacketCode()) return;
    // Cleared before the waiter is woken, since the waiter looks at this flag when it wakes. In
    // the opposite order it could look too early, still see a pending write, and wait until its
    // next look.
    isWritingValueBlock_ = false;
    // The waiting queue would otherwise see the confirmation only at its next
    // look; an empty task wakes it now.
    std::shared_ptr<platform::TaskQueue> waiter;
    {
        // The waiter has a mutex of its own and is held weakly. A sending queue that no longer
        // exists is simply not woken, and one that has stopped waiting merely runs an empty task.
        std::lock_guard lock(writeWaiterMutex_);
        waiter = writeWaiter_.lock();
    }
    if (waiter) waiter->post([] {});
}

// Bluetooth classic events do not go through relayBTv4: they run directly on the thread that
// reports them, for every project code. The strong reference taken under the lock keeps the
// delegate alive during the callback, and the lock is released before the call. The other
// scan-and-connection events below follow the same pattern.
void CH3_GenericChannelController::onBTv2DeviceConnectedAndOpenedSession() {
    std::shared_ptr<CH3_BTv2ScanAndConnectionDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = BTv2ScanAndConnectionDelegate_.lock();
    }
    if (d && d->answers(BTv2Op::onBTv2DeviceConnected)) d->onBTv2DeviceConnected();
}

void CH3_GenericChannelController::onBTv2ScanTimeout() {
    std::shared_ptr<CH3_BTv2ScanAndConnectionDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = BTv2ScanAndConnectionDelegate_.lock();
    }
    if (d && d->answers(BTv2Op::onBTv2ScanTimeout)) d->onBTv2ScanTimeout();
}

void CH3_GenericChannelController::onBTv2DeviceListRefresh(const platform::ObjectRef& connectedDevice,
                                                           const std::vector<platform::ObjectRef>& foundDevices) {
    std::shared_ptr<CH3_BTv2ScanAndConnectionDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = BTv2ScanAndConnectionDelegate_.lock();
    }
    if (d && d->answers(BTv2Op::onBTv2DeviceListRefresh)) d->onBTv2DeviceListRefresh(connectedDevice, foundDevices);
}

void CH3_GenericChannelController::onBTv2DeviceDisconnected() {
    std::shared_ptr<CH3_BTv2ScanAndConnectionDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = BTv2ScanAndConnectionDelegate_.lock();
    }
    if (d && d->answers(BTv2Op::onBTv2DeviceDisconnected)) d->onBTv2DeviceDisconnected();
}

void CH3_GenericChannelController::onBTv2Error(int code) {
    std::shared_ptr<CH3_BTv2ScanAndConnectionDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = BTv2ScanAndConnectionDelegate_.lock();
    }
    if (d && d->answers(BTv2Op::onBTv2Error)) d->onBTv2Error(code);
}

// Raw classic data, sent or received, goes to the channel's general delegate and not to the BTv2
// scan-and-connection delegate. Raw LE data differs: onBTv4RawDataReceived uses the BTv4
// scan-and-connection delegate.
void CH3_GenericChannelController::onBTv2RawDataSent(const Bytes& data) {
    auto d = delegate();
    if (d && d->answers(DelegateOp::onBTv2RawDataSent)) d->onBTv2RawDataSent(data);
}

void CH3_GenericChannelController::onBTv2RawDataReceived(const Bytes& data) {
    auto d = delegate();
    if (d && d->answers(DelegateOp::onBTv2RawDataReceived)) d->onBTv2RawDataReceived(data);
}

}  // namespace trovix
