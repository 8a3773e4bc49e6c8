// EmvDevice3_MainController: the controller state, the resets, the final
// timeout of a command and the tests of what the reader said about itself.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_BluetoothController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "Platform/Dispatch/Scheduler.h"

#include <map>
#include <string_view>

namespace trovix {

using platform::Dictionary;
using platform::Value;

namespace {

// The absence of this key in the device information is what isUnknownProduct tests, and its text
// selects the format in getApiCoreFormat.
constexpr const char* kProductIDKey = "kEmvDevice3_currDeviceInfoDictionary_deviceProductID";
constexpr const char* kDeviceInfoTypeKey = "kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType";

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// Returns its own string, so the name stays usable after the command dictionary is changed or
// cleared.
std::string EmvDevice3_MainController::pendingCommandName() const {
    return data().readOutCmdDictionary([](const Dictionary& d) { return d.textOr("apiCommandName"); });
}

std::string EmvDevice3_MainController::pendingDeviceInfoType() const {
    return data().readOutCmdDictionary([](const Dictionary& d) { return d.textOr(kDeviceInfoTypeKey); });
}

int EmvDevice3_MainController::getEmvDevice3_MainControllerState() const {
    // Callers such as handleWaitingForResultCmd already hold this mutex when they read or change
    // the state, so it has to be one that the same thread may lock again.
    std::lock_guard lock(data().mutex());
    return controllerState_;
}

void EmvDevice3_MainController::updateControllerState(const std::string& callFrom, int newState) {
    std::lock_guard lock(data().mutex());
    // Only a real change is logged, and callFrom serves that log text alone.
    if (controllerState_ != newState)
        printDebugMessage("state " + std::to_string(controllerState_) + " -> " + std::to_string(newState) + " (" +
                          callFrom + ")");
    controllerState_ = newState;
}

// Chooses the state that follows a sent command from its name. The lock spans the whole choice, so
// the name and the state set for it belong together.
void EmvDevice3_MainController::handleWaitingForResultCmd() {
    std::lock_guard lock(data().mutex());
    const std::string name = pendingCommandName();
    // Comes before all the early returns, so acknowledgements and init commands enter the history
    // too.
    data().addCommandHistory_Sent(name);
    // An acknowledgement expects no answer, so the controller is idle at once. The test matches
    // "Ack" anywhere in the name and respects case.
    if (contains(name, "Ack")) {
        updateControllerState("handleWaitingForResultCmd", kState_Idle);
        return;
    }
    if (name == "HostCmd_Init_0x50") {
        // The init command is waited for only when it was sent to ask whether a device is there;
        // for other purposes the controller goes straight back to idle.
        if (pendingDeviceInfoType() != "isDeviceHere") {
            updateControllerState("handleWaitingForResultCmd", kState_Idle);
            return;
        }
        updateControllerState("handleWaitingForResultCmd", kState_WaitingForResponse);
    }
    if (data().currApiCore() != "EmvDevice") return;
    // Printing has its own state. The CAPK list request leaves the state as it was, and every
    // other command that gets this far waits for a response.
    if (name == "HostCmd_StartPrintMode_0x8108")
        updateControllerState("handleWaitingForResultCmd", kState_Printing);
    else if (name != "HostCmd_CAPK_getCAPKList_0x8280")
        updateControllerState("handleWaitingForResultCmd", kState_WaitingForResponse);
}

void EmvDevice3_MainController::ResetTimerAndResetTempData() {
    // Only the current queue's delayed tasks of this controller are cancelled, and a thread
    // without a queue has none to cancel. The variant below performs the same reset and leaves
    // delayed tasks alone.
    if (auto queue = platform::Scheduler::current()->currentQueue()) queue->cancelDelayedTasks(this);
    ResetTimerAndResetTempData_WithoutCancelPerformSelector();
}

void EmvDevice3_MainController::ResetTimerAndResetTempData_WithoutCancelPerformSelector() {
    stopTimerInAllThread();
    std::lock_guard lock(data().mutex());
    // The pending command goes: so does its operation (whoever resets
    // reports why), and nothing of it is in flight any more.
    endOperation(false);
    awaitingChannelAck_ = false;
    lastTransmission_ = Transmission::None;
    data().setReceivedInvalidCommandCounter(0);
    data().clearCmdTempData();
    clearTempCommandDataAndDictionary();
    // A link that was never set up must not look ready after a reset, so the uninitialized state
    // survives and any other becomes idle.
    if (getEmvDevice3_MainControllerState() != kState_CommLinkUninitialized)
        updateControllerState("ResetTimerAndResetTempData", kState_Idle);
    clearPrintModeDict();
    data().clearCommandHistory();
}

void EmvDevice3_MainController::resetForTesting() {
    std::lock_guard lock(data().mutex());
    endOperation(false);  // cancels its deadline on the timer thread
    staleAnswers_.clear();
    lastTransmission_ = Transmission::None;
    awaitingChannelAck_ = false;
    nextOperationWaitSeconds_.reset();
    // Assigned directly, not through updateControllerState, so it takes effect without a log line.
    controllerState_ = kState_CommLinkUninitialized;
    detectDeviceChange_.store(true);
}

void EmvDevice3_MainController::resetEmvDeviceController(bool isResetAll) {
    // Must come first: the timer reset further down ends the operation without giving a reason, so
    // the reason has to be reported while the operation is still open.
    abandonOpenOperation(kResetReason);
    if (isResetAll) {
        // The switch comes before the clearing because updateDRProjectSettings looks up the
        // command waiting after init in the device information; cleared first, that choice would
        // be lost.
        switchAPITo_EmvDevice();
        data().clearCurrDeviceInfoDictionary();
    }
    clearPrintModeDict();
    ResetTimerAndResetTempData();
    data().setPreviousCallbackName("");
    data().clearPresetAmountData();
    // Leaves an empty name, so pendingCommandName returns empty text and late 0271 or 0273 answers
    // match no command.
    data().updateOutCmdDictionary([](Dictionary& d) { d.set("apiCommandName", ""); });
    data().clearCommandHistory();
}

void EmvDevice3_MainController::initAllObject() {
    setDetectDeviceChange(true);
    channel()->initAllObject();
    data().setIsReleasedAudioResource(false);
    auto& modes = EmvDevice3_CommModeController::sharedController();
    modes.setCommMode("initAllObject", 0);
    updateDRProjectSettings();
    updateControllerState("initAllObject", kState_CommLinkUninitialized);
    modes.setCommMode("initAllObject", 0);
}

void EmvDevice3_MainController::updateDRProjectSettings() {
    // Without a delegate nothing below is applied, neither the API core nor the channel settings,
    // so this has to run again once a delegate is set.
    if (!delegate()) return;
    data().setCurrApiCore("EmvDevice");
    auto ch = channel();
    // The channel gets a weak reference and so does not keep the controller alive.
    ch->setDelegate(weak_from_this());
    const auto waiting = data().getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_CmdNameAfterInitCmd");
    // Points into the local optional, so it is valid only while waiting is in scope.
    const Value* text = waiting ? &*waiting : nullptr;
    // Project code 13 is used either way; this one waiting command adds a decoderDataRate2 of
    // 2000.
    if (text && text->ifText() && *text->ifText() == "HostCmd_IsDeviceHere_Freq_9000and5000")
        ch->setDRProjectCode(13, Dictionary{{"decoderDataRate2", 2000}});
    else
        ch->setDRProjectCode(13);
    ch->setCmdSetDictForValidation(EmvDevice3_FormatProtocol::sharedInstance().sharedCmdSetDict());
    ch->setDetectDeviceChange(true);
}

void EmvDevice3_MainController::switchAPITo_EmvDevice() {
    // Set here as well because updateDRProjectSettings returns before its own assignment when
    // there is no delegate.
    data().setCurrApiCore("EmvDevice");
    updateDRProjectSettings();
}

void EmvDevice3_MainController::clearPrintModeDict() { data().setPrintModeDict({}); }

void EmvDevice3_MainController::disconnectBTv4AndResetState(const std::string& callFrom) {
    data().setIsWaitingForceDisconnectResult(false);
    // Done before the reset below so that the open operation ends with the lost link as its
    // reason, not with the reset's.
    abandonOpenOperation(kLinkLostReason);
    // If the Bluetooth controller answers false, the device information and the controller state
    // stay as they are, although the operation has already been abandoned.
    if (!EmvDevice3_BluetoothController::sharedController().disconnectBT4_BTController()) return;
    resetEmvDeviceController(true);
    // Has to follow the reset, which would otherwise turn the state into idle.
    updateControllerState(callFrom, kState_CommLinkUninitialized);
}

// The argument is ignored; the stored type is 1 whatever is passed.
void EmvDevice3_MainController::setCallbackType(const platform::Value&) { data().setCallbackType(1); }

bool EmvDevice3_MainController::isUnknownProduct() const {
    return !data().getCurrDeviceInfoDictionaryWithKey(kProductIDKey).has_value();
}

int EmvDevice3_MainController::getApiCoreFormat() const {
    const auto id = data().getCurrDeviceInfoDictionaryWithKey(kProductIDKey);
    const std::string* text = id ? id->ifText() : nullptr;
    if (text && *text == "ProductID_OldFW_ZodIdiza") return 1;
    if (text && *text == "ProductID_OldFW_ZodeRer") return 3;
    // The default also covers a product that is not known yet or whose ID is not text.
    return 10;
}

bool EmvDevice3_MainController::isAudioMode() const { return EmvDevice3_CommModeController::sharedController().isAudioMode(); }

// The comparison runs inside the dictionary read, so the name is tested in place. A missing or
// non-text entry counts as not waiting.
bool EmvDevice3_MainController::isWaiting0x50Result() const {
    return data().readOutCmdDictionary([](const Dictionary& d) {
        const Value* name = d.get("apiCommandName");
        const std::string* text = name ? name->ifText() : nullptr;
        return text && *text == "HostCmd_Init_0x50";
    });
}

bool EmvDevice3_MainController::is501ToshibaAndIpadPro() const {
    // The model is compared as text, so a number 2 stored in its place would not match. An unknown
    // model gives false as well.
    const auto model = data().getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_BTChipsetModel");
    return CH3_UtilityController::sharedController().isIpadPro() && model && model->ifText() && *model->ifText() == "2";
}

bool EmvDevice3_MainController::is503ToshibaAndIpadPro() const {
    const auto model = data().getCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_BTChipsetModel");
    return CH3_UtilityController::sharedController().isIpadPro() && model && model->ifText() && *model->ifText() == "3";
}

std::string EmvDevice3_MainController::getCommandNameByCommandID(const std::string& commandID) const {
    if (commandID == "0271" || commandID == "0273") {
        static const std::vector<std::pair<const char*, const char*>> byPending{
            {"HostCmd_ReadTerminalSetting_0x8270", "DeviceResult_ReadTerminalSetting_Generic_0x0271"},
            {"HostCmd_ReadGprsSetting_0x8270", "DeviceResult_ReadGprsSetting_0x0271"},
            {"HostCmd_ReadWiFiSetting_0x8270", "DeviceResult_ReadWiFiSetting_0x0271"},
            {"HostCmd_ReadAID_0x8270", "DeviceResult_ReadAID_0x0271"},
            {"HostCmd_UpdateTerminalSetting_SingleTag_0x8272", "DeviceResult_UpdateTerminalSetting_Generic_0x0273"},
            {"HostCmd_UpdateTerminalSettings_MultipleTags_0x8272", "DeviceResult_UpdateTerminalSetting_Generic_0x0273"},
            {"HostCmd_UpdateGprsSetting_0x8272", "DeviceResult_UpdateGprsSetting_0x0273"},
            {"HostCmd_UpdateWiFiSetting_0x8272", "DeviceResult_UpdateWiFiSetting_0x0273"},
            {"HostCmd_UpdateAID_0x8272", "DeviceResult_UpdateAID_0x0273"},
        };
        // The pending command must match, and so must the ID of its answer. With a pending
        // terminal setting read, 0271 gets the generic read name, while 0273 gets none.
        const std::string pending = pendingCommandName();
        for (const auto& [host, answer] : byPending)
            if (pending == host && EmvDevice3_FormatProtocol::sharedInstance().commandID(answer) == commandID)
                return answer;
        // These two IDs do not go on to the general table, where the first row of the ID would
        // name the answer after a command that is not pending.
        return {};
    }
    // Every received message is named, so the command table is indexed by
    // ID once; where two rows share an ID the first one names it.
    static const auto byID = [] {
        // The index holds views and pointers, not copies, so the table's texts must live as long
        // as this static. The transparent comparison lets a std::string be looked up directly.
        std::map<std::string_view, const char*, std::less<>> index;
        for (const auto& row : EmvDevice3_FormatProtocol::rows()) index.emplace(row.commandID, row.name);
        return index;
    }();
    const auto found = byID.find(commandID);
    // An ID that is not in the table gives an empty name.
    return found == byID.end() ? std::string() : std::string(found->second);
}

}  // namespace trovix
