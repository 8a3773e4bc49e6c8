// EmvDevice3_ZROldProtocl_MainController: the command table look-ups, the
// send gate, the command and acknowledgement on each link, and the filters
// the receive path asks.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"
#include "Platform/Logging/Log.h"

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZROldProtocl_MainController;
using Op = EmvDevice3_ZROldProtocl_MainControllerDelegate::Operation;

namespace {
// Puts the current command or an acknowledgement on the active link and answers questions about
// the frames that come back. isPassedCheckingBeforeSendCommand decides whether a request may
// start; GenerateCommandUsingTempDataWithIsResendStatus then moves the work to the send-and-decode
// thread, where a delay precedes GenerateCommand_ZR0. That step starts the reply timer, copies the
// command out of data() and ends in sendOnLink, which picks the channel call. Acknowledgements go
// straight to sendOnLink without a timer. The pending command is not passed as an argument but
// read from data() after the delay, so it must be stored there first and stay unchanged until
// then.
EmvDevice3_CommModeController& commMode() { return EmvDevice3_CommModeController::sharedController(); }
const EmvDevice3_OldProtocl_CommandTable& table() { return EmvDevice3_ZROldProtocl_FormatProtocol::sharedInstance().table(); }

using oldprotocl::isOneOf;
}  // namespace

const EmvDevice3_OldProtocl_CommandTable& C::commandTable() { return table(); }

// ---------------------------------------------------------------- gate

bool C::isPassedCheckingBeforeSendCommand(const std::string& cmdName) {
    // The checks run from the link to the command: a released audio resource is set up again
    // first, then Bluetooth being off refuses the request, then a name absent from the table does.
    auto ch = channel();
    if (ch->isReleasedAudioResource()) initAllObject();
    if (commMode().isBTv4Mode() && ch->isCBCentralManagerStatePoweredOff()) {
        postToDelegate(Op::onZodeRer0RequestEnableBluetoothInSettings,
                       [](Delegate& d) { d.onZodeRer0RequestEnableBluetoothInSettings(); });
        return false;
    }
    if (!table().contains(cmdName)) {
        // Clearing the name also affects a timer that is still running: handleTimeout finds an
        // empty name and reports nothing.
        data().setCurrCmdName("");
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError: Err_URCID_1");
        return false;
    }
    // Timers stop only after the checks have passed, so a refused request leaves them running.
    stopTimerInAllThread();
    updateDRProjectSettings();
    return true;
}

// ---------------------------------------------------------------- send

double C::firstSendDelay() { return commMode().isBTv4Mode() ? 0.0 : 0.12; }
// On BTv4 a resend waits 0.05 s where a first send waits 0; in other modes both wait 0.12 s.
double C::resendDelay() { return commMode().isBTv4Mode() ? 0.05 : 0.12; }

void C::GenerateCommandUsingTempDataWithIsResendStatus(bool isResend) {
    data().setIsJustSendAck(false);
    // The step is queued by name, so these strings must match the names of the two _NewThread
    // methods below.
    channel()->addToThread(*this, CH3_GenericChannelController::kSendAndDecodeThreadName,
                           isResend ? "performSelector_GenerateCommand_ZR0_isResend_NewThread"
                                    : "performSelector_GenerateCommand_ZR0_NewThread");
}

void C::performSelector_GenerateCommand_ZR0_NewThread() {
    // This task name and the resend one below also appear in timerCancelledTasks; renaming a task
    // means changing both places.
    postAfterOnCurrentQueue(firstSendDelay(), "performSelector_GenerateCommand_ZR0");
}

void C::performSelector_GenerateCommand_ZR0_isResend_NewThread() {
    postAfterOnCurrentQueue(resendDelay(), "performSelector_GenerateCommand_ZR0_isResend");
}

void C::performSelector_GenerateCommand_ZR0() { GenerateCommand_ZR0(false); }
void C::performSelector_GenerateCommand_ZR0_isResend() { GenerateCommand_ZR0(true); }

void C::GenerateCommand_ZR0(bool isResend) {
    // Runs before the bytes leave, so the time spent sending counts towards the reply wait. On a
    // resend it returns without starting a second timer.
    handleWaitingForResultCmd();
    int cmdID;
    Bytes payload;
    std::string name;
    {
        // ID, payload and name are copied under one lock so that they belong to the same command.
        // The lock ends with the block and is not held during the link call.
        std::lock_guard lock(data().mutex());
        cmdID = data().currCmdID();
        payload = data().currCmdData();
        name = data().currCmdName();
    }
    // With ID 0 nothing is sent.
    if (cmdID == 0) return;
    sendOnLink(static_cast<std::uint8_t>(cmdID), isResend, payload, false, name);
}

