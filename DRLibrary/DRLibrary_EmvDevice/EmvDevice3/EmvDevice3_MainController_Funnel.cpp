// EmvDevice3_MainController: the callback funnel. Every producer of a reader
// event (decoder, timeouts, session, link events, legacy adapters) hands its
// callback record to one "PS_on..." operation; the operation writes its own
// full name into the record, does the side effects that belong to the event
// and hands the record to delivery (main queue). The operations are rows of
// one table, so a delayed report can name its operation and nothing else is
// ever called by name. Runs on the producer's thread.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"
#include "Platform/Dispatch/Scheduler.h"

namespace trovix {

using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_MainController;

namespace {

// Set to true by PS_onBTConnected, and to false by PS_onBTDisconnected, PS_onBTv4Disconnected and
// PS_onUsbDisconnected. It lives in the device info dictionary, which resetAfterBTDisconnected
// clears as a whole, so a disconnect that resets has to write it after the reset.
constexpr const char* kIsInitCompletedKey = "kEmvDevice3_currDeviceInfoDictionary_IsInitCompleted";
constexpr const char* kPreviousBatteryKey = "kEmvDevice3_currDeviceInfoDictionary_PreviousBatteryStatus";
constexpr const char* kFirmwareVersionKey = "kEmvDevice3_currDeviceInfoDictionary_FirmwareVersion";
// One-shot switch in the outgoing command dictionary. While it is true, the next check card result
// is reported as a mag stripe card number; PS_onReturnCheckCardResult turns it off as it reads it.
constexpr const char* kMagStripeFlagKey = "kEmvDevice3_outCmdDictionaryKey_IsGetMagStripeCardNumber";
// Counted from the moment the first main queue task runs, not from the disconnect itself; see
// deliverDisconnectAfterDelay.
constexpr double kDisconnectReportDelaySeconds = 1.0;

EmvDevice3_CommModeController& modes() { return EmvDevice3_CommModeController::sharedController(); }

// Returns an empty string when no version is cached or the cached value is not text. Callers take
// empty as "unknown" and leave the firmwareVersion key out of the record instead of sending an
// empty one.
std::string cachedFirmwareVersion() {
    const auto v = EmvDevice3_CmdTempData::sharedInstance().getCurrDeviceInfoDictionaryWithKey(kFirmwareVersionKey);
    return v && v->ifText() ? *v->ifText() : std::string();
}

// A delayed report: the operation to call and its record, held by the
// queued task (an object reference, so the record is never copied on the
// way) and taken out when the task runs.
struct DelayedCallback : platform::Object {
    // Full table name including its colons, since performCallback compares the whole string when
    // the task runs.
    std::string operationName;
    Dictionary record;
};

}  // namespace

// Built once, on the first call, and only read afterwards; C++ makes that first initialisation
// safe across producer threads. performCallback uses the Stop and History flags only for rows
// without an own operation. Where a row names one, that operation does its own stopping and
// clearing, so changing the flags there changes nothing. PS_onReturnCheckCardResult, for example,
// has true/true in its row and also makes both calls in its body.
const std::vector<C::FunnelRow>& C::funnelTable() {
    // name, Stop, History, own operation (nullptr: name and deliver)
    static const std::vector<FunnelRow> table{
        {"PS_onReturnFirmwareDebugMessage:", false, false, nullptr},
        {"PS_onReturnChannelStatus:", false, false, nullptr},
        {"PS_onBatteryLow:", false, false, &C::PS_onBatteryLow},
        {"PS_onPowerButtonPressed:", false, false, nullptr},
        {"PS_onDeviceReset:", false, false, nullptr},
        {"PS_onPowerDown:", false, false, nullptr},
        {"PS_onEnterStandbyMode:", false, false, nullptr},
        {"PS_onError:", false, false, &C::PS_onError},
        {"PS_onReturnDeviceHere:", true, false, &C::PS_onReturnDeviceHere},
        {"PS_onReturnDeviceInfo:", true, false, nullptr},
        {"PS_onReturnKsn:", true, false, nullptr},
        {"PS_onReturnEchoResult:", false, false, &C::PS_onReturnEchoResult},
        {"PS_onWaitingForCard:", false, false, nullptr},
        {"PS_onReturnMagStripeCardNumber:", true, true, &C::PS_onReturnMagStripeCardNumber},
        {"PS_onReturnCheckCardResult:", true, true, &C::PS_onReturnCheckCardResult},
        {"PS_onReturnCancelCheckCardResult:", true, false, &C::PS_onReturnCancelCheckCardResult},
        {"PS_onRequestDisplayText:", false, false, nullptr},
        {"PS_onRequestClearDisplayText:", false, false, nullptr},
        {"PS_onRequestTerminalTime:", false, false, nullptr},
        {"PS_onRequestSetAmount:", false, false, nullptr},
        {"PS_onRequestFinalConfirm:", false, false, nullptr},
        {"PS_onRequestConfirmAmount:", false, false, nullptr},
        {"PS_onReturnAmountConfirmResult:", false, false, nullptr},
        {"PS_onReturnAmount:", false, false, nullptr},
        {"PS_onReturnEnableInputAmountResult:", false, false, nullptr},
        {"PS_onReturnDisableInputAmountResult:", false, false, nullptr},
        {"PS_onRequestSelectApplication:", false, false, nullptr},
        {"PS_onRequestPinEntry:", false, false, nullptr},
        {"PS_onReturnPinEntryResult:", false, false, nullptr},
        {"PS_onRequestVerifyID:", false, false, nullptr},
        {"PS_onRequestCheckServerConnectivity:", false, false, nullptr},
        {"PS_onRequestOnlineProcess:", false, false, nullptr},
        {"PS_onReturnReversalData:", false, false, nullptr},
        {"PS_onReturnBatchData:", false, false, nullptr},
        {"PS_onOnlineProcessDataDetected:", false, false, nullptr},
        {"PS_onBatchDataDetected:", false, false, nullptr},
        {"PS_onReversalDataDetected:", false, false, nullptr},
        {"PS_onReturnTransactionResult:", true, true, nullptr},
        {"PS_onAudioInterrupted:", false, false, nullptr},
        {"PS_onAudioNoDeviceDetected:", false, false, nullptr},
        {"PS_onAudioPlugged:", false, false, &C::PS_onAudioPlugged},
        {"PS_onAudioUnplugged:", false, false, &C::PS_onAudioUnplugged},
        {"PS_onBTDeviceListRefresh:", false, false, nullptr},
        {"PS_onBTConnected:", false, false, &C::PS_onBTConnected},
        // By name the disconnect operations run without a reset.
        {"PS_onBTDisconnected:isReset:callFrom:", false, false, &C::PS_onBTDisconnected_ByName},
        {"PS_onBTScanTimeout:", false, false, nullptr},
        {"PS_onBTScanStopped:", false, false, nullptr},
        {"PS_onBTv2ScanTimeout:", false, false, nullptr},
        {"PS_onBTv4ScanTimeout:", false, false, nullptr},
        {"PS_onBTv4ConnectTimeout:", false, false, nullptr},
        {"PS_onRequestEnableBluetoothInSettings:", false, false, nullptr},
        {"PS_onBTv2DeviceListRefresh:", false, false, nullptr},
        {"PS_onBTv4DeviceListRefresh:", false, false, nullptr},
        {"PS_onBTv2Connected:", false, false, &C::PS_onBTv2Connected},
        {"PS_onBTv4Connected:", false, false, &C::PS_onBTv4Connected},
        {"PS_onBTv2Disconnected:", false, false, &C::PS_onBTv2Disconnected},
        {"PS_onBTv4Disconnected:isReset:callFrom:", false, false, &C::PS_onBTv4Disconnected_ByName},
        {"PS_onUsbConnected:", false, false, &C::PS_onUsbConnected},
        {"PS_onUsbDisconnected:", false, false, &C::PS_onUsbDisconnected},
        {"PS_onReturnPowerOnIccResult:", true, false, nullptr},
        {"PS_onReturnPowerOffIccResult:", true, false, nullptr},
        {"PS_onReturnApduResult:", true, false, nullptr},
        {"PS_onReturnRuvazExchangeApduResult:", true, false, nullptr},
        {"PS_onReturnRuvazBatchExchangeApduResult:", true, false, nullptr},
        {"PS_onReturnEncryptPinResult:", true, false, nullptr},
        {"PS_onReturnEncryptDataResult:", true, false, nullptr},
        {"PS_onReturnNfcDetectCardResult:", false, false, nullptr},
        {"PS_onReturnNfcDataExchangeResult:", false, false, nullptr},
        {"PS_onReturnVASResult:", false, false, nullptr},
        {"PS_onRequestStartEmv:", false, false, nullptr},
        {"PS_onReturnEmvCardDataResult:", true, true, nullptr},
        {"PS_onReturnEmvCardNumber:", true, true, nullptr},
        {"PS_onReturnEmvCardBalance:", true, true, nullptr},
        {"PS_onReturnEmvTransactionLog:", true, true, nullptr},
        {"PS_onReturnEmvLoadLog:", true, true, nullptr},
        {"PS_onReturnReadTerminalSettingResult:", true, false, nullptr},
        // By name: {EnumValue1: status, StringData1: value}.
        {"PS_onReturnReadTerminalSettingResult_OldProtocol:tagValue:", false, false,
         &C::PS_onReturnReadTerminalSettingResult_OldProtocol_ByName},
        {"PS_onReturnUpdateTerminalSettingResult:", true, false, nullptr},
        {"PS_onReturnUpdateTerminalSettingsResult:", true, false, nullptr},
        {"PS_onReturnReadGprsSettingsResult:", true, false, nullptr},
        {"PS_onReturnUpdateGprsSettingsResult:", true, false, nullptr},
        {"PS_onReturnReadWiFiSettingsResult:", true, false, nullptr},
        {"PS_onReturnUpdateWiFiSettingsResult:", true, false, nullptr},
        {"PS_onReturnReadAIDResult:", true, false, nullptr},
        {"PS_onReturnUpdateAIDResult:", true, false, nullptr},
        {"PS_onRequestPrintData:", false, false, nullptr},
        {"PS_onReturnPrintResult:", false, false, nullptr},
        {"PS_onWaitingReprintOrPrintNext:", false, false, nullptr},
        {"PS_onPrintDataEnd:", true, false, nullptr},
        {"PS_onPrintDataCancelled:", true, false, nullptr},
        {"PS_onReturnPhoneNumber:", true, false, nullptr},
        {"PS_onReturnInjectSessionKeyResult:", true, false, nullptr},
        {"PS_onReturnInjectMasterKeyResult:", true, false, nullptr},
        {"PS_onReturnDisableInjectMasterKeyResult:", true, false, nullptr},
        {"PS_onReturnKeyExchangeResult:", true, false, nullptr},
        {"PS_onReturnIntegrityCheckResult:", true, false, nullptr},
        {"PS_onReturnCAPKList:", true, false, nullptr},
        {"PS_onReturnCAPKDetail:", true, false, nullptr},
        {"PS_onReturnCAPKLocation:", true, false, nullptr},
        {"PS_onReturnUpdateCAPKResult:", true, false, nullptr},
        {"PS_onReturnRemoveCAPKResult:", true, false, nullptr},
        {"PS_onReturnEmvReportList:", true, false, nullptr},
        {"PS_onReturnEmvReport:", true, false, nullptr},
        {"PS_onReturnEnableBluetoothByAudioResult:", true, false, &C::PS_onReturnEnableBluetoothByAudioResult},
        {"PS_onReturnDisableBluetoothByAudioResult:", true, false, nullptr},
        {"PS_onSessionReset:", true, false, nullptr},
        {"PS_onSessionInitialized:", true, false, nullptr},
        {"PS_onSessionError:", true, false, &C::PS_onSessionError},
        {"PS_onRequestPanConfirm:", false, false, nullptr},
        {"PS_onReturnPanConfirmResult:", false, false, nullptr},
        {"PS_onReturnEnableAccountSelectionResult:", false, false, nullptr},
        {"PS_onReturnDisableAccountSelectionResult:", false, false, nullptr},
        {"PS_onReturnAccountSelectionResult:", false, false, nullptr},
        {"PS_onReturnControlLEDResult:", false, false, nullptr},
        {"PS_onReturnDisplayPromptResult:", false, false, nullptr},
        {"PS_onRequestKeypadResponse:", false, false, nullptr},
        {"PS_onDeviceDisplayingPrompt:", false, false, nullptr},
    };
    return table;
}

// ---------------------------------------------------------------- the entry by name

void C::performCallback(const std::string& operationName, Dictionary record) {
    // Linear search where the first match wins, so names must stay unique. The comparison is
    // exact: "PS_onBTDisconnected:isReset:callFrom:" is found, "PS_onBTDisconnected:" is not.
    for (const FunnelRow& row : funnelTable()) {
        if (operationName != row.name) continue;
        // An own operation takes over completely, including naming and delivering the record, so
        // the generic steps below must not run as well or the event would be reported twice.
        if (row.operation) {
            (this->*row.operation)(std::move(record));
            return;
        }
        // The generic path hands over the record first and cleans up afterwards. For
        // "PS_onReturnTransactionResult:" (true, true) that means deliver, stop audio, clear
        // history; for "PS_onReturnKsn:" (true, false) the history stays.
        deliverNamed(row.name, std::move(record));
        if (row.stop) stopAudioAutomaticallyInBackground();
        if (row.history) data().clearCommandHistory();
        return;
    }
    // An unknown name is only logged: the record is dropped and the caller gets no sign of it.
    printDebugMessage("ERROR - Unknown callback operation: " + operationName);
}

// Overwrites any callback name already in the record, so a record passed from one operation to
// another ends up with the name of the one that delivers it.
void C::deliverNamed(const std::string& name, Dictionary record) {
    record.set(kEmvDevice3_Wrapper_CallbackName, name);
    TriggerCallback_onEmvDeviceGenericCallback(std::move(record));
}

// The name is not checked here. A misspelt one shows up only after the delay, as the log line in
// performCallback.
void C::postCallbackWithDelay(const std::string& operationName, Dictionary record) {
    auto task = std::make_shared<DelayedCallback>();
    task->operationName = operationName;
    task->record = std::move(record);
    // The task travels as an object inside a Value, and performCallback_Delayed unpacks the same
    // type. Changing the type on one side only would make the report vanish there.
    postAfterOnCurrentQueue(kCallbackDelaySeconds, "performCallback:", Value(std::move(task)));
}

void C::performCallback_Delayed(const Value& value) {
    // A value that does not hold a DelayedCallback gives null and is ignored without a log line.
    const auto task = value.objectAs<DelayedCallback>();
    if (!task) return;
    // The task runs once, so its record is taken, not copied.
    performCallback(task->operationName, std::move(task->record));
}

// ---------------------------------------------------------------- card results

void C::PS_onReturnCheckCardResult(Dictionary record) {
    bool magStripe = false;
    // The flag is read and switched off within one update of the dictionary, so it redirects a
    // single result: the first check card result after it was set goes out as a card number, the
    // following one as a normal result. A missing flag counts as false.
    data().updateOutCmdDictionary([&](Dictionary& d) {
        magStripe = d.boolean(kMagStripeFlagKey).valueOr(false);
        if (magStripe) d.set(kMagStripeFlagKey, false);
    });
    if (magStripe) {
        // The mag stripe operation stops audio and clears the history itself, so returning here
        // keeps those steps from running twice.
        PS_onReturnMagStripeCardNumber(std::move(record));
        return;
    }
    deliverNamed("PS_onReturnCheckCardResult:", std::move(record));
    stopAudioAutomaticallyInBackground();
    data().clearCommandHistory();
}

// Reached by name or from PS_onReturnCheckCardResult. It adds the card number to the record as
// StringData1, and the card dictionary stays in the record beside it.
void C::PS_onReturnMagStripeCardNumber(Dictionary record) {
    const Dictionary card = record.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({});
    // PAN is preferred and maskedPAN is the fallback. With only maskedPAN "1234****5678" present,
    // StringData1 becomes that text; with neither, or with no card dictionary at all, it is set to
    // an empty string, so the receiver always finds the key.
    std::string number;
    if (auto pan = card.text("PAN"))
        number = pan.value();
    else if (auto masked = card.text("maskedPAN"))
        number = masked.value();
    record.set(kEmvDevice3_Wrapper_StringData1, number);
    deliverNamed("PS_onReturnMagStripeCardNumber:", std::move(record));
    stopAudioAutomaticallyInBackground();
    data().clearCommandHistory();
}

void C::PS_onReturnDeviceHere(Dictionary record) {
    // Needed for the log line only; a missing or non-text ID prints as empty and does not hold
    // back the report.
    const auto id = data().getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_deviceProductID");
    printDebugMessage("ProductID: " + (id && id->ifText() ? *id->ifText() : std::string()));
    deliverNamed("PS_onReturnDeviceHere:", std::move(record));
    stopAudioAutomaticallyInBackground();
}

void C::PS_onReturnEchoResult(Dictionary record) {
    // The name is written by hand because deliverNamed would use the normal delivery. The echo
    // result goes through the current-thread variant instead, so the receiving code runs on the
    // producer's thread and before this operation returns.
    record.set(kEmvDevice3_Wrapper_CallbackName, "PS_onReturnEchoResult:");
    TriggerCallback_onEmvDeviceGenericCallback_CurrentThread(record);
}

void C::PS_onReturnCancelCheckCardResult(Dictionary record) {
    deliverNamed("PS_onReturnCancelCheckCardResult:", std::move(record));
    stopAudioAutomaticallyInBackground();
    // A cancelled check drops the preset amount so that it cannot carry over into a later one.
    // Unlike the two card result operations, this one leaves the command history alone.
    data().clearPresetAmountData();
}

// ---------------------------------------------------------------- legacy settings

void C::PS_onReturnReadTerminalSettingResult_OldProtocol(int status, const std::string& tagValue) {
    const std::string tag = EmvDevice3_InputOption::sharedInstance().readTerminalSetting_inputTag();
    Dictionary result;
    // The type of the entry tells the outcome. For a tag T, success with value "0156" gives {T:
    // "0156"} as text, while any other status s gives {T: s} as an integer.
    if (status == static_cast<int>(EmvDevice3_GlobalEnum_TerminalSettingStatus_Success))
        result.set(tag, tagValue);
    else
        result.set(tag, status);
    // Goes through the table, not straight to deliverNamed, so that the Stop flag of the row
    // "PS_onReturnReadTerminalSettingResult:" applies and audio is stopped after delivery.
    performCallback("PS_onReturnReadTerminalSettingResult:", Dictionary{{kEmvDevice3_Wrapper_DictData, result}});
}

// Unpacks a record into the two arguments. A record without a status is passed on with status 0.
void C::PS_onReturnReadTerminalSettingResult_OldProtocol_ByName(Dictionary record) {
    PS_onReturnReadTerminalSettingResult_OldProtocol(
        static_cast<int>(record.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0)),
        record.textOr(kEmvDevice3_Wrapper_StringData1));
}

