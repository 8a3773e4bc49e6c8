// EmvDevice3_MainController: communication channel management. The audio
// link, the reader's Bluetooth switched over audio, the Bluetooth start-up
// command, scan and connect requests (passed to the Bluetooth controller),
// the orderly disconnect, USB requests, and the link events of the channel
// layer and of the Bluetooth controller turned into callbacks or errors.
//
// Requests on the caller's thread; link events on the thread the channel or
// the Bluetooth controller reports on. State changes go through
// updateControllerState, which takes the protocol lock. The 0.6 s and 1.0 s
// delays are named tasks on the calling thread's queue.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioJackLink.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_PrinterUtility.h"

#include "Platform/App/DeviceInfo.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// This name has no row in operationTable(), so openOperation finds nothing to open for it: the
// start-up command has neither an operation nor an operation deadline.
constexpr const char* kStartUp = "kCmdSet_BluetoothStartUp_0x55";
// Ten fixed bytes in hex, handed over unchanged as the command's data; sendStartUpCommand computes
// nothing in them.
constexpr const char* kStartUpDataHex = "5507003F000003E801CE";
// This one does have a row in operationTable(): DeviceAck_HostRequestEnableBluetooth_0x0033 ends
// its operation.
constexpr const char* kEnableBluetooth = "HostCmd_HostRequestEnableBluetooth_0x8032";
constexpr const char* kForceDisconnect = "HostCmd_ForceDisconnectBT_0x802A";
// The flag is removed by both disconnectBTAll_EmvDevice and disconnectBT4_EmvDevice, so a request
// cut off by a disconnect does not stay marked as running.
constexpr const char* kRequestingSessionKey = "kEmvDevice3_init0x51_isRequestingSessionToken";
constexpr const char* kPreviousBatteryKey = "kEmvDevice3_currDeviceInfoDictionary_PreviousBatteryStatus";

// The mode numbers used in this file are 0 for no link, 1 for audio, 2 for BTv2, 3 for BTv4 and 4
// for USB; isDevicePresent shows the mapping.
EmvDevice3_CommModeController& modes() { return EmvDevice3_CommModeController::sharedController(); }
EmvDevice3_BluetoothController& bluetooth() { return EmvDevice3_BluetoothController::sharedController(); }

// The string must match the name in the protocol's command table exactly, since the ID is found by
// name and not taken from the digits at the name's end.
std::string tableID(const char* name) { return EmvDevice3_FormatProtocol::sharedInstance().commandID(name); }

// What a frame debug line may carry: its length, command ID and channel status.
std::string frameSummary(const Bytes& data) {
    char line[96];
    // Bytes 1 and 2 are read below, so at least three bytes are needed. A five-byte frame AA 10 06
    // 00 00 gives "length 5, ID 10, status 06"; a two-byte frame gives only "length 2".
    if (data.size() >= 3)
        std::snprintf(line, sizeof line, "length %zu, ID %02X, status %02X", data.size(), data[1], data[2]);
    else
        std::snprintf(line, sizeof line, "length %zu", data.size());
    return line;
}

}  // namespace

// ---------------------------------------------------------------- audio

