/*
 * Steers scanning, connecting and disconnecting for Bluetooth classic and Bluetooth LE. Requests
 * pass the mode and state checks and go to the shared channel controller; the channel's answers
 * come back through the handleGACallback methods, which update the flags and the communication
 * mode and then inform the delegate. The auto-select flag decides whether the delegate hears
 * combined reports or those of one transport. An LE connect that fails is repeated from the main
 * queue until its retry count or time runs out, so the connecting flag, retry count and start time
 * must change together. Flags are atomics, while the mutex guards the delegate, the peripheral,
 * the start time and the device lists.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "Platform/Bluetooth/BluetoothCentral.h"

#include <algorithm>
#include <chrono>

namespace trovix {

using C = EmvDevice3_BluetoothController;
using Op = EmvDevice3_BluetoothControllerDelegate::Operation;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

std::shared_ptr<CH3_GenericChannelController> channel() { return CH3_GenericChannelController::sharedController(); }
EmvDevice3_CommModeController& modes() { return EmvDevice3_CommModeController::sharedController(); }

// The accessory protocols used when a combined scan starts the classic part; a direct scanBTv2
// call brings its own list.
const std::vector<std::string>& accessoryProtocols() {
    static const std::vector<std::string> protocols{"com.derov", "com.hallowmere", "Bluetooth SPP",
                                                    "com.valencetech.iBT-02.ibridge"};
    return protocols;
}

// Searching resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one matches everywhere
// and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

template <class List>
Array toArray(const List& list) {
    Array out;
    for (const auto& item : list) out.emplace_back(Value(item));
    return out;
}

}  // namespace

C& C::sharedController() {
    static auto* instance = new EmvDevice3_BluetoothController();  // lives until the process ends
    return *instance;
}

C::EmvDevice3_BluetoothController() { updateConnectRetryCountBTv4(kConnectRetryCount, "init"); }

// Puts flags, counters and stored devices back to their starting values; the delegate stays set,
// and reconnect tasks already queued are not cancelled.
void C::resetForTesting() {
    connectBTv4Timeout_.store(kDefaultConnectTimeoutSeconds);
    connectRetryCountBTv4_.store(kConnectRetryCount);
    isMonitoringBTv2_.store(false);
    isMonitoringBTv4_.store(false);
    isConnectingBTv4Device_.store(false);
    isRetryingConnectionBTv4_.store(false);
    isUsingBTAutoSelectMode_.store(false);
    std::lock_guard lock(mutex_);
    startConnectionDate_.reset();
    connectPeripheralTimeout_ = 0;
    peripheral_.reset();
    btv2FoundDevices_.clear();
    btv4FoundDevices_.clear();
}

// Links the names given to postNamedAfter with the methods to run. A name changed here must also
// change where the task is posted and cancelled.
const platform::NamedTaskTable<C>& C::namedTasks() {
    static const platform::NamedTaskTable<C> table{
        {"reconnectBTv4", &C::reconnectBTv4},
        {"disconnectBTv2", &C::disconnectBTv2_Delayed},
    };
    return table;
}

void C::setDelegate(std::weak_ptr<EmvDevice3_BluetoothControllerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// Returns the delegate only if it is still alive and answers this operation, otherwise null. The
// lock covers just the copy, so the delegate is questioned and later called without it and may
// call back into the controller. The shared pointer keeps it alive during the call.
std::shared_ptr<EmvDevice3_BluetoothControllerDelegate> C::delegateIf(Op op) const {
    std::shared_ptr<EmvDevice3_BluetoothControllerDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = delegate_.lock();
    }
    return d && d->answers(op) ? d : nullptr;
}

std::shared_ptr<platform::BluetoothPeripheral> C::tempConnectingPeripheral() const {
    std::lock_guard lock(mutex_);
    return peripheral_;
}

bool C::isAnyReaderConnected() const {
    auto ch = channel();
    return ch->isConnectedBTv2Device() || ch->isConnectedBTv4Device();
}

// ---------------------------------------------------------------- checks

bool C::isPassChecking_ScanOrConnect_BTv2() {
    if (!channel()->isConnectedBTv2Device()) return true;
    triggerOnRequestPrintDebugLog("*** Already connected a BTv2 device ***");
    return false;
}

// The order of the tests picks the report. Powered off asks the delegate to have Bluetooth enabled
// and raises no error, unsupported and already connected have errors of their own, and whatever
// else is not powered on becomes the general start failure, which also sets the mode to 0.
bool C::isPassCommonScanAndConnectChecking_BTv4() {
    auto ch = channel();
    const auto state = static_cast<platform::BluetoothCentralState>(ch->getCBCentralManagerState());
    if (state == platform::BluetoothCentralState::PoweredOff) {
        if (auto d = delegateIf(Op::onBTControllerRequestEnableBluetoothInSettings))
            d->onBTControllerRequestEnableBluetoothInSettings();
        return false;
    }
    if (state == platform::BluetoothCentralState::Unsupported) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv4NotSupported,
                       "The platform does not support Bluetooth low energy.");
        return false;
    }
    if (ch->isConnectedBTv4Device()) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv4AlreadyConnected, "ErrorType_BTv4AlreadyConnected");
        return false;
    }
    if (state != platform::BluetoothCentralState::PoweredOn) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTFailToStart,
                       "ErrorType_BTFailToStart: Bluetooth is not available (unknown, resetting or unauthorised).");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- auto-select requests

void C::startBTScan(const std::vector<std::string>& names, int scanTimeout) {
    setIsUsingBTAutoSelectMode(true);
    scanBTv2(names, accessoryProtocols(), scanTimeout);
    // scanBTv4_Internal is called because scanBTv4 would switch auto-select mode off again.
    // Testing for support first keeps a classic-only platform from reporting an LE error on each
    // combined scan.
    if (!channel()->isBTv4Unsupported()) scanBTv4_Internal(names, scanTimeout);
}

// isCheck concerns the LE part only: with false that scan is stopped whatever the current mode is.
void C::stopBTScan(bool isCheck) {
    setIsUsingBTAutoSelectMode(true);
    stopScanBTv2(false);
    if (!channel()->isBTv4Unsupported()) stopScanBTv4(isCheck);
}

void C::connectBT(const Value& device, int connectTimeout) {
    setIsUsingBTAutoSelectMode(true);
    if (isAnyReaderConnected()) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTAlreadyConnected, "Device has already been connected.");
        return;
    }
    // The kind of value selects the transport: text is taken as the UUID of an LE peripheral, a
    // peripheral object is connected directly with the fixed peripheral timeout, and anything else
    // is handed over as a classic accessory.
    if (device.ifText()) {
        connectBTv4withUUID(device, connectTimeout);
    } else if (auto peripheral = device.objectAs<platform::BluetoothPeripheral>()) {
        connectBTv4(peripheral);
    } else {
        connectBTv2(device);
    }
}

void C::connectBTWithUUID(const Value& uuid, int connectTimeout) {
    setIsUsingBTAutoSelectMode(true);
    connectBTv4withUUID(uuid, connectTimeout);
}

void C::disconnectBTAll_BTController() {
    setIsUsingBTAutoSelectMode(true);
    auto ch = channel();
    if (ch->isConnectedBTv2Device()) disconnectBTv2();
    if (ch->isConnectedBTv4Device()) disconnectBT4_BTController();
}

// ---------------------------------------------------------------- Bluetooth classic

void C::scanBTv2(const std::vector<std::string>& names, const std::vector<std::string>& protocols, int scanTimeout) {
    if (!modes().isValidMode_BTv2("scanBTv2") || !isPassChecking_ScanOrConnect_BTv2()) return;
    // Set before the scan begins, because the list handler ignores devices found while this flag
    // is off.
    isMonitoringBTv2_.store(true);
    channel()->scanBTv2Device(names, protocols, scanTimeout);
}

void C::stopScanBTv2(bool) {
    isMonitoringBTv2_.store(false);
    channel()->stopScanBTv2();
}

void C::connectBTv2(const Value& accessory) {
    if (!modes().isValidMode_BTv2("connectBTv2") || !isPassChecking_ScanOrConnect_BTv2()) return;
    channel()->connectBTv2(accessory);
}

void C::disconnectBTv2() {
    if (!modes().isValidMode_BTv2("disconnectBTv2")) return;
    // Stopping the scan also switches auto-select mode on, which matches the combined disconnect
    // report sent at the end.
    stopBTScan(false);
    auto ch = channel();
    // Read before the session is closed, since afterwards the channel can no longer tell whether
    // there was a connection to report as lost.
    const bool wasConnected = ch->isConnectedBTv2Device();
    ch->closeBTv2SessionAndReset();
    isMonitoringBTv2_.store(false);
    modes().setCommMode("disconnectBTv2", 0);
    if (wasConnected) triggerCallback_onBTDisconnected();
}

void C::disconnectBTv2_Delayed() { disconnectBTv2(); }

void C::handleGACallback_onBTv2DeviceListRefresh(const platform::ObjectRef&,
                                                 const std::vector<platform::ObjectRef>& foundDevices) {
    if (!isMonitoringBTv2() || channel()->isConnectedBTv2Device()) return;
    if (isUsingBTAutoSelectMode()) {
        // The empty optional leaves the stored LE devices as they are, so the merged list still
        // holds them.
        triggerCallback_onBTDeviceListRefresh(toArray(foundDevices), std::nullopt, std::nullopt);
        return;
    }
    if (auto d = delegateIf(Op::onBTControllerBTv2DeviceListRefresh))
        d->onBTControllerBTv2DeviceListRefresh(toArray(foundDevices));
}

void C::handleGACallback_onBTv2DeviceConnected() {
    // Mode 2 is Bluetooth classic and mode 3 Bluetooth LE; 0 means that no transport is in use.
    modes().setCommMode("handleGACallback_onBTv2DeviceConnected", 2);
    if (isUsingBTAutoSelectMode()) {
        triggerCallback_onBTConnected();
        return;
    }
    if (auto d = delegateIf(Op::onBTControllerBTv2Connected)) d->onBTControllerBTv2Connected();
}

void C::handleGACallback_onBTv2DeviceDisconnected() {
    if (auto d = delegateIf(Op::onBTControllerBTv2Disconnected)) d->onBTControllerBTv2Disconnected();
}

void C::handleGACallback_onBTv2ScanTimeout() {
    isMonitoringBTv2_.store(false);
    // The mode is released only when no reader is connected, as a scan may time out while the
    // other transport is already in use.
    if (!isAnyReaderConnected()) modes().setCommMode("handleGACallback_onBTv2ScanTimeout", 0);
    // In auto-select mode the combined timeout report is raised by the LE timeout handler, so this
    // one stays silent.
    if (isUsingBTAutoSelectMode()) return;
    if (auto d = delegateIf(Op::onBTControllerBTv2ScanTimeout)) d->onBTControllerBTv2ScanTimeout();
}

void C::handleGACallback_onBTv2Error(int code) {
    if (code == 0) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv2FailToStart, "ErrorType_BTv2FailToStart: Failed to open session.");
    } else if (code == 1) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv2FailToStart,
                       "ErrorType_BTv2FailToStart: Device has not yet been connected in iOS Settings.");
    } else {
        // Codes other than 0 and 1 report nothing and close the classic session one second later,
        // on the queue that delivered the error or on the main queue if there is none. The name
        // leads to disconnectBTv2_Delayed through namedTasks.
        auto scheduler = platform::Scheduler::current();
        auto queue = scheduler->currentQueue();
        platform::TaskQueue& target = queue ? *queue : scheduler->mainQueue();
        target.postNamedAfter(platform::durationFromSeconds(1.0), *this, "disconnectBTv2");
    }
}

// ---------------------------------------------------------------- Bluetooth LE scan

void C::scanBTv4(const std::vector<std::string>& names, int scanTimeout) {
    setIsUsingBTAutoSelectMode(false);
    scanBTv4_Internal(names, scanTimeout);
}

void C::scanBTv4_Internal(const std::vector<std::string>& names, int scanTimeout) {
    if (!isPassCommonScanAndConnectChecking_BTv4() || !modes().isValidMode_BTv4("scanBTv4_Internal")) return;
    isMonitoringBTv4_.store(true);
    channel()->scanBTv4Devices(std::vector<std::string>(names), scanTimeout, 0, 1.0f);
}

void C::stopScanBTv4(bool isCheck) {
    // Callers that are tearing things down pass false, so that a mode which no longer fits cannot
    // keep the scan running.
    if (isCheck && !modes().isValidMode_BTv4("stopScanBTv4")) return;
    isMonitoringBTv4_.store(false);
    stopScanAndClearFoundPeripheralsBTv4();
}

// ---------------------------------------------------------------- Bluetooth LE connect

void C::connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) {
    {
        std::lock_guard lock(mutex_);
        startConnectionDate_ = platform::Scheduler::current()->now();
        connectPeripheralTimeout_ = kPeripheralConnectTimeoutSeconds;
    }
    connectBTv4(peripheral, kPeripheralConnectTimeoutSeconds);
}

// Checks the argument step by step, null, not text, then empty, each with its own error, before
// the channel is asked. The lookup may answer at once or later through
// handleGACallback_onBTv4PeripheralRetrievedByUUID.
void C::connectBTv4withUUID(const Value& uuid, int connectTimeout) {
    if (!isPassCommonScanAndConnectChecking_BTv4() || !modes().isValidMode_BTv4("connectBTv4withUUID")) return;
    if (uuid.isNull()) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "ErrorType_InvalidInput: UUID is null.");
        return;
    }
    const std::string* text = uuid.ifText();
    if (!text) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                       "ErrorType_InvalidInput_InvalidDataFormat: UUID need to be NSString data type.");
        return;
    }
    if (text->empty()) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "ErrorType_InvalidInput: UUID is empty.");
        return;
    }
    const int timeout = std::max(kMinimumConnectTimeoutSeconds, connectTimeout);
    // Kept for the case that the peripheral arrives later, since that callback brings no timeout
    // of its own.
    connectBTv4Timeout_.store(timeout);
    // No value means the lookup failed, an empty list that the answer is still to come, and a
    // filled list is used at once with its first peripheral.
    const auto found = channel()->retrievePeripheralsWithUUID(std::string(*text));
    if (!found) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart,
                       "ErrorType_BTv4FailToStart: Do not found peripheral with UUID: '" + *text + "'.");
        return;
    }
    if (found->empty()) {
        // Marks the connect as running while the lookup is pending, so another connect is refused
        // in the meantime.
        updateIsConnectingBTv4Device(true, "connectBTv4withUUID");
        return;
    }
    connectBTv4(found->front(), timeout);
}

void C::handleGACallback_onBTv4PeripheralRetrievedByUUID(const PeripheralList& list) {
    // Must be cleared before connectBTv4 is called below, which would otherwise take the pending
    // lookup for a second connect and refuse it.
    updateIsConnectingBTv4Device(false, "handleGACallback_onBTv4PeripheralRetrievedByUUID");
    if (list.empty()) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart,
                       "ErrorType_BTv4FailToStart: Do not found peripheral. Error 01.");
        return;
    }
    connectBTv4(list.front(), connectBTv4Timeout());
}

void C::connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral, int connectTimeout) {
    if (!isPassCommonScanAndConnectChecking_BTv4() || !modes().isValidMode_BTv4("connectBTv4")) return;
    // Test and set in one step: two callers must not both start a connect.
    if (isConnectingBTv4Device_.exchange(true)) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_IllegalStateException,
                       "ErrorType_IllegalStateException: Can only connect one BT device.");
        return;
    }
    modes().setCommMode("connectBTv4", 3);
    // Each new connect starts with the full number of retries; reconnectBTv4 counts them down and
    // a disconnect sets them to 0.
    updateConnectRetryCountBTv4(kConnectRetryCount, "connectBTv4");
    stopScanAndClearFoundPeripheralsBTv4();
    // Set again because stopScanAndClearFoundPeripheralsBTv4 has just cleared it. Without it the
    // disconnect handler would not retry a failed attempt, and a time-out would go unreported.
    updateIsConnectingBTv4Device(true, "connectBTv4");
    isRetryingConnectionBTv4_.store(false);
    if (!peripheral) {
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart, "ErrorType_BTv4FailToStart: Peripheral is null.");
        return;
    }
    // A shorter, zero or negative timeout is raised to the minimum.
    const int timeout = std::max(kMinimumConnectTimeoutSeconds, connectTimeout);
    {
        std::lock_guard lock(mutex_);
        // The time limit counts from here across all retries, as reconnectBTv4 goes straight to
        // the channel and leaves this start time alone. The peripheral is kept for those retries.
        startConnectionDate_ = platform::Scheduler::current()->now();
        connectPeripheralTimeout_ = timeout;
        peripheral_ = peripheral;
    }
    connectBTv4Timeout_.store(timeout);
    channel()->connectBTv4(Value(peripheral), timeout, kCharacteristicNotFoundTimeoutSeconds);
}

void C::handleGACallback_onBTv4DeviceConnected() {
    modes().setCommMode("handleGACallback_onBTv4DeviceConnected", 3);
    // From now on a lost link counts as a real disconnect; with the flag still set, the disconnect
    // handler would treat it as a failed attempt and try again.
    updateIsConnectingBTv4Device(false, "handleGACallback_onBTv4DeviceConnected");
    isRetryingConnectionBTv4_.store(false);
    channel()->clearFoundPeripherals();
    if (isUsingBTAutoSelectMode()) {
        triggerCallback_onBTConnected();
        return;
    }
    if (auto d = delegateIf(Op::onBTControllerBTv4Connected)) d->onBTControllerBTv4Connected();
}

void C::handleGACallback_onBTv4WillRestoreState(const Dictionary&) {
    // A connection handed back by the system did not pass through connectBTv4, so the mode has to
    // be set here.
    if (channel()->isConnectedBTv4Device()) modes().setCommMode("handleGACallback_onBTv4WillRestoreState", 3);
}

void C::handleGACallback_onBTv4DeviceDisconnectedWithDict(const std::optional<Dictionary>&) {
    // While a connect is running, a disconnect means that the attempt failed. It is repeated as
    // long as retries and time remain, and the delegate is not told of the single failure.
    if (connectRetryCountBTv4() > 0 && isConnectingBTv4Device()) {
        if (Reconnect_isBTv4ConnectTimeout()) {
            // Comes before the resets, because the time-out report is dropped once the connecting
            // flag is cleared.
            triggerConnectTimeout("01");
            resetConnectingFlagAndSelectorBTv4();
            stopScanAndClearFoundPeripheralsBTv4();
            disconnectBT4_BTController();
        } else {
            scheduleReconnectBTv4();
        }
        return;
    }
    // The last reconnect ended here: the connect is over, so that a later
    // connect is not refused as a second one.
    resetConnectingFlagAndSelectorBTv4();
    modes().setCommMode("handleGACallback_onBTv4DeviceDisconnectedWithDict", 0);
    if (isUsingBTAutoSelectMode()) {
        triggerCallback_onBTDisconnected();
        return;
    }
    if (auto d = delegateIf(Op::onBTControllerBTv4Disconnected)) d->onBTControllerBTv4Disconnected();
}

void C::handleGACallback_onBTv4DeviceListRefreshWithDict(const Dictionary& dict) {
    if (channel()->isConnectedBTv4Device()) return;
    // A missing entry counts as an empty list, and empty lists are not reported.
    const Array found = dict.array("foundPeripherals").valueOr({});
    if (found.empty()) return;
    if (isUsingBTAutoSelectMode()) {
        triggerCallback_onBTDeviceListRefresh(std::nullopt, found, std::nullopt);
        return;
    }
    if (auto d = delegateIf(Op::onBTControllerBTv4DeviceListRefresh)) d->onBTControllerBTv4DeviceListRefresh(found);
}

void C::handleGACallback_onBTv4DeviceListRefresh(const std::shared_ptr<platform::BluetoothPeripheral>&,
                                                 const PeripheralList& foundDevices, const std::vector<int>& RSSI) {
    // Serves auto-select mode only, as it is the path that carries signal strengths; the handler
    // with the dictionary reports without them.
    if (!isUsingBTAutoSelectMode() || RSSI.empty() || foundDevices.empty() || channel()->isConnectedBTv4Device())
        return;
    triggerCallback_onBTDeviceListRefresh(std::nullopt, toArray(foundDevices), toArray(RSSI));
}

void C::handleGACallback_onBTv4ScanTimeout(const PeripheralList&, const std::vector<int>&) {
    if (!isAnyReaderConnected()) modes().setCommMode("handleGACallback_onBTv4ScanTimeout", 0);
    // Clearing and testing in one step lets a scan report its timeout once, and a scan that was
    // stopped earlier reports none.
    if (!isMonitoringBTv4_.exchange(false)) return;
    if (isUsingBTAutoSelectMode()) {
        triggerCallback_onBTScanTimeout();
        return;
    }
    if (channel()->isConnectedBTv4Device()) return;
    if (auto d = delegateIf(Op::onBTControllerBTv4ScanTimeout)) d->onBTControllerBTv4ScanTimeout();
}

// Codes 0 and 1 are failed attempts and are retried while the count lasts. The others end the
// connect, and each case chooses whether to report an error, report a time-out or close the link.
// Codes from 8 upwards change nothing.
void C::handleGACallback_onBTv4Error(int code, const std::string& errorMessage) {
    const auto resetStopClear = [this] {
        resetConnectingFlagAndSelectorBTv4();
        stopScanAndClearFoundPeripheralsBTv4();
    };
    switch (code) {
    case 0:
    case 1:
        if (connectRetryCountBTv4() > 0) {
            scheduleReconnectBTv4();
            return;
        }
        resetStopClear();
        if (code == 0) {
            triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart, "Failed to connect (FIL1).");
        } else {
            const std::string text = "Failed to connect (SYS1).";
            triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart,
                           errorMessage.empty() ? text : text + " Error: " + errorMessage);
        }
        return;
    case 2:
    case 6:
        // The report needs the connecting flag, which resetStopClear switches off, so it has to go
        // first.
        triggerConnectTimeout(getBTv4ErrorString(code));
        resetStopClear();
        disconnectBT4_BTController();
        return;
    case 3:
        resetStopClear();
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart, "ErrorType_BTv4FailToStart: 01.");
        return;
    case 4: resetStopClear(); return;
    case 5:
        resetStopClear();
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart,
                       "ErrorType_BTv4FailToStart: NotTheClassOfCBPeripheral.");
        return;
    case 7:
        resetStopClear();
        disconnectBT4_BTController();
        return;
    default: return;  // 8, 9, 10 and unknown codes
    }
}

// Ends an LE link or a connect in progress. The result is true if the channel was told to
// disconnect and false if there was nothing to end.
bool C::disconnectBT4_BTController() {
    stopBTScan(false);
    updateIsConnectingBTv4Device(false, "disconnectBT4_BTController");
    // With no retries left, the disconnect callback that follows is handled as final and starts no
    // reconnect.
    updateConnectRetryCountBTv4(0, "disconnectBT4_BTController");
    {
        std::lock_guard lock(mutex_);
        peripheral_.reset();
    }
    auto ch = channel();
    if (modes().isBTv4Mode() || ch->isConnectingPeripheral() || ch->isConnectedBTv4Device()) {
        resetConnectingFlagAndSelectorBTv4();
        ch->stopScanBTv4();
        ch->disconnectBT4_CH();
        return true;
    }
    return false;
}

std::string C::getPeripheralUUID(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const {
    return channel()->convertPeripheralUUIDToNSString(peripheral);
}

// ---------------------------------------------------------------- reconnects

void C::scheduleReconnectBTv4() {
    auto& main = platform::Scheduler::current()->mainQueue();
    main.post([this] {
        auto& queue = platform::Scheduler::current()->mainQueue();
        queue.cancelDelayedTask(this, "reconnectBTv4");
        queue.postNamedAfter(platform::durationFromSeconds(kReconnectDelaySeconds), *this, "reconnectBTv4");
    });
}

void C::cancelReconnectBTv4() {
    platform::Scheduler::current()->mainQueue().post(
        [this] { platform::Scheduler::current()->mainQueue().cancelDelayedTask(this, "reconnectBTv4"); });
}

// Runs one retry. If the link came up while the task was waiting, success is reported and no retry
// is used.
void C::reconnectBTv4() {
    // Runs on the main queue, where the pending one was.
    platform::Scheduler::current()->mainQueue().cancelDelayedTask(this, "reconnectBTv4");
    triggerOnRequestPrintDebugLog("*** 🚨 Reconnecting peripheral " + std::to_string(connectRetryCountBTv4()) +
                                  " ***");
    if (channel()->isConnectedBTv4Device()) {
        triggerCallback_onBTConnected();
        return;
    }
    // With a count of 2 the first run leaves 1 and keeps the peripheral. The second leaves 0 and
    // drops the stored one, while the local copy still serves this last attempt. A failure after
    // that finds 0 retries and is final.
    const int left = connectRetryCountBTv4_.fetch_sub(1) - 1;
    isRetryingConnectionBTv4_.store(true);
    std::shared_ptr<platform::BluetoothPeripheral> peripheral;
    {
        std::lock_guard lock(mutex_);
        peripheral = peripheral_;
        if (left <= 0) peripheral_.reset();
    }
    channel()->connectBTv4(Value(peripheral), kReconnectConnectTimeoutSeconds, kReconnectCharacteristicTimeoutSeconds);
}

void C::resetConnectingFlagAndSelectorBTv4() {
    cancelReconnectBTv4();
    isConnectingBTv4Device_.store(false);
    isRetryingConnectionBTv4_.store(false);
    isMonitoringBTv4_.store(false);
}

// Without a start time nothing has expired. The limit itself still counts as in time: with a
// timeout of 10, 10.0 seconds give false and 10.1 give true.
bool C::Reconnect_isBTv4ConnectTimeout() const {
    std::lock_guard lock(mutex_);
    if (!startConnectionDate_) return false;
    const auto elapsed = platform::Scheduler::current()->now() - *startConnectionDate_;
    return std::chrono::duration<double>(elapsed).count() > connectPeripheralTimeout_;
}

// Clears the connecting flag as well as the scan state, so a caller in the middle of a connect has
// to set it again afterwards.
void C::stopScanAndClearFoundPeripheralsBTv4() {
    isMonitoringBTv4_.store(false);
    isConnectingBTv4Device_.store(false);
    auto ch = channel();
    ch->stopScanBTv4();
    ch->clearFoundPeripherals();
}

void C::updateConnectRetryCountBTv4(int count, const std::string&) { connectRetryCountBTv4_.store(count); }
void C::updateIsConnectingBTv4Device(bool value, const std::string&) { isConnectingBTv4Device_.store(value); }

std::string C::getBTv4ErrorString(int code) {
    // The position in the list is the code, so the order must be kept: 2 is the connect timeout, 6
    // the missing characteristics. Codes outside 0 to 10 come back as plain numbers.
    static const char* const names[] = {
        "BTv4Error_FailToConnect_PeripheralFilterNotPass",       "BTv4Error_FailToConnect_SystemError",
        "BTv4Error_FailToConnect_ConnectPeripheralTimeout",      "BTv4Error_FailToConnect_PeripheralAlreadyConnected",
        "BTv4Error_FailToConnect_OnlyAllowConnectOneBleDevice",  "BTv4Error_FailToConnect_NotTheClassOfCBPeripheral",
        "BTv4Error_FailToConnect_CharacteristicsNotFound",       "BTv4Error_ReceiveDataError_NotValidPeripheralService",
        "BTv4Error_ReceiveDataError_MissingCmdHeader",           "BTv4Error_ReceiveDataError_MissingCmdFooter",
        "BTv4Error_ReadRssiError_NoDeviceConnected"};
    if (code >= 0 && code <= 10) return names[code];
    return std::to_string(code);
}

// ---------------------------------------------------------------- reports

void C::triggerCallback_onBTDeviceListRefresh(const std::optional<Array>& BTv2FoundDevices,
                                              const std::optional<Array>& BTv4FoundDevices,
                                              const std::optional<Array>& BTv4RSSI) {
    // Each transport replaces only its own stored list, and classic devices come first. With A
    // stored for classic, an LE update of P and Q gives A, P, Q, and a later LE update of P alone
    // gives A, P. The signal strengths are passed on as received, without entries for the classic
    // devices.
    Array merged;
    {
        std::lock_guard lock(mutex_);
        if (BTv2FoundDevices) btv2FoundDevices_ = *BTv2FoundDevices;
        if (BTv4FoundDevices) btv4FoundDevices_ = *BTv4FoundDevices;
        merged = btv2FoundDevices_;
        merged.insert(merged.end(), btv4FoundDevices_.begin(), btv4FoundDevices_.end());
    }
    // The lists are stored even when this suppresses the report, so the next one that passes
    // includes them.
    if (!(isMonitoringBTv2() || isMonitoringBTv4()) || isAnyReaderConnected()) return;
    if (auto d = delegateIf(Op::onBTControllerBTDeviceListRefresh)) d->onBTControllerBTDeviceListRefresh(merged, BTv4RSSI);
}

void C::triggerCallback_onBTConnected() {
    auto ch = channel();
    // Stays null if neither transport is connected by now; a classic accessory wins over an LE
    // peripheral.
    Value device;
    if (ch->isConnectedBTv2Device()) {
        device = Value(ch->getConnectedEAAccessory());
    } else if (ch->isConnectedBTv4Device()) {
        device = Value(ch->getConnectedPeripheral());
    }
    if (auto d = delegateIf(Op::onBTControllerBTConnected)) d->onBTControllerBTConnected(device);
}

void C::triggerCallback_onBTDisconnected() {
    if (auto d = delegateIf(Op::onBTControllerBTDisconnected)) d->onBTControllerBTDisconnected();
}

void C::triggerCallback_onBTScanTimeout() {
    if (isAnyReaderConnected()) return;
    if (auto d = delegateIf(Op::onBTControllerBTScanTimeout)) d->onBTControllerBTScanTimeout();
}

void C::triggerCallback_onBTConnectTimeout() {
    if (auto d = delegateIf(Op::onBTControllerBTv4ConnectTimeout)) d->onBTControllerBTv4ConnectTimeout();
}

void C::triggerConnectTimeout(const std::string&) {
    // A time-out that arrives after the connect has succeeded or been cancelled is not reported.
    if (!isConnectingBTv4Device()) return;
    if (isUsingBTAutoSelectMode()) {
        triggerCallback_onBTConnectTimeout();
        return;
    }
    if (auto d = delegateIf(Op::onBTControllerBTv4ConnectTimeout)) d->onBTControllerBTv4ConnectTimeout();
}

void C::triggerOnError(int errorType, std::string errorMessage) {
    // A failed start leaves no transport in use, so the mode returns to 0 before the delegate
    // hears of it and may begin a new request.
    if (errorType == EmvDevice3_GlobalEnum_ErrorType_BTv2FailToStart ||
        errorType == EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart ||
        errorType == EmvDevice3_GlobalEnum_ErrorType_BTFailToStart)
        modes().setCommMode("triggerOnError", 0);
    // A caller in auto-select mode did not choose a transport, so the type and text lose it:
    // "ErrorType_BTv4FailToStart: 01." becomes "ErrorType_BTFailToStart: 01.".
    if (isUsingBTAutoSelectMode() && (errorType == EmvDevice3_GlobalEnum_ErrorType_BTv2FailToStart ||
                                      errorType == EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart)) {
        errorType = EmvDevice3_GlobalEnum_ErrorType_BTFailToStart;
        replaceAll(errorMessage, "BTv2", "BT");
        replaceAll(errorMessage, "BTv4", "BT");
    }
    if (auto d = delegateIf(Op::onBTControllerReturnError)) d->onBTControllerReturnError(errorType, errorMessage);
}

void C::triggerOnRequestPrintDebugLog(const std::string& text) {
    if (auto d = delegateIf(Op::onBTControllerRequestPrintDebugLog)) d->onBTControllerRequestPrintDebugLog(text);
}

// Explains why an LE function cannot be used, with a text chosen by the current mode. Mode 3 is
// the LE mode itself, so nothing is reported for it.
void C::triggerOnError_CommModeError_BTv4(const std::string&) {
    switch (modes().getCurrentCommMode()) {
    case 0:
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_InvalidFunctionInBTv4Mode,
                       "ErrorType_InvalidFunctionInBTv4Mode: Not yet connected BTv4 device.");
        break;
    case 1:
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_InvalidFunctionInBTv4Mode,
                       "ErrorType_InvalidFunctionInBTv4Mode: Cannot use BTv4 function in audio mode.");
        break;
    case 2:
        triggerOnError(EmvDevice3_GlobalEnum_ErrorType_InvalidFunctionInBTv4Mode,
                       "ErrorType_InvalidFunctionInBTv4Mode: Cannot use BTv4 function in BTv2 mode.");
        break;
    default: break;
    }
}

}  // namespace trovix
