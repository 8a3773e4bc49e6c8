// EmvDevice3_ZIOldProtocl_MainController: the command table look-ups, the
// send gate, the output rate and delays by the reader's received rate, the
// command and acknowledgement on the audio jack, and the filters the receive
// path asks.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Logging/Log.h"

namespace trovix {

using platform::Bytes;
using C = EmvDevice3_ZIOldProtocl_MainController;
using Common = EmvDevice3_OldProtocl_Common;

namespace {
const EmvDevice3_OldProtocl_CommandTable& table() { return EmvDevice3_ZIOldProtocl_FormatProtocol::sharedInstance().table(); }

using oldprotocl::isOneOf;

// These are keys into delayTable, not durations: code 1000, for example, selects a delay of 0 or
// 0.03.
constexpr int kDelayAck = 1000;
constexpr int kDelayFirstSend = 1001;
constexpr int kDelayResend = 1002;
}  // namespace

const EmvDevice3_OldProtocl_CommandTable& C::commandTable() { return table(); }

// ---------------------------------------------------------------- delays

const std::map<int, std::pair<double, double>>& C::delayTable() {
    // In each pair the first delay is for a reader received at kFastReaderFrequency and the second
    // for any other rate. The codes have a gap: 1005 has no row, so looking it up gives 0.
    static const std::map<int, std::pair<double, double>> delays{
        {kDelayAck, {0, 0.03}},
        {kDelayFirstSend, {0.12, 0.12}},
        {kDelayResend, {0.12, 0.12}},
        {1003, {0, 0.18}},  // reader requests the app answers, encryption results
        {1004, {0, 0.25}},  // presence, device information, key serial numbers
        {1006, {0.15, 0.18}},  // check-card result, application list, online request
        {1007, {0.1, 0.2}},    // transaction result
    };
    return delays;
}

double C::getDelayByReceivedFrequency(double receivedFrequency, int delayCode) {
    const auto& delays = delayTable();
    auto it = delays.find(delayCode);
    if (it == delays.end()) return 0;
    return static_cast<int>(receivedFrequency) == kFastReaderFrequency ? it->second.first : it->second.second;
}

// Reads the channel's rate at the moment of the call, so a delay follows the rate known when the
// task is posted, not when it runs.
double C::delayFor(int delayCode) const { return getDelayByReceivedFrequency(channel()->receivedFrequency(), delayCode); }

// ---------------------------------------------------------------- gate

bool C::isPassedCheckingBeforeSendCommand(const std::string& cmdName) {
    // The three refusals come first and each posts its own error. The reply timer, a pending card
    // wait and the audio setting are touched only once all of them have passed, so the steps below
    // belong to a command that will go ahead.
    auto ch = channel();
    if (ch->isReleasedAudioResource()) {
        postError(EmvDevice3_GlobalEnum_ErrorType_AudioNotYetStarted, "EmvDevice3_GlobalEnum_ErrorType_AudioNotYetStarted 1");
        return false;
    }
    if (!ch->isAllowMicrophoneUsage()) {
        postError(EmvDevice3_GlobalEnum_ErrorType_AudioRecordingPermissionDenied,
                  "EmvDevice3_GlobalEnum_ErrorType_AudioRecordingPermissionDenied");
        return false;
    }
    if (!table().contains(cmdName)) {
        // Clears the name so that later look-ups by current command, such as the timeout row, do
        // not work with a name the table lacks. The two audio refusals above leave the name alone.
        data().setCurrCmdName("");
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError: Err_URCID_1");
        return false;
    }
    stopTimerInAllThread();
    // A card wait of an earlier card check not yet begun (it waits on the
    // decoding thread) must not take this command's reply timer over.
    if (auto queue = ch->sendAndDecodeThread()) queue->cancelDelayedTask(this, "performSelector_onWaitingForCard");
    updateAudioSetting();
    return true;
}

// ---------------------------------------------------------------- send

void C::GenerateCommandUsingTempDataWithIsResendStatus(bool isResend) {
    // Marks the coming frame as a command. If the flag were still set from an earlier
    // acknowledgement, handleWaitingForResultCmd would take this frame for one too and return
    // without arming the reply timer.
    data().setIsJustSendAck(false);
    channel()->addToThread(*this, CH3_GenericChannelController::kSendAndDecodeThreadName,
                           isResend ? "GenerateCommandUsingTempDataWithDelay_isResend_NewThread"
                                    : "GenerateCommandUsingTempDataWithDelay_NewThread");
}

// Picks the output rate before the delay starts. The fast rate needs both a reader received at the
// fast frequency and a clear low-rate flag; a resend sets that flag, so while it stays set, first
// sends go out slowly as well.
void C::GenerateCommandUsingTempDataWithDelay_NewThread() {
    auto ch = channel();
    int output = kSlowOutputFrequency;
    if (static_cast<int>(ch->receivedFrequency()) == kFastReaderFrequency && !data().isDeviceRequireLowOutputFreq())
        output = kFastOutputFrequency;
    ch->setOutputFrequency(output);
    postAfterOnCurrentQueue(delayFor(kDelayFirstSend), "GenerateCommandUsingTempDataWithDelay");
}

// Chooses no output rate, because the delayed resend step sets the slow one itself just before it
// sends.
void C::GenerateCommandUsingTempDataWithDelay_isResend_NewThread() {
    postAfterOnCurrentQueue(delayFor(kDelayResend), "GenerateCommandUsingTempDataWithDelay_isResend");
}

void C::GenerateCommandUsingTempDataWithDelay() {
    int cmdID;
    Bytes payload;
    {
        // ID and payload are copied under one lock so that they belong to the same command. The
        // lock is released before the channel is called.
        std::lock_guard lock(data().mutex());
        cmdID = data().currCmdID();
        payload = data().currCmdData();
    }
    // An ID of 0 counts as no command. The record can be cleared while this task waits out its
    // delay, and then nothing must be sent.
    if (cmdID == 0) return;
    performSelector_stopAudioAfterPressedHome(10.0);
    platform::logDebug("ZI0 send ID " + std::to_string(cmdID) + ", " + std::to_string(payload.size()) + " bytes");
    channel()->GenerateCommand(static_cast<std::uint8_t>(cmdID), false, payload, 0, nullptr);
}

// Sends whatever command the record holds when the delay ends. Unlike the first send, it passes
// true as the second argument to GenerateCommand and does not look at the received frequency.
void C::GenerateCommandUsingTempDataWithDelay_isResend() {
    int cmdID;
    Bytes payload;
    {
        std::lock_guard lock(data().mutex());
        cmdID = data().currCmdID();
        payload = data().currCmdData();
    }
    // Returns before the low-rate flag is set, so a resend that finds no command does not slow
    // down later sends.
    if (cmdID == 0) return;
    // A reader that needed a resend is answered at the low rate from now on.
    data().setIsDeviceRequireLowOutputFreq(true);
    auto ch = channel();
    ch->setOutputFrequency(kSlowOutputFrequency);
    platform::logDebug("ZI0 resend ID " + std::to_string(cmdID) + ", " + std::to_string(payload.size()) + " bytes");
    ch->GenerateCommand(static_cast<std::uint8_t>(cmdID), true, payload, 0, nullptr);
}

// ---------------------------------------------------------------- acknowledgement

void C::GenerateAckWithDelay_NewThread() { postAfterOnCurrentQueue(delayFor(kDelayAck), "GenerateAckWithDelay"); }

// The flag is set before the frame is generated, so that handleWaitingForResultCmd finds it once
// the frame has played, clears it and leaves the reply timer as it was. The current command's ID
// and payload are not changed.
void C::GenerateAckWithDelay() {
    data().setIsJustSendAck(true);
    channel()->GenerateCommand(Common::kAckCmdID, false, data().tempAckData());
}

// ---------------------------------------------------------------- filters

bool C::isCmdSeparatedIntoPieces(const std::string& name) {
    // Replies that can come in several blocks under one name. isReceivedDuplicatedCmd lets them
    // through unchecked, since a following block would otherwise look like a repeat. The CAPK
    // names are not listed here; that method excuses them from its second test only.
    return isOneOf(name, {"kCmdSet_RequestAdvice_0x1B", "kCmdSet_ReversalData_0x19", "kCmdSet_BatchDataCapture_0x15",
                          "kCmdSet_TransactionLog_0x17", "kCmdSet_onRequestOnlineProcess_0x0F",
                          "kCmdSet_onRequestAuthorisation_0x95", "kCmdSet_onRequestFinancialTransaction_0x97",
                          "kCmdSet_onReturnFinancialConfirmationMessage_0x93", "kCmdSet_onReturnFailureMessage_0x4D",
                          "kCmdSet_SelectApplicationList_0x07", "kCmdSet_getEmvCardData_0x2D",
                          "kCmdSet_APDU_Receive_0x79"});
}

bool C::isWaitingResultCmdAndReceivedAck() const {
    // The flag and the name are read under one lock, so both describe the same command. An
    // acknowledged kCmdSet_CheckCardStatus_0x7A gives true, while kCmdSet_getKsn_0x2A gives false
    // even after its acknowledgement.
    std::lock_guard lock(data().mutex());
    if (!data().isReceivedAck()) return false;
    return isOneOf(data().currCmdName(), {"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_GetDeviceInfo_0x08",
                                          "kCmdSet_UpdateTerminalSetting_0x46", "kCmdSet_ReadTerminalSetting_0x48",
                                          "kCmdSet_ExchangeApdu_0x76"});
}

// Works from the channel's command history, in two tests: a repeat after an acknowledgement, then
// the last three entries. Display messages and multi-block replies are excused from both, and a
// name without an ID in the table is reported as no duplicate.
bool C::isReceivedDuplicatedCmd(const std::string& receivedName) const {
    if (receivedName == "kCmdSet_DisplayMessage_0x21" || isCmdSeparatedIntoPieces(receivedName)) return false;
    const auto id = table().getCmdIdByCmdName(receivedName);
    if (!id) return false;
    const platform::Array history = channel()->commandHistory();
    if (Common::isRepeatAfterAck(history, *id)) return true;
    // While the frame is decoded it is the history's last entry, and its own
    // acknowledgement is still to go: the frame, our acknowledgement, the
    // frame. CAPK and report replies come as blocks under one ID.
    if (receivedName.find("_CAPK_") != std::string::npos) return false;
    const std::size_t n = history.size();
    if (n < 3) return false;
    // An entry that is no dictionary, or that lacks a cCmdID, matches nothing used here. A missing
    // isReceived reads as false, so such an entry counts as sent.
    auto is = [&](std::size_t i, int cmdID, bool received) {
        const platform::Dictionary* e = history[i].ifDictionary();
        return e && e->signedInteger("cCmdID").valueOr(-1) == cmdID && e->boolean("isReceived").valueOr(false) == received;
    };
    // For a reply with ID X, a history ending in X received, acknowledgement sent, X received is a
    // duplicate. If another command stands between the two, the pattern fails and the reply is
    // decoded.
    return is(n - 3, *id, true) && is(n - 2, Common::kAckCmdID, false) && is(n - 1, *id, true);
}

// Derived from the channel's history on each call, with no flag of its own to keep in step.
bool C::isAlreadyStartEMV() const { return Common::isStartEmvAcknowledged(channel()->commandHistory()); }

void C::sendCommandAfterCheckedDeviceCommandFormat() {
    stopTimerInAllThread();
    updateControllerState("sendCommandAfterCheckedDeviceCommandFormat", EmvDevice3_MainController::kState_Idle);
}

}  // namespace trovix