// Chooses the link in a fixed order: BTv2, then BTv4 or USB, then the channel's GenerateCommand
// for any other mode. isAck changes the sending only on BTv4 and USB, and cmdName matters only for
// a BTv4 command; elsewhere they do not alter what is sent.
void C::sendOnLink(std::uint8_t cmdID, bool isResend, const Bytes& payload, bool isAck, const std::string& cmdName) {
    auto ch = channel();
    platform::logDebug(std::string("ZR0 send ") + (isAck ? "ack " : "") + "ID " + std::to_string(cmdID) + ", " +
                       std::to_string(payload.size()) + " bytes" + (isResend ? ", resend" : ""));
    auto& mode = commMode();
    if (mode.isBTv2Mode()) {
        // Never encrypted; -1 and -1.0 take the channel's own block size and delay.
        ch->sendBTv2Data_OldCmdFormat(Dictionary{{"cCmdID", static_cast<int>(cmdID)},
                                                 {"isResend", isResend},
                                                 {"BT2ChannelBlockSize", -1},
                                                 {"sendNextBlockDelay", -1.0},
                                                 {"data", payload}});
        return;
    }
    if (mode.isBTv4Mode() || mode.isUsbMode()) {
        const bool usb = mode.isUsbMode();
        if (isAck) {
            // Acknowledgements go plain and without options.
            if (usb)
                ch->sendUsbData(cmdID, false, payload, 0, false, nullptr);
            else
                ch->sendBTv4Data(cmdID, false, payload, 0, true, nullptr);
            return;
        }
        // Works on a copy because encryption replaces the bytes while the caller's payload is
        // const. Without a session token the copy goes out unchanged and options stays empty,
        // though its address is still passed.
        Bytes out = payload;
        Dictionary options;
        auto& session = EmvDevice3_SessionTokenUtility::sharedInstance();
        if (!session.getCurrentSessionToken("ZR0 sendOnLink").empty()) {
            out = session.getEncryptedCommandData_OldFormat(payload);
            // Set together with the encrypted bytes, so the flag tells the channel which form out
            // has; the two must change together.
            options.set("isEnabledChannelEncryption", true);
        }
        if (usb) {
            ch->sendUsbData(cmdID, isResend, out, 0, false, &options);
        } else {
            // False only when both conditions hold. For example, kCmdSet_OTA_0x90 without that
            // characteristic still asks for a response, and so does any other command when the
            // characteristic exists.
            const bool withResponse =
                !(cmdName == "kCmdSet_OTA_0x90" && ch->isFoundCharacteristic_SendDataWithoutResponse());
            ch->sendBTv4Data(cmdID, isResend, out, 0, withResponse, &options);
        }
        return;
    }
    ch->GenerateCommand(cmdID, isResend, payload);
}

// ---------------------------------------------------------------- acknowledgement

void C::GenerateAckWithDelay_NewThread() { postAfterOnCurrentQueue(0.0, "GenerateAckWithDelay"); }

// The acknowledgement bytes are read when this task runs, not when it was queued, so tempAckData
// must still hold them then. The flag is set before sending and cleared again by the next command.
void C::GenerateAckWithDelay() {
    data().setIsJustSendAck(true);
    sendOnLink(EmvDevice3_OldProtocl_Common::kAckCmdID, false, data().tempAckData(), true, "kCmdSet_Ack_0xF1");
}

// ---------------------------------------------------------------- filters

bool C::isCmdSeparatedIntoPieces(const std::string& name) {
    // Matches the full name, not the ID. isReceivedDuplicatedCmd uses the answer to let several
    // frames of one such command through, so a name missing here could have its later pieces taken
    // for repeats.
    return isOneOf(name, {"kCmdSet_RequestAdvice_0x1B", "kCmdSet_ReversalData_0x19", "kCmdSet_BatchDataCapture_0x15",
                          "kCmdSet_TransactionLog_0x17", "kCmdSet_onRequestOnlineProcess_0x0F",
                          "kCmdSet_onRequestAuthorisation_0x95", "kCmdSet_onRequestFinancialTransaction_0x97",
                          "kCmdSet_onReturnFinancialConfirmationMessage_0x93", "kCmdSet_onReturnFailureMessage_0x4D",
                          "kCmdSet_SelectApplicationList_0x07", "kCmdSet_CheckCardStatus_0x7B",
                          "kCmdSet_PrintCommand_0x5F", "kCmdSet_getEmvCardData_0x2D", "kCmdSet_encryptData_0x43"});
}

bool C::isWaitingResultCmdAndReceivedAck() const {
    // Flag and name are read under one lock; otherwise an acknowledgement for one command could be
    // paired with the name of the next.
    std::lock_guard lock(data().mutex());
    if (!data().isReceivedAck()) return false;
    return isOneOf(data().currCmdName(),
                   {"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_StartSwipe_0xFA", "kCmdSet_GetDeviceInfo_0x08",
                    "kCmdSet_KeyInjection_0x90", "kCmdSet_PrintCommand_0x5E", "kCmdSet_UpdateTerminalSetting_0x46",
                    "kCmdSet_ReadTerminalSetting_0x48", "kCmdSet_EnteringPin_0x0A", "kCmdSet_GetPhoneNumber_0x72",
                    "kCmdSet_getEmvCardData_0x2C", "kCmdSet_keyExchange_0xA0"});
}

// Answers true only for a resend-marked frame whose ID the history shows as acknowledged. For
// example, kCmdSet_PrintCommand_0x5F with resend byte 1 still gives false, because it is on the
// pieces list.
bool C::isReceivedDuplicatedCmd(const std::string& receivedName, int cResendByte) const {
    if (receivedName == "kCmdSet_DisplayMessage_0x21" || isCmdSeparatedIntoPieces(receivedName)) return false;
    const auto id = table().getCmdIdByCmdName(receivedName);
    // A name without an ID cannot be compared with the history, so it counts as new.
    if (!id) return false;
    // Only a frame the reader marked as a resend repeats one already acknowledged.
    return cResendByte != 0 && EmvDevice3_OldProtocl_Common::isRepeatAfterAck(channel()->commandHistory(), *id);
}

}  // namespace trovix