// ---------------------------------------------------------------- audio

void C::PS_onAudioPlugged(Dictionary record) {
    // Reset, audio stop and connection status update happen on every plug event; only the report
    // depends on detectDeviceChange.
    resetAfterAudioPluggedAndUnplugged();
    stopAudioInBackgroundAndResetState();
    OTAController_updateConnectionStatus("onAudioPlugged");
    if (detectDeviceChange()) deliverNamed("PS_onAudioPlugged:", std::move(record));
}

void C::PS_onAudioUnplugged(Dictionary record) {
    // Comes before the resets, so the open operation is abandoned with the link-lost reason before
    // the state around it is reset.
    abandonOpenOperation(kLinkLostReason);
    resetAfterAudioPluggedAndUnplugged();
    stopAudioInBackgroundAndResetState();
    OTAController_updateConnectionStatus("onAudioUnplugged");
    // Only in audio mode is the plug the reader's link. In another mode, pulling it does not stop
    // the OTA controller here.
    if (modes().isAudioMode()) instantStopOtaController();
    if (detectDeviceChange()) deliverNamed("PS_onAudioUnplugged:", std::move(record));
}

// ---------------------------------------------------------------- links

void C::PS_onBTConnected(Dictionary record) {
    // A new connection starts from Normal, so the battery status of an earlier one is not carried
    // over.
    data().setCurrDeviceInfoDictionaryWithKey(kPreviousBatteryKey, EmvDevice3_GlobalEnum_BatteryStatus_Normal);
    clearBLEAutoConfigDictionary();
    BTConnectionRecovery_ResetReconnectCount();
    stopTimerInAllThread();
    updateControllerState("PS_onBTConnected", kState_Idle);
    data().setCurrDeviceInfoDictionaryWithKey(kIsInitCompletedKey, true);
    // Fills in a mode only if none is known: 2 for a connected BTv2 device, 3 for a BTv4 one. When
    // PS_onBTv4Connected leads here it has already requested 3, and a known mode is never
    // overwritten. If the channel reports neither device, the mode stays unknown.
    if (modes().isUnknownMode()) {
        if (channel()->isConnectedBTv2Device())
            modes().setCommMode("PS_onBTConnected", 2);
        else if (channel()->isConnectedBTv4Device())
            modes().setCommMode("PS_onBTConnected", 3);
    }
    const std::string firmware = cachedFirmwareVersion();
    if (!firmware.empty()) record.set("firmwareVersion", firmware);
    deliverNamed("PS_onBTConnected:", std::move(record));
}