bool C::startAudio() {
    // The mode check comes before any change, so a refused start leaves the scans, the mode and
    // the stored battery status as they were.
    if (!modes().isValidMode_Audio("startAudio")) return false;
    // The remembered battery status belongs to the earlier link, so it goes back to normal before
    // the new one reports its own.
    data().setCurrDeviceInfoDictionaryWithKey(kPreviousBatteryKey, EmvDevice3_GlobalEnum_BatteryStatus_Normal);
    bluetooth().stopScanBTv2(false);
    bluetooth().stopScanBTv4(false);
    enableRestoreVolumeInBackground(true);
    // The mode is audio before the channel starts, because onEvent passes on "no device detected"
    // only in audio mode. A failed start puts it back to 0 below.
    modes().setCommMode("startAudio", 1);
    // The audio jack's link comes with the first start of audio, so that a
    // host app that never uses the jack never opens the sound device. A link
    // installed beforehand (a host app's or a test's) is kept.
    if (!CH3_GenericChannelController::hasAudioLinkProvider()) CH3_AE_AudioJackLink::install();
    // The attach follows the install above, so that a provider has been set up by the time the
    // channel takes its audio link.
    channel()->attachAudioLink();
    if (channel()->startCH3_GenericChannelController()) {
        // Audio can be started while a command waits for its answer or a print job runs. Those two
        // states are kept, since Idle would make the controller look free; the others become Idle.
        const int state = getEmvDevice3_MainControllerState();
        if (state != kState_WaitingForResponse && state != kState_Printing)
            updateControllerState("startAudio", kState_Idle);
        return true;
    }
    // A failed start undoes the state and the mode, but the scans stopped above stay stopped.
    updateControllerState("startAudio", kState_CommLinkUninitialized);
    modes().setCommMode("startAudio", 0);
    return false;
}

void C::enableRestoreVolumeInBackground(bool enable) { channel()->enableRestoreVolumeInBackground(enable); }
bool C::isAudioDevicePlugged() const { return channel()->isDevicePresent(); }
bool C::isAllowMicrophoneUsage() const { return channel()->isAllowMicrophoneUsage(); }

bool C::isDevicePresent() const {
    auto ch = channel();
    // Only the link of the current mode is asked. In mode 3 a connected BTv2 device does not
    // count, and in mode 0 the answer is false whatever is connected.
    switch (modes().getCurrentCommMode()) {
    case 1: return ch->isDevicePresent();
    case 2: return ch->isConnectedBTv2Device();
    case 3: return ch->isConnectedBTv4Device();
    case 4: return ch->isConnectedUsbDevice();
    default: return false;
    }
}

void C::onDevicePlugged() { performCallback("PS_onAudioPlugged:", {}); }
void C::onDeviceUnplugged() { performCallback("PS_onAudioUnplugged:", {}); }
// Audio state changes are ignored; the controller reacts to the plug events and to the codes of
// onEvent.
void C::onAudioStateChange(int) {}

void C::onEvent(int event) {
    const auto error = [this](int type, const char* text) { TriggerCallback_onError(type, text); };
    // Where a case both resets and reports, the reset comes first, so that a command the host
    // sends in reply to the callback is not wiped by it.
    switch (event) {
    // The reset happens in every mode, the callback only in audio mode.
    case 0:
        ResetTimerAndResetTempData();
        if (modes().isAudioMode()) performCallback("PS_onAudioNoDeviceDetected:", {});
        return;
    // Codes 1 and 2 do the same and differ only in the text. Both leave audio mode before the host
    // hears of the failure.
    case 1:
        ResetTimerAndResetTempData();
        modes().setCommMode("onEvent", 0);
        error(EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart, "ErrorType_AudioFailToStart: Initialization fail");
        return;
    case 2:
        ResetTimerAndResetTempData();
        modes().setCommMode("onEvent", 0);
        error(EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart, "ErrorType_AudioFailToStart: Err_FTS_1");
        return;
    // Codes 3 and 8 drop the pending command's data and timers without telling the host from here.
    case 3:
    case 8: ResetTimerAndResetTempData(); return;
    // An interruption leaves the pending command and its timer as they are.
    case 5: performCallback("PS_onAudioInterrupted:", {}); return;
    // For codes 6 and 7 the error type is CommLinkUninitialized although the text says
    // AudioNotYetStarted, so a host should tell them by type. The mode is not changed.
    case 6:
        ResetTimerAndResetTempData();
        error(EmvDevice3_GlobalEnum_ErrorType_CommLinkUninitialized, "ErrorType_AudioNotYetStarted: Err_FTS_2");
        return;
    case 7:
        ResetTimerAndResetTempData();
        error(EmvDevice3_GlobalEnum_ErrorType_CommLinkUninitialized, "ErrorType_AudioNotYetStarted: Err_FTS_3");
        return;
    case 10:
        ResetTimerAndResetTempData();
        error(EmvDevice3_GlobalEnum_ErrorType_Unknown, "ErrorType_Unknown: Err_UKN_4");
        return;
    case 11:
        ResetTimerAndResetTempData();
        // Audio is stopped before the error goes out, so the host's handler runs after this
        // controller has let go of it.
        stopAudio();
        error(EmvDevice3_GlobalEnum_ErrorType_AudioFailToStart_OtherAudioIsPlaying,
              "ErrorType_AudioFailToStart_OtherAudioIsPlaying");
        return;
    case 12:
    case 13:
    case 14: {
        // Only the CRC error (12) discards the pending command. The two format errors (13 and 14)
        // are reported while the command's data and timers stay in place.
        if (event == 12) ResetTimerAndResetTempData();
        error(EmvDevice3_GlobalEnum_ErrorType_CommError,
              event == 12   ? "ErrorType_CommError: CRC"
              : event == 13 ? "ErrorType_CommError: Command format error 1."
                            : "ErrorType_CommError: Command format error 2.");
        // The frame itself may carry card data: it is not logged.
        printDebugMessage("onEvent " + std::to_string(event) + ": rejected frame");
        return;
    }
    default: return;  // 4, 9 and unknown codes
    }
}

