// EmvDevice3_MainController: the life cycle of a host command that expects
// an answer. The operation opens at the command's first send and ends once:
// by its result or error, a cancel, a reset, the link's loss, or its
// deadline. The table below says which reader messages answer which command;
// the decoder asks `operationStepFor` what each message is to the operation
// that is open, the frame intake asks whether a channel ACK or NACK concerns
// the command in flight.
//
// Runs on the thread that sends, decodes or resets; the deadline's task runs
// on the channel's timer thread. Everything here is guarded by the protocol
// lock (EmvDevice3_CmdTempData::mutex()).
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_MainController;
using Wait = C::OperationWait;
using Step = C::OperationStep;

namespace {

constexpr const char* kDeadlineTask = "operationDeadlineReached:";
constexpr const char* kDeviceInfoTypeKey = "kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType";
// The deadline comes this long after the last check of the command's own
// resend timer, so that an unacknowledged command ends by its timer.
constexpr double kDeadlineMarginSeconds = 0.05;

constexpr const char* kCancel = "HostCmd_GenericCancel_0x8010";
constexpr const char* kCancelResult = "DeviceResult_GenericCancel_0x0011";
constexpr const char* kReplacedReason = "Replaced before the answer";

bool contains(const std::vector<const char*>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Every name that answers some command (its acknowledgement, result or log
// record), the reader's transaction requests left out.
const std::vector<std::string>& answerNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        auto add = [&](const char* n) {
            if (std::find(out.begin(), out.end(), n) == out.end()) out.emplace_back(n);
        };
        for (const C::OperationRow& row : C::operationTable()) {
            for (const char* n : row.accepted) add(n);
            if (!row.resultsAreRequests)
                for (const char* n : row.results) add(n);
        }
        return out;
    }();
    return names;
}

bool isAnswerName(const std::string& name) {
    const auto& names = answerNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A status the reader puts in a message it refuses a command with.
bool isRefusal(const Dictionary& tlv) {
    if (tlv.contains("DF822D")) return true;
    const auto de = tlv.text("DE");
    return de && de.value() != "00";
}

}  // namespace

// ---------------------------------------------------------------- the table

const std::vector<C::OperationRow>& C::operationTable() {
    static const std::vector<OperationRow> table{
        {"HostCmd_GetDeviceInfo_0x8000", {"DeviceResult_GetDeviceInfo_0x0001"}, {}, Wait::None, false, nullptr},
        {"HostCmd_GetKsn_0x8238", {"DeviceResult_GetKsn_0x0239"}, {}, Wait::None, false, nullptr},
        {"HostCmd_OTA_GenericCmd_0x8300", {"DeviceResult_OTA_GenericCmd_0x0301"}, {}, Wait::None, false, nullptr},
        {"HostCmd_SetAmount_0x8206", {"DeviceAck_SetAmount_0x0207"}, {}, Wait::None, false, nullptr},
        {"HostCmd_GenericCancel_0x8010", {kCancelResult}, {}, Wait::None, false, nullptr},
        {"HostCmd_powerDown_0x8004", {"DeviceAck_powerDown_0x0005"}, {}, Wait::None, false, nullptr},
        {"HostCmd_enterStandbyMode_0x8312", {"DeviceAck_enterStandbyMode_0x0313"}, {}, Wait::None, false, nullptr},
        {"HostCmd_HostRequestEnableBluetooth_0x8032", {"DeviceAck_HostRequestEnableBluetooth_0x0033"}, {}, Wait::None,
         false, nullptr},
        {"HostCmd_sendTerminalTime_0x8114", {"DeviceAck_sendTerminalTime_0x0115"}, {}, Wait::None, false, nullptr},
        {"HostResult_SelectApplication_0x820C", {"DeviceAck_SelectApplication_0x020D"}, {}, Wait::None, false, nullptr},
        {"HostResult_sendPinEntryResult_0x8214", {"DeviceAck_sendPinEntryResult_0x0215"}, {}, Wait::None, false,
         nullptr},
        {"HostCmd_finalConfirm_0x822A", {"DeviceAck_finalConfirm_0x022B"}, {}, Wait::None, false, nullptr},
        {"HostCmd_sendOnlineProcessResult_0x8218", {"DeviceAck_sendOnlineProcessResult_0x0219"}, {}, Wait::None,
         false, nullptr},
        {"HostCmd_ReadTerminalSetting_0x8270", {"DeviceResult_ReadTerminalSetting_Generic_0x0271"}, {}, Wait::None,
         false, nullptr},
        {"HostCmd_ReadGprsSetting_0x8270", {"DeviceResult_ReadGprsSetting_0x0271"}, {}, Wait::None, false, nullptr},
        {"HostCmd_ReadWiFiSetting_0x8270", {"DeviceResult_ReadWiFiSetting_0x0271"}, {}, Wait::None, false, nullptr},
        {"HostCmd_ReadAID_0x8270", {"DeviceResult_ReadAID_0x0271"}, {}, Wait::None, false, nullptr},
        {"HostCmd_UpdateTerminalSetting_SingleTag_0x8272", {"DeviceResult_UpdateTerminalSetting_Generic_0x0273"}, {},
         Wait::None, false, nullptr},
        {"HostCmd_UpdateTerminalSettings_MultipleTags_0x8272", {"DeviceResult_UpdateTerminalSetting_Generic_0x0273"},
         {}, Wait::None, false, nullptr},
        {"HostCmd_UpdateGprsSetting_0x8272", {"DeviceResult_UpdateGprsSetting_0x0273"}, {}, Wait::None, false,
         nullptr},
        {"HostCmd_UpdateWiFiSetting_0x8272", {"DeviceResult_UpdateWiFiSetting_0x0273"}, {}, Wait::None, false,
         nullptr},
        {"HostCmd_UpdateAID_0x8272", {"DeviceResult_UpdateAID_0x0273"}, {}, Wait::None, false, nullptr},
        {"HostCmd_CAPK_getCAPKList_0x8280", {"DeviceResult_CAPK_getCAPKList_0x0281"}, {}, Wait::None, false, nullptr},
        {"HostCmd_CAPK_getCAPKDetail_0x8282", {"DeviceResult_CAPK_getCAPKDetail_0x0283"}, {}, Wait::None, false,
         nullptr},
        {"HostCmd_CAPK_findCAPKLocation_0x8284", {"DeviceResult_CAPK_findCAPKLocation_0x0285"}, {}, Wait::None, false,
         nullptr},
        {"HostCmd_CAPK_updateCAPK_0x8286", {"DeviceResult_CAPK_updateCAPK_0x0287"}, {}, Wait::None, false, nullptr},
        {"HostCmd_CAPK_getEmvReportList_0x8288", {"DeviceResult_CAPK_getEmvReportList_0x0289"}, {}, Wait::None, false,
         nullptr},
        {"HostCmd_CAPK_getEmvReport_0x828A", {"DeviceResult_CAPK_getEmvReport_0x028B"}, {}, Wait::None, false,
         nullptr},
        {"HostCmd_KeyExchange_0x8034", {"DeviceResult_KeyExchange_0x0035"}, {}, Wait::None, false, nullptr},
        {"HostCmd_IntegrityCheck_0x8050", {"DeviceResult_IntegrityCheck_0x0051"}, {}, Wait::None, false, nullptr},
        // The prompt's result comes when the cardholder answers, as a message of the reader's own.
        {"HostCmd_DisplayPrompt_0x8134", {"DeviceAck_DisplayPrompt_0x0135"}, {}, Wait::None, false, nullptr},
        // Verification, chip card, RUVAZ, encryption and key injection.
        {"HostResult_VerifyID_0x822C", {"DeviceAck_VerifyID_0x022D"}, {}, Wait::None, false, nullptr},
        {"HostCmd_APDU_PowerOnIcc_0x8250", {"DeviceResult_APDU_PowerOnIcc_0x0251"}, {}, Wait::None, false, nullptr},
        {"HostCmd_APDU_PowerOfIcc_0x8252", {"DeviceResult_APDU_PowerOffIcc_0x0253"}, {}, Wait::None, false, nullptr},
        {"HostCmd_APDU_ExchangeCommand_0x8254", {"DeviceResult_APDU_ExchangeCommand_0x0255"}, {}, Wait::None, false,
         nullptr},
        {"HostCmd_ruvazExchangeApdu_0x8234", {"DeviceResult_ruvazExchangeApdu_0x0235"}, {}, Wait::None, false, nullptr},
        {"HostCmd_EncryptPin_0x8236", {"DeviceResult_EncryptPin_0x0237"}, {}, Wait::None, false, nullptr},
        {"HostCmd_EncryptData_0x810E", {"DeviceResult_EncryptData_0x0112"}, {}, Wait::None, false, nullptr},
        {"HostCmd_InjectSessionKey_0x8306", {"DeviceResult_InjectSessionKey_0x0307"}, {}, Wait::None, false, nullptr},
        {"HostCmd_InjectSessionKeyWithThreeEncKey_0x8046", {"DeviceResult_InjectSessionKeyWithThreeEncKey_0x0047"}, {},
         Wait::None, false, nullptr},
        {"HostCmd_DisableInjectMK_0x8040", {"DeviceResult_DisableInjectMK_0x0041"}, {}, Wait::None, false, nullptr},
        {"HostCmd_InjectMasterKeyWithEncMkAndKcv_0x8044", {"DeviceResult_InjectMasterKeyWithEncMkAndKcv_0x0045"}, {},
         Wait::None, false, nullptr},
        {"HostCmd_InjectKey_0x8036", {"DeviceResult_InjectKey_0x0037"}, {}, Wait::None, false, nullptr},
        {"HostCmd_InjectMasterKey_SetTSK_0x8C32", {"DeviceResult_InjectMasterKey_SetTSK_0x0C33"}, {}, Wait::None, false,
         nullptr},
        {"HostCmd_InjectMasterKey_SetTKEK_0x8C36", {"DeviceResult_InjectMasterKey_SetTKEK_0x0C37"}, {}, Wait::None,
         false, nullptr},
        {"HostCmd_InjectMasterKey_SetTCMACK_0x8C3A", {"DeviceResult_InjectMasterKey_SetTCMACK_0x0C3B"}, {}, Wait::None,
         false, nullptr},
        {"HostCmd_InjectMasterKey_InjectKeybundle_0x8C3E", {"DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F"}, {},
         Wait::None, false, nullptr},
        // Device features: each ends with its acknowledgement or result; the
        // phone number waits on the cardholder's entry after its acknowledgement.
        {"HostCmd_GetPhoneNumber_0x823A",
         {"DeviceResult_GetPhoneNumber_0x023C", kCancelResult},
         {"DeviceAck_GetPhoneNumber_0x023B"},
         Wait::Card,
         false,
         nullptr},
        {"HostCmd_StartPrintMode_0x8108", {"DeviceAck_StartPrintMode_0x0109"}, {}, Wait::None, false, nullptr},
        {"HostCmd_SendPrintData_0x8116", {"DeviceAck_SendPrintData_0x0117"}, {}, Wait::None, false, nullptr},
        {"HostCmd_EnableAmountMode_0x8202", {"DeviceAck_EnableAmountMode_0x0203"}, {}, Wait::None, false, nullptr},
        {"HostCmd_NFC_New_startNfcDetection_0x8260", {"DeviceAck_NFC_New_startNfcDetection_0x0261"}, {}, Wait::None,
         false, nullptr},
        {"HostCmd_NFC_New_stopNfcDetection_0x8262", {"DeviceAck_NFC_New_stopNfcDetection_0x0263"}, {}, Wait::None,
         false, nullptr},
        {"HostCmd_NFC_New_nfcDataExchange_0x8264", {"DeviceResult_NFC_New_nfcDataExchange_0x0265"}, {}, Wait::None,
         false, nullptr},
        {"HostCmd_enableAccountSelection_0x8130", {"DeviceResult_onReturnEnableAccountSelectionResult_0x0131"}, {},
         Wait::None, false, nullptr},
        {"HostCmd_disableAccountSelection_0x8010", {kCancelResult}, {}, Wait::None, false, nullptr},
        {"HostCmd_controlLED_0x8316", {"DeviceResult_onReturnControlLEDResult_0x0317"}, {}, Wait::None, false,
         nullptr},
        // The reader waits on the cardholder after its acknowledgement; the
        // cardholder's cancel on the reader ends the wait as the host's does.
        {"HostCmd_CheckCardMode_0x8100",
         {"DeviceResult_ReturnCheckCardResult_0x0102", kCancelResult},
         {"DeviceAck_EnableCheckCardModeAck_0x0101"},
         Wait::Card,
         false,
         nullptr},
        {"HostCmd_StartPinEntry_0x8104",
         {"DeviceResult_ReturnPinEntryResult_0x0106", kCancelResult},
         {"DeviceAck_StartPinEntry_0x0105"},
         Wait::Pin,
         false,
         nullptr},
        {"HostCmd_GetEmvCardData_0x822E",
         {"DeviceResult_GetEmvCardData_0x0230", kCancelResult},
         {"DeviceAck_GetEmvCardData_0x022F"},
         Wait::Card,
         false,
         nullptr},
        {"HostCmd_GetEmvCardBalance_0x8274",
         {"DeviceResult_GetEmvCardBalance_0x0276", kCancelResult},
         {"DeviceAck_GetEmvCardBalance_0x0275"},
         Wait::Card,
         false,
         nullptr},
        {"HostCmd_GetEmvTransactionLog_0x8278",
         {"DeviceResult_GetEmvTransactionLog_0x027A", kCancelResult},
         {"DeviceAck_GetEmvTransactionLog_0x0279"},
         Wait::Card,
         false,
         "DeviceResult_GetEmvTransactionLog_0x027A"},
        {"HostCmd_GetEmvLoadLog_0x827C",
         {"DeviceResult_GetEmvLoadLog_0x027E", kCancelResult},
         {"DeviceAck_GetEmvLoadLog_0x027D"},
         Wait::Card,
         false,
         "DeviceResult_GetEmvLoadLog_0x027E"},
        // After its acknowledgement the reader waits for the card; the wait
        // ends with the transaction's first request or result.
        {"HostCmd_StartEmv_0x8200",
         {"DeviceCmd_RequestSetAmount_0x0240", "DeviceCmd_RequestTerminalTime_0x0110",
          "DeviceCmd_RequestSelectApplication_0x020A", "DeviceCmd_RequestPinEntry_0x0212",
          "DeviceCmd_RequestVerifyID_0x0232", "DeviceCmd_RequestFinalConfirm_0x0228", "DeviceCmd_LargeEmvData_0x0248",
          "DeviceCmd_ReturnTransactionResult_0x0226", "DeviceResult_ReturnCheckCardResult_0x0102",
          "DeviceResult_ReturnPinEntryResult_0x0210", "DeviceCmd_RequestPanConfirm_0x004C", kCancelResult},
         {"DeviceAck_StartEmv_0x0201"},
         Wait::Card,
         true,
         nullptr},
    };
    return table;
}

const C::OperationRow* C::operationRow(const std::string& command) {
    for (const OperationRow& row : operationTable())
        if (command == row.command) return &row;
    return nullptr;
}

// ---------------------------------------------------------------- state

bool C::isOperationOpen() const {
    std::lock_guard lock(data().mutex());
    return operation_.serial != 0;
}

std::string C::openOperationName() const {
    std::lock_guard lock(data().mutex());
    return operation_.name;
}

void C::openOperation() {
    std::lock_guard lock(data().mutex());
    const Dictionary pending = data().outCmdDictionary();
    const std::string name = pending.textOr("apiCommandName");
    if (operation_.serial != 0) {
        // A cancel ends what it cancels: its own result is the answer the
        // caller hears. Anything else sent past the gate ends it with an error.
        printDebugMessage("Operation " + operation_.name + " ends: " + name + " replaces it");
        if (name == kCancel)
            endOperation(false);
        else
            abandonOpenOperation(kReplacedReason);
    }
    const OperationRow* row = operationRow(name);
    const std::optional<int> waitSeconds = nextOperationWaitSeconds_;
    nextOperationWaitSeconds_.reset();
    if (!row) return;
    operation_.serial = ++lastOperationSerial_;
    operation_.row = row;
    operation_.name = name;
    operation_.id = pending.textOr("apiCommandID");
    operation_.waitSeconds = waitSeconds;
    data().setContinuousNackCounter(0);
    // Counted again from the first transmission; until then this one holds,
    // should the transmission never come.
    armOperationDeadlineForSends();
    // Its answers are expected again.
    auto& stale = staleAnswers_;
    stale.erase(std::remove_if(stale.begin(), stale.end(),
                               [&](const std::string& n) {
                                   return contains(row->results, n) || contains(row->accepted, n);
                               }),
                stale.end());
    // Busy from the request on, not only from the send on the send thread.
    updateControllerState("openOperation", kState_WaitingForResponse);
}

void C::endOperation(bool isAnswered) {
    std::lock_guard lock(data().mutex());
    if (operation_.serial == 0) return;
    const OperationRow& row = *operation_.row;
    auto stale = [&](const char* n) {
        if (std::find(staleAnswers_.begin(), staleAnswers_.end(), n) == staleAnswers_.end())
            staleAnswers_.emplace_back(n);
    };
    for (const char* n : row.accepted) stale(n);
    // A transaction's requests after the one that ended its start are its own.
    if (!(isAnswered && row.resultsAreRequests))
        for (const char* n : row.results) stale(n);
    if (operation_.deadlineArmed) channel()->timerThread()->cancelDelayedTask(this, kDeadlineTask);
    // What a device-information request was for ends with it, so that a
    // later request is not taken for a presence check.
    if (!isAnswered && operation_.name == "HostCmd_GetDeviceInfo_0x8000")
        data().updateOutCmdDictionary([](Dictionary& d) { d.set(kDeviceInfoTypeKey, ""); });
    printDebugMessage("Operation " + operation_.name + (isAnswered ? " answered" : " ended"));
    operation_ = Operation{};
    data().setContinuousNackCounter(0);
    awaitingChannelAck_ = false;
}

void C::abandonOpenOperation(const std::string& reason) {
    std::string id;
    {
        std::lock_guard lock(data().mutex());
        if (operation_.serial == 0) return;
        id = operation_.id;
        endOperation(false);
    }
    // A command the link's loss ended says so: the link is no longer set up,
    // which callers tell from a reader that stopped answering on a live link.
    const bool linkLost = reason == kLinkLostReason;
    TriggerCallback_onError(
        linkLost ? EmvDevice3_GlobalEnum_ErrorType_CommLinkUninitialized : EmvDevice3_GlobalEnum_ErrorType_CommError,
        std::string(linkLost ? "ErrorType_CommLinkUninitialized - " : "ErrorType_CommError - ") + reason + " (" + id +
            ")");
}

// ---------------------------------------------------------------- deadline

void C::armOperationDeadline(double seconds) {
    std::lock_guard lock(data().mutex());
    if (operation_.serial == 0) return;
    const auto& timer = channel()->timerThread();
    if (operation_.deadlineArmed) timer->cancelDelayedTask(this, kDeadlineTask);
    operation_.deadlineArmed = true;
    timer->postNamedAfter(platform::durationFromSeconds(seconds), *this, kDeadlineTask,
                          Value(static_cast<long long>(operation_.serial)));
}

void C::armOperationDeadlineAtFirstSend() {
    std::lock_guard lock(data().mutex());
    if (operation_.serial == 0 || operation_.sent) return;
    operation_.sent = true;
    armOperationDeadlineForSends();
}

void C::armOperationDeadlineForSends() {
    std::lock_guard lock(data().mutex());
    if (operation_.serial == 0) return;
    // As long as the command's own resends may take: its period (with the
    // time the frame takes to play) times its send count, for every block.
    const auto [timeout, sends] = commandTimeoutFor(operation_.name);
    const int blocks = static_cast<int>(data().outCmdDictionary().signedInteger("maxBlockIndex").valueOr(0)) + 1;
    const double period = timeout + channel()->getSignalPlayingTime();
    armOperationDeadline(blocks * sends.value_or(kDefaultSendCount) * period + kDeadlineMarginSeconds);
}

void C::renewOperationDeadline(Step step) {
    std::lock_guard lock(data().mutex());
    if (operation_.serial == 0) return;
    operation_.accepted = true;
    double seconds = kLogRecordWaitSeconds;
    if (step == Step::Accepted && operation_.row->wait != Wait::None)
        seconds = operation_.waitSeconds.value_or(kDefaultCardWaitSeconds) + kCardWaitGraceSeconds;
    armOperationDeadline(seconds + channel()->getSignalPlayingTime() + kTimerCheckMarginSeconds);
}

void C::operationDeadlineReached(const Value& serial) {
    {
        std::lock_guard lock(data().mutex());
        if (operation_.serial == 0 || static_cast<long long>(operation_.serial) != serial.toSigned().value_or(-1))
            return;  // ended before its deadline
        operation_.deadlineArmed = false;
        printDebugMessage("Operation " + operation_.name + " reached its deadline");
        data().setTimerInfoDict({});
        data().setTotalRemainingSendCount(0);
    }
    stopTimerInAllThread();
    restartAudioAfterTimeout();
    handleOutCmdTimeout();
}

// ---------------------------------------------------------------- what a message is to it

C::OperationStep C::operationStepFor(const std::string& name, const Dictionary& tlv) const {
    std::lock_guard lock(data().mutex());
    if (std::find(staleAnswers_.begin(), staleAnswers_.end(), name) != staleAnswers_.end()) return Step::Stale;
    if (operation_.serial == 0) return Step::NoOperation;
    const OperationRow& row = *operation_.row;
    if (row.record && name == row.record && !tlv.textOr("DF7F").empty()) return Step::Record;
    if (contains(row.results, name)) return Step::Ends;
    if (contains(row.accepted, name)) return isRefusal(tlv) ? Step::Ends : Step::Accepted;
    return isAnswerName(name) ? Step::Foreign : Step::Unrelated;
}

// ---------------------------------------------------------------- channel ACKs and NACKs

void C::noteTransmission(Transmission kind) {
    std::lock_guard lock(data().mutex());
    lastTransmission_ = kind;
    if (kind == Transmission::Command) awaitingChannelAck_ = true;
}

bool C::isCommandPending() const {
    std::lock_guard lock(data().mutex());
    return operation_.serial != 0 || awaitingChannelAck_;
}

bool C::isNackForCommandInFlight() const {
    std::lock_guard lock(data().mutex());
    // Only the host's last frame can be refused, and only a command is sent
    // again: never the command behind an acknowledgement, never one the
    // reader has already taken (accepted) or that has ended.
    if (lastTransmission_ != Transmission::Command) return false;
    if (operation_.serial != 0) return !operation_.accepted;
    return awaitingChannelAck_;
}

bool C::isAckForBlockInFlight(int block) const {
    std::lock_guard lock(data().mutex());
    if (!awaitingChannelAck_) return false;
    return block == static_cast<int>(data().outCmdDictionary().signedInteger("currentBlockIndex").valueOr(0));
}

}  // namespace trovix