// The incoming record is ignored; a new one is built, holding the connected accessory if the
// channel has one.
void C::PS_onBTv2Connected(Dictionary) {
    stopTimerInAllThread();
    updateControllerState("PS_onBTv2Connected", kState_Idle);
    Dictionary record;
    if (auto accessory = channel()->getConnectedEAAccessory()) record.set(kEmvDevice3_Wrapper_NSObject, accessory);
    // Either the BTv2 callback or the general one is sent, not both. On the general path
    // PS_onBTConnected also chooses the comm mode if it is still unknown.
    if (EmvDevice3_BluetoothController::sharedController().isTriggerBTv2Callback())
        deliverNamed("PS_onBTv2Connected:", std::move(record));
    else
        PS_onBTConnected(std::move(record));
}

void C::PS_onBTv4Connected(Dictionary record) {
    stopTimerInAllThread();
    updateControllerState("PS_onBTv4Connected", kState_Idle);
    modes().setCommMode("PS_onBTv4Connected", 3);
    // The connection attempt is over, so both the peripheral being connected and the list of found
    // ones are dropped before the report.
    data().setTempConnectingPeripheral({});
    channel()->clearFoundPeripherals();
    if (EmvDevice3_BluetoothController::sharedController().isTriggerBTv4Callback()) {
        // Added only on this branch because PS_onBTConnected adds the version itself.
        const std::string firmware = cachedFirmwareVersion();
        if (!firmware.empty()) record.set("firmwareVersion", firmware);
        deliverNamed("PS_onBTv4Connected:", std::move(record));
    } else {
        PS_onBTConnected(std::move(record));
    }
}