void C::onBTv2RawDataSent(const Bytes& data) { printDebugMessage("EmvDevice BTv2RawSendData: " + frameSummary(data)); }
void C::onBTv2RawDataReceived(const Bytes& data) {
    printDebugMessage("EmvDevice BTv2RawReceivedData: " + frameSummary(data));
}

// ---------------------------------------------------------------- reader Bluetooth over audio

void C::enableBluetoothByAudio() {
    // The flag is written before the shared path runs, so a value left by an earlier
    // enableBluetoothByAudio_AutoEnableAudio does not carry over into this request.
    data().setIsEnableBluetoothByAudio_AutoEnableAudio(false);
    enableBluetoothByAudio_Internal(Value(Dictionary{{"isEnable", true}}));
}

void C::disableBluetoothByAudio() {
    data().setIsEnableBluetoothByAudio_AutoEnableAudio(false);
    enableBluetoothByAudio_Internal(Value(Dictionary{{"isEnable", false}}));
}

void C::enableBluetoothByAudio_AutoEnableAudio() {
    data().setIsEnableBluetoothByAudio_AutoEnableAudio(true);
    // The command has to travel over audio, so a reader in use over Bluetooth is disconnected and
    // audio is started first. In other modes the request goes straight to the shared path.
    if (modes().isBTv2Mode() || modes().isBTv4Mode()) {
        disconnectBTAll_EmvDevice();
        updateControllerState("enableBluetoothByAudio_AutoEnableAudio", kState_CommLinkUninitialized);
        startAudio();
    }
    enableBluetoothByAudio_Internal(Value(Dictionary{{"isEnable", true}}));
}

void C::enableBluetoothByAudio_Internal(const Value& inputDict) {
    const Dictionary* input = inputDict.ifDictionary();
    // A value that is not a dictionary becomes an empty record. Its missing isEnable reads as
    // false below, so such input asks for Bluetooth to be switched off.
    const Dictionary record = input ? *input : Dictionary{};
    if (!isAllowToSendCommand(kEnableBluetooth, "enableBluetoothByAudio_Internal:", record)) return;
    // Only API core format 10 takes this command. With another format the host gets
    // CommandNotAvailable, and neither the flag nor the pending command is touched.
    if (getApiCoreFormat() != 10) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, "Device not support this function");
        return;
    }
    const bool enable = record.boolean("isEnable").valueOr(false);
    data().setIsEnableBluetoothByAudio(enable);
    // The lock is held from the clearing to generateCommandBlock, so that another thread cannot
    // mix its command into the shared out-command dictionary. The same thread may take it again,
    // as openOperation does when it calls endOperation.
    std::lock_guard lock(data().mutex());
    // A fresh command: the block indexes of the one before must not make the
    // sender treat this one as a block of it.
    clearTempCommandDataAndDictionary();
    // Tag DF8218 carries one byte: 01 to enable, 00 to disable. Should no TLV be built, the
    // command data below is empty.
    const auto tlv = getTlvData("DF8218", enable ? "01" : "00");
    data().updateOutCmdDictionary([&](Dictionary& d) {
        d.set("apiCommandID", tableID(kEnableBluetooth));
        d.set("apiCommandName", kEnableBluetooth);
        d.set("apiCommandData", tlv.value_or(Bytes{}));
    });
    generateCommandBlock();
}