// Bypasses deliverNamed, so the caller must have put the callback name into the record already.
// Only a weak reference is queued: a pending report does not keep the controller alive, and if it
// is gone when the first task runs, the report is dropped.
void C::deliverDisconnectAfterDelay(Dictionary record) {
    // Through the main queue, then 1.0 s later on it.
    std::weak_ptr<C> weak = weak_from_this();
    platform::Scheduler::current()->mainQueue().post([weak, record = std::move(record)] {
        if (auto self = weak.lock())
            platform::Scheduler::current()->mainQueue().postNamedAfter(
                platform::durationFromSeconds(kDisconnectReportDelaySeconds), *self,
                "TriggerCallback_onEmvDeviceGenericCallback_withDelay:", Value(record));
    });
}

// The last argument, the caller's name, is not used. With isReset false, the operation still
// abandons the open operation, clears the session token and sets the comm mode to 0, but keeps
// timers, temp data and the rest of the device info.
void C::PS_onBTDisconnected(Dictionary record, bool isReset, const std::string&) {
    abandonOpenOperation(kLinkLostReason);
    record.set(kEmvDevice3_Wrapper_CallbackName, "PS_onBTDisconnected:isReset:callFrom:");
    clearBLEAutoConfigDictionary();
    EmvDevice3_SessionTokenUtility::sharedInstance().clearSessionTokenData("PS_onBTDisconnected");
    if (isReset) resetAfterBTDisconnected();
    modes().setCommMode("PS_onBTDisconnected", 0);
    // Must follow the reset, which clears the whole device info dictionary; written earlier, the
    // explicit false would be lost.
    data().setCurrDeviceInfoDictionaryWithKey(kIsInitCompletedKey, false);
    // Not reported while the connection is being recovered.
    if (BTConnectionRecovery_GetIsEnabled()) return;
    deliverDisconnectAfterDelay(std::move(record));
}

// Follows the same order as PS_onBTDisconnected, but leaves the BLE auto config alone and
// schedules its report whether or not connection recovery is enabled.
void C::PS_onBTv4Disconnected(Dictionary record, bool isReset, const std::string&) {
    abandonOpenOperation(kLinkLostReason);
    record.set(kEmvDevice3_Wrapper_CallbackName, "PS_onBTv4Disconnected:isReset:callFrom:");
    EmvDevice3_SessionTokenUtility::sharedInstance().clearSessionTokenData("PS_onBTv4Disconnected");
    if (isReset) resetAfterBTDisconnected();
    modes().setCommMode("PS_onBTv4Disconnected", 0);
    data().setCurrDeviceInfoDictionaryWithKey(kIsInitCompletedKey, false);
    deliverDisconnectAfterDelay(std::move(record));
}

void C::PS_onBTDisconnected_ByName(Dictionary record) { PS_onBTDisconnected(std::move(record), false, "byName"); }
void C::PS_onBTv4Disconnected_ByName(Dictionary record) { PS_onBTv4Disconnected(std::move(record), false, "byName"); }

// Has no isReset choice: timers and temp data are always reset and the state always goes to
// CommLinkUninitialized. The found peripherals and device info are not cleared, as they would be
// in resetAfterBTDisconnected.
void C::PS_onBTv2Disconnected(Dictionary record) {
    abandonOpenOperation(kLinkLostReason);
    ResetTimerAndResetTempData();
    channel()->stopScanBTv2();
    modes().setCommMode("PS_onBTv2Disconnected", 0);
    updateControllerState("PS_onBTv2Disconnected", kState_CommLinkUninitialized);
    record.set(kEmvDevice3_Wrapper_CallbackName, "PS_onBTv2Disconnected:");
    deliverDisconnectAfterDelay(std::move(record));
}