// ---------------------------------------------------------------- Bluetooth start-up

void C::sendStartUpCommand() {
    // The gate runs before the shared command data is cleared, so a refused start-up command does
    // not disturb the one already pending.
    if (!isAllowToSendCommand(kStartUp, "sendStartUpCommand", std::nullopt)) return;
    std::lock_guard lock(data().mutex());
    // Clearing and filling happen under one lock, as in enableBluetoothByAudio_Internal: what an
    // earlier command left in the dictionary must not travel with this one.
    clearTempCommandDataAndDictionary();
    data().updateOutCmdDictionary([](Dictionary& d) {
        d.set("apiCommandID", tableID(kStartUp));
        d.set("apiCommandName", kStartUp);
        d.set("apiCommandData", platform::bytesFromHex(kStartUpDataHex));
    });
    generateCommandBlock();
}

// The task is found by its name, so the string must change together with the method. The gate in
// sendStartUpCommand is asked when the delay is over, not when the task is posted.
void C::sendStartUpCommand_WithDelay() { postAfterOnCurrentQueue(kStartUpDelaySeconds, "sendStartUpCommand", {}); }

// ---------------------------------------------------------------- scan and connect

void C::startBTScan(const std::vector<std::string>& names, int scanTimeout) {
    // The project settings are refreshed before each of the three scan starts, so that the
    // controller scans with current values; the connect requests do not refresh them.
    updateDRProjectSettings();
    bluetooth().startBTScan(names, scanTimeout);
}

void C::scanBTv2(const std::vector<std::string>& names, const std::vector<std::string>& protocols, int scanTimeout) {
    updateDRProjectSettings();
    bluetooth().scanBTv2(names, protocols, scanTimeout);
}

void C::scanBTv4(const std::vector<std::string>& names, int scanTimeout) {
    updateDRProjectSettings();
    bluetooth().scanBTv4(names, scanTimeout);
}

void C::stopBTScan() {
    bluetooth().stopBTScan(false);
    // The callback follows each call, whether or not a scan was running. The disconnect methods
    // stop the scan through the controller directly and so do not raise it from here.
    performCallback("PS_onBTScanStopped:", {});
}

// The connect requests return nothing. Their outcome comes back later through the
// onBTController... methods below, as connected, timed out or an error.
void C::connectBT(const Value& device, int connectTimeout) { bluetooth().connectBT(device, connectTimeout); }
void C::connectBTv2(const Value& accessory) { bluetooth().connectBTv2(accessory); }
void C::connectBTWithUUID(const Value& uuid, int connectTimeout) { bluetooth().connectBTWithUUID(uuid, connectTimeout); }
void C::connectBTv4withUUID(const Value& uuid, int connectTimeout) {
    bluetooth().connectBTv4withUUID(uuid, connectTimeout);
}
void C::connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) {
    bluetooth().connectBTv4(peripheral);
}
void C::connectBTv4(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral, int connectTimeout) {
    bluetooth().connectBTv4(peripheral, connectTimeout);
}
void C::stopScanBTv2(bool isCheck) { bluetooth().stopScanBTv2(isCheck); }
void C::stopScanBTv4(bool isCheck) { bluetooth().stopScanBTv4(isCheck); }