void C::PS_onUsbConnected(Dictionary record) {
    stopTimerInAllThread();
    updateControllerState("PS_onUsbConnected", kState_Idle);
    deliverNamed("PS_onUsbConnected:", std::move(record));
}

// Reported through deliverNamed at once, without the delay that the Bluetooth disconnects use.
void C::PS_onUsbDisconnected(Dictionary record) {
    data().setCurrDeviceInfoDictionaryWithKey(kIsInitCompletedKey, false);
    deliverNamed("PS_onUsbDisconnected:", std::move(record));
}

void C::PS_onReturnEnableBluetoothByAudioResult(Dictionary record) {
    // Audio that was switched on automatically for this command is stopped before the result is
    // delivered. The background stop afterwards runs in either case.
    if (data().isEnableBluetoothByAudio_AutoEnableAudio()) stopAudio();
    deliverNamed("PS_onReturnEnableBluetoothByAudioResult:", std::move(record));
    stopAudioAutomaticallyInBackground();
}

// The full reset behind isReset. Since it empties the device info dictionary, including the cached
// firmware version and battery status, any value that must survive has to be written after this
// call.
void C::resetAfterBTDisconnected() {
    ResetTimerAndResetTempData();
    channel()->clearFoundPeripherals();
    modes().setCommMode("resetAfterBTDisconnected", 0);
    updateControllerState("resetAfterBTDisconnected", kState_CommLinkUninitialized);
    switchAPITo_EmvDevice();
    data().clearCurrDeviceInfoDictionary();
    instantStopOtaController();
}

// Resets three entries and keeps the others. IsWithoutResponseWorking goes back to true, not
// false. Runs on both connect and disconnect, so a run cut off by a lost link is not still marked
// as started or running.
void C::clearBLEAutoConfigDictionary() {
    // The dictionary is fetched, changed and stored back as a whole; the lock spans all three
    // steps so that a change made by another thread under the same mutex is not overwritten by the
    // older copy.
    std::lock_guard lock(data().mutex());
    Dictionary d = data().BLEAutoConfigDictionary();
    d.set("kEmvDevice3_BLEAutoConfigDictionary_IsStarted", false);
    d.set("kEmvDevice3_BLEAutoConfigDictionary_IsRunning", false);
    d.set("kEmvDevice3_BLEAutoConfigDictionary_IsWithoutResponseWorking", true);
    data().setBLEAutoConfigDictionary(d);
}

}  // namespace trovix