std::string C::getPeripheralUUID(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const {
    return channel()->convertPeripheralUUIDToNSString(peripheral);
}
platform::ObjectRef C::getConnectedEAAccessory() const { return channel()->getConnectedEAAccessory(); }
bool C::isConnectedBTv2Device() const { return channel()->isConnectedBTv2Device(); }
bool C::isConnectedBTv4Device() const { return channel()->isConnectedBTv4Device(); }
bool C::getIsAllowToTriggerOnBTDisconnected() const { return data().isAllowToTriggerOnBTDisconnected(); }
void C::setIsAllowToTriggerOnBTDisconnected(bool value) { data().setIsAllowToTriggerOnBTDisconnected(value); }

bool C::isIosVersionLargerOrEqual(const std::string& version) {
    // This platform's system version, compared part by part as numbers.
    const std::string system = platform::DeviceInfo::systemVersion();
    // Comparing numbers part by part matters once a part has two digits: system "10.2" against
    // "9.3.1" gives 10 > 9 and true, where a text comparison would put "10.2" first.
    std::istringstream a(system), b(version);
    std::string pa, pb;
    while (true) {
        const bool ha = static_cast<bool>(std::getline(a, pa, '.'));
        const bool hb = static_cast<bool>(std::getline(b, pb, '.'));
        // Both versions ran out with all parts equal, which counts as "or equal". Each pass uses
        // up a part of at least one version, so the loop ends.
        if (!ha && !hb) return true;
        // A missing part counts as 0, so "12" equals "12.0" but is below "12.0.1". A part without
        // leading digits also reads as 0, and an empty version is therefore met by any system
        // version with non-negative parts.
        const long va = ha ? std::strtol(pa.c_str(), nullptr, 10) : 0;
        const long vb = hb ? std::strtol(pb.c_str(), nullptr, 10) : 0;
        if (va != vb) return va > vb;
    }
}

// ---------------------------------------------------------------- disconnecting

void C::disconnectBTAll_EmvDevice() {
    // The caller of an open command gets its error before the link goes down. With no operation
    // open this does nothing, so the second call inside disconnectBTv2 or disconnectBT4_EmvDevice
    // does not report twice.
    abandonOpenOperation(kLinkLostReason);
    removeInit0x50Or0x5001Flag(kRequestingSessionKey, "disconnectBTAll_EmvDevice");
    // With no known mode there is no link to close, yet the host still gets its disconnect report.
    // The false marks it as not coming from a link event; the controller's own reports pass true.
    if (modes().isUnknownMode()) {
        PS_onBTDisconnected({}, false, "disconnectBT by user, unknown mode");
        return;
    }
    auto ch = channel();
    // BTv2 is looked at first. If neither link is connected, nothing is closed and this method
    // reports nothing.
    if (ch->isConnectedBTv2Device())
        disconnectBTv2();
    else if (ch->isConnectedBTv4Device())
        disconnectBT4_EmvDevice();
}

void C::disconnectBTv2() {
    abandonOpenOperation(kLinkLostReason);
    // The open operation and the scan end even when the mode check below refuses the rest, so a
    // call in another mode is not without effect.
    bluetooth().stopBTScan(false);
    if (!modes().isValidMode_BTv2("disconnectBTv2")) return;
    // The firmware update and the pending command's timers are stopped before the disconnect
    // command is built, so that neither sends into a link about to close.
    instantStopOtaController();
    ResetTimerAndResetTempData();
    // A receipt printer has no reader to tell: it is closed at once.
    if (EmvDevice3_PrinterUtility::isRevazoZudavPro()) {
        performSelector_disconnectBTv2AndResetState();
        return;
    }
    forceDisconnectBT_Internal();
    // The close waits so that the command just built has time to reach the reader; closing at once
    // could cut it off.
    postAfterOnCurrentQueue(kForceDisconnectCloseDelaySeconds, "performSelector_disconnectBTv2AndResetState", {});
}

void C::performSelector_disconnectBTv2AndResetState() {
    // The state changes before the link is closed, so code that runs during the close already
    // finds the link marked as down.
    updateControllerState("performSelector_disconnectBTv2AndResetState", kState_CommLinkUninitialized);
    bluetooth().disconnectBTv2();
}

void C::disconnectBT4_EmvDevice() {
    abandonOpenOperation(kLinkLostReason);
    bluetooth().stopBTScan(false);
    removeInit0x50Or0x5001Flag(kRequestingSessionKey, "disconnectBT4_EmvDevice");
    // The mode is checked again because a host can call this method directly, without passing
    // through disconnectBTAll_EmvDevice.
    if (modes().isUnknownMode()) {
        PS_onBTv4Disconnected({}, false, "disconnectBT4_EmvDevice by user, unknown mode");
        return;
    }
    if (!modes().isValidMode_BTv4("disconnectBT4_EmvDevice")) return;
    stopTimerInAllThread();
    // Only a connected reader can be told. The retry count is zeroed before the drop, so that no
    // attempts of an earlier connect remain counted.
    if (channel()->isConnectedBTv4Device()) {
        bluetooth().updateConnectRetryCountBTv4(0, "disconnectBT4_EmvDevice");
        forceDisconnectBT_Internal();
        postAfterOnCurrentQueue(kForceDisconnectCloseDelaySeconds, "performSelector_disconnectBTv4AndResetState", {});
    } else {
        // No reader is connected, so there is no command to wait for and the state is reset
        // without the delay.
        disconnectBTv4AndResetState("disconnectBT4_EmvDevice");
    }
}

void C::performSelector_disconnectBTv4AndResetState() {
    // A named task is posted without arguments, so this wrapper supplies the reason text.
    disconnectBTv4AndResetState("performSelector_disconnectBTv4AndResetState");
}

void C::forceDisconnectBT_Internal() {
    // Sent past the gate: the link is being dropped whatever the state, and
    // the command never reports a missing answer.
    data().setIsWaitingForceDisconnectResult(true);
    // The dictionary is filled under the lock as for the other commands. This command has no row
    // in operationTable(), so it opens no operation of its own and gets no operation deadline.
    std::lock_guard lock(data().mutex());
    clearTempCommandDataAndDictionary();
    data().updateOutCmdDictionary([](Dictionary& d) {
        d.set("apiCommandID", tableID(kForceDisconnect));
        d.set("apiCommandName", kForceDisconnect);
        d.set("apiCommandData", Bytes{});
    });
    generateCommandBlock();
}

// ---------------------------------------------------------------- USB (no USB host support)

void C::connectUsb() {
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                            "This function is for OS X/macOS platform only.");
}

void C::disconnectUsb() {
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, "This function is for macOS only.");
}

void C::onUsbConnected() {
    // Bluetooth recovery is switched off before the USB initialisation begins, so that it does not
    // try to bring back the older link while USB is in use.
    BTConnectionRecovery_SetIsEnabled(false);
    init0x50(false, "init0x50 USB");
}

void C::onUsbDisconnected() { TriggerCallback_onUsbDisconnected(); }

void C::TriggerCallback_onUsbDisconnected() {
    // The order matters: the open command's caller hears of the lost link first, then the command
    // data is cleared and the mode set to 0. The host's callback comes last and finds everything
    // reset.
    abandonOpenOperation(kLinkLostReason);
    ResetTimerAndResetTempData();
    switchAPITo_EmvDevice();
    modes().setCommMode("TriggerCallback_onUsbDisconnected", 0);
    performCallback("PS_onUsbDisconnected:", {});
}

void C::onUsbRemoval() {
    // A removal reported while HostCmd_Init_0x50 is pending is not treated as a disconnect;
    // otherwise it takes the same path as onUsbDisconnected.
    if (pendingCommandName() != "HostCmd_Init_0x50") TriggerCallback_onUsbDisconnected();
}

void C::onUsbError(int code, const std::string& errorMessage) {
    // Code 0 is the one that counts as a failure; others are dropped without a callback. The mode
    // is cleared before the error goes out.
    if (code != 0) return;
    modes().setCommMode("onUsbError", 0);
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommError, errorMessage);
}

// ---------------------------------------------------------------- channel Bluetooth events

void C::onBTv2ScanTimeout() { bluetooth().handleGACallback_onBTv2ScanTimeout(); }
void C::onBTv2DeviceConnected() { bluetooth().handleGACallback_onBTv2DeviceConnected(); }
void C::onBTv2DeviceDisconnected() { bluetooth().handleGACallback_onBTv2DeviceDisconnected(); }
void C::onBTv2DeviceListRefresh(const platform::ObjectRef& connectedDevice,
                                const std::vector<platform::ObjectRef>& foundDevices) {
    bluetooth().handleGACallback_onBTv2DeviceListRefresh(connectedDevice, foundDevices);
}
void C::onBTv2Error(int code) { bluetooth().handleGACallback_onBTv2Error(code); }

void C::onBTv4ScanTimeout(const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& foundDevices,
                          const std::vector<int>& RSSI) {
    auto ch = channel();
    // A scan may time out while a reader is connected. The state is reset only when neither
    // Bluetooth link is up, or the live link would be marked as gone.
    if (!ch->isConnectedBTv2Device() && !ch->isConnectedBTv4Device())
        updateControllerState("onBTv4ScanTimeout", kState_CommLinkUninitialized);
    bluetooth().handleGACallback_onBTv4ScanTimeout(foundDevices, RSSI);
}
void C::onBTv4DeviceListRefreshWithDict(const Dictionary& dict) {
    bluetooth().handleGACallback_onBTv4DeviceListRefreshWithDict(dict);
}
void C::onBTv4DeviceListRefresh(const std::shared_ptr<platform::BluetoothPeripheral>& connectedDevice,
                                const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& foundDevices,
                                const std::vector<int>& RSSI) {
    bluetooth().handleGACallback_onBTv4DeviceListRefresh(connectedDevice, foundDevices, RSSI);
}
void C::onBTv4DeviceConnected() {
    // Timers from before the connection are stopped first. The state then stays busy until the
    // start-up exchange, so the link is not taken for idle as soon as it comes up.
    stopTimerInAllThread();
    updateControllerState("onBTv4DeviceConnected", kState_WaitingForResponse);
    bluetooth().handleGACallback_onBTv4DeviceConnected();
}
void C::onBTv4DeviceDisconnectedWithDict(const std::optional<Dictionary>& dict) {
    // The drop is what a forced disconnect was waiting for, so the flag set in
    // forceDisconnectBT_Internal is cleared before the controller handles the event.
    data().setIsWaitingForceDisconnectResult(false);
    bluetooth().handleGACallback_onBTv4DeviceDisconnectedWithDict(dict);
}
void C::onBTv4ReceivedRSSI(int rssi) { bluetooth().handleGACallback_onBTv4ReceivedRSSI(rssi); }
void C::onBTv4WillRestoreState(const Dictionary& dict) {
    // A restored link that is still connected becomes Idle before the controller sees the event;
    // one that is not keeps its state.
    if (channel()->isConnectedBTv4Device()) updateControllerState("onBTv4WillRestoreState", kState_Idle);
    bluetooth().handleGACallback_onBTv4WillRestoreState(dict);
}
void C::onBTv4PeripheralRetrievedByUUID(const std::vector<std::shared_ptr<platform::BluetoothPeripheral>>& list) {
    bluetooth().handleGACallback_onBTv4PeripheralRetrievedByUUID(list);
}
void C::onBTv4Error(int code, const std::string& errorMessage) {
    bluetooth().handleGACallback_onBTv4Error(code, errorMessage);
}

// ---------------------------------------------------------------- Bluetooth controller reports

void C::onBTControllerBTDeviceListRefresh(const platform::Array& devices, const std::optional<platform::Array>& RSSIs) {
    Dictionary record{{kEmvDevice3_Wrapper_ArrayData1, devices}};
    // The second array is set only when signal strengths were given, so a host must allow for the
    // key being absent.
    if (RSSIs) record.set(kEmvDevice3_Wrapper_ArrayData2, *RSSIs);
    performCallback("PS_onBTDeviceListRefresh:", std::move(record));
}

void C::onBTControllerBTConnected(const Value&) {
    // A connection is up, so recovery and old timers are stopped before the state changes;
    // otherwise they could act on the new link.
    BTConnectionRecovery_SetIsEnabled(false);
    stopTimerInAllThread();
    updateControllerState("onBTControllerBTConnected", kState_WaitingForResponse);
    // A receipt printer takes no start-up command: it is ready as it is.
    if (EmvDevice3_PrinterUtility::isRevazoZudavPro()) {
        performCallback("PS_onBTv2Connected:", {});
        return;
    }
    sendStartUpCommand();
}

// The true marks a disconnect reported by the link, as opposed to the unknown-mode reports of the
// disconnect methods.
void C::onBTControllerBTDisconnected() { PS_onBTDisconnected({}, true, "onBTControllerBTDisconnected"); }
void C::onBTControllerBTScanTimeout() { performCallback("PS_onBTScanTimeout:", {}); }
void C::onBTControllerBTv2DeviceListRefresh(const platform::Array& devices) {
    performCallback("PS_onBTv2DeviceListRefresh:", Dictionary{{kEmvDevice3_Wrapper_ArrayData1, devices}});
}

void C::onBTControllerBTv2Connected() {
    BTConnectionRecovery_SetIsEnabled(false);
    stopTimerInAllThread();
    // Unlike the other two connect handlers, this one sets Idle and not WaitingForResponse before
    // the start-up command passes its gate.
    updateControllerState("onBTControllerBTv2Connected", kState_Idle);
    sendStartUpCommand();
}

void C::onBTControllerBTv2Disconnected() { PS_onBTDisconnected({}, true, "onBTControllerBTv2Disconnected"); }
void C::onBTControllerBTv2ScanTimeout() { performCallback("PS_onBTv2ScanTimeout:", {}); }
void C::onBTControllerBTv4DeviceListRefresh(const platform::Array& devices) {
    performCallback("PS_onBTv4DeviceListRefresh:", Dictionary{{kEmvDevice3_Wrapper_ArrayData1, devices}});
}

void C::onBTControllerBTv4Connected() {
    BTConnectionRecovery_SetIsEnabled(false);
    stopTimerInAllThread();
    updateControllerState("onBTControllerBTv4Connected", kState_WaitingForResponse);
    sendStartUpCommand();
}

void C::onBTControllerBTv4Disconnected() {
    // The state is set before the disconnect is reported, so a host that reconnects from the
    // callback does not have its new state overwritten by this line.
    updateControllerState("onBTControllerBTv4Disconnected", kState_CommLinkUninitialized);
    PS_onBTv4Disconnected({}, true, "onBTControllerBTv4Disconnected");
}

void C::onBTControllerBTv4ScanTimeout() { performCallback("PS_onBTv4ScanTimeout:", {}); }

void C::onBTControllerBTv4ConnectTimeout() {
    // The timeout can arrive when the link has come up after all. Mode and state are then kept,
    // but the host is told of the timeout in both cases.
    if (!channel()->isConnectedBTv4Device()) {
        modes().setCommMode("onBTControllerBTv4ConnectTimeout", 0);
        updateControllerState("onBTControllerBTv4ConnectTimeout", kState_CommLinkUninitialized);
    }
    performCallback("PS_onBTv4ConnectTimeout:", {});
}

void C::onBTControllerRequestEnableBluetoothInSettings() { performCallback("PS_onRequestEnableBluetoothInSettings:", {}); }

void C::onBTControllerReturnError(int errorType, const std::string& errorMessage) {
    // Of the controller's errors only this type means that the link never came up; the others are
    // passed on with the state unchanged.
    if (errorType == EmvDevice3_GlobalEnum_ErrorType_BTv4FailToStart)
        updateControllerState("onBTControllerReturnError", kState_CommLinkUninitialized);
    TriggerCallback_onError(errorType, errorMessage);
}

void C::onBTControllerRequestPrintDebugLog(const std::string& text) { printDebugMessage(text); }

}  // namespace trovix
