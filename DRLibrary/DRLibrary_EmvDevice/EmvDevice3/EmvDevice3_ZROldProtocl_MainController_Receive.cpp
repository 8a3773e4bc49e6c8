// EmvDevice3_ZROldProtocl_MainController: the one path of every frame the
// reader sends, on "sendAndDecodeThread": named, deciphered, acknowledged,
// filtered, judged by its acknowledgement status, completing the start-up
// and the session, joined from blocks and dispatched to its decoder.
// Positions of a payload are read through FramePayload only; debug lines
// carry IDs, lengths and statuses, never payloads.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

#include <algorithm>
#include <cstdio>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZROldProtocl_MainController;
using Op = EmvDevice3_ZROldProtocl_MainControllerDelegate::Operation;

namespace {
using oldprotocl::withByte;
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr const char* kAck = "kCmdSet_Ack_0xF1";
constexpr const char* kPowerDown = "kCmdSet_PowerDown_0x4E";

EmvDevice3_SessionTokenUtility& session() { return EmvDevice3_SessionTokenUtility::sharedInstance(); }


using oldprotocl::idText;

using oldprotocl::isOneOf;

// Replies that only ever answer a host request.
bool isReplyToHostRequest(const std::string& name) {
    // Matched against whole names, and consulted only when no command name is current. A chip
    // reply 0x79 is also in the "blocks" row, so a late one is dropped before any of its blocks
    // are joined.
    return isOneOf(name, {"kCmdSet_GetDeviceInfo_0x09", "kCmdSet_PowerOnIcc_0x27", "kCmdSet_PowerOffIcc_0x29",
                          "kCmdSet_APDU_Receive_0x79", "kCmdSet_keyExchangeResult_0xA1",
                          "kCmdSet_InjectSessionKeyWithDataResult_0xA3", "kCmdSet_encryptData_0x43",
                          "kCmdSet_ReadTerminalSetting_0x49", "kCmdSet_UpdateTerminalSetting_0x47",
                          "kCmdSet_CAPK_getCAPKList_0x6F", "kCmdSet_CAPK_getCAPKDetail_0x65",
                          "kCmdSet_CAPK_getEmvReportList_0x6B", "kCmdSet_CAPK_getEmvReport_0x6D",
                          "kCmdSet_CAPK_findCAPKLocation_0x67", "kCmdSet_CAPK_updateCAPK_0x69"});
}
}  // namespace

// Clamps instead of failing: with 5 bytes held, range(2, 10) gives the last 3 and range(5, 1)
// gives none. The count is compared with what remains after from, so from + count is not computed
// with an unchecked count and cannot wrap.
Bytes C::FramePayload::range(std::size_t from, std::size_t count) const {
    if (from >= bytes_.size()) return {};
    const std::size_t n = std::min(count, bytes_.size() - from);
    return Bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// ---------------------------------------------------------------- reports

void C::postSessionError(const Dictionary& sessionError) const {
    // The dictionary is captured by value, so the closure does not depend on the caller's object
    // still being there when it runs.
    postToDelegate(Op::onZodeRer0SessionError_,
                   [sessionError](Delegate& d) { d.onZodeRer0SessionError(sessionError); });
}

// Packs the code and the text under the two wrapper keys and hands them to the overload above, so
// both forms reach the delegate by one path.
void C::postSessionError(int errorType, const std::string& text) const {
    postSessionError(Dictionary{{kEmvDevice3_Wrapper_EnumValue1, errorType}, {kEmvDevice3_Wrapper_StringData1, text}});
}

void C::postBatteryLow(int batteryStatus) const {
    postToDelegate(Op::onZodeRer0BatteryLow_, [batteryStatus](Delegate& d) { d.onZodeRer0BatteryLow(batteryStatus); });
}

// Ends the exchange before reporting it, so the timers and temporary data of the failed command
// are dealt with by the time the error is posted. The ID closes the message as two hex digits:
// 0x2D gives "DataLengthNotMatch 2D".
void C::reportShortFrame(int cmdID) {
    platform::logDebug("ZR0 frame " + idText(cmdID) + " too short for its decoder");
    ResetTimerAndResetTempData();
    postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
              withByte("EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch %02X", cmdID));
}

// Bounds the wait for a frame that should follow: the result after an accepted command, or the
// next block of a joined reply.
void C::startWaitTimer(double seconds) { armReplyTimer(seconds, 0); }

// Runs a task of this object once after the delay. A pending task of the same name on the chosen
// queue is cancelled first, so a second call within the delay restarts it rather than running it
// twice.
void C::performNamedAfter(const char* taskName, double seconds) {
    auto queue = platform::Scheduler::current()->currentQueue();
    // A caller outside any scheduler queue has no current queue; the decoding thread's queue
    // serves instead.
    if (!queue) queue = channel()->sendAndDecodeThread();
    queue->cancelDelayedTask(this, taskName);
    queue->postNamedAfter(platform::durationFromSeconds(seconds), *this, taskName);
}

// ---------------------------------------------------------------- entry

void C::ZodeRer0DecodeCommandData(const Value& frame) {
    // Anything but a dictionary is dropped before any shared state is touched.
    const Dictionary* d = frame.ifDictionary();
    if (!d) return;
    // The mask brings a sign-extended byte back to 0..255: -15 becomes 241, that is 0xF1. A
    // missing entry counts as 0.
    const int cmdID = static_cast<int>(d->signedInteger("cCmdID").valueOr(0)) & 0xFF;
    const int status = static_cast<int>(d->signedInteger("cResendByte").valueOr(0)) & 0xFF;
    const Bytes received = d->bytes("commandPayload").valueOr(Bytes{});
    const std::string receivedName = getCmdNameByCmdID(static_cast<std::uint8_t>(cmdID));
    std::string sentName;
    {
        // The received ID, status and name change together under one lock, and the name of the
        // command in flight is copied under the same lock. The rest of the path works on that
        // copy, so a command change from another thread cannot alter the judgement halfway.
        std::lock_guard lock(data().mutex());
        data().setCurrReceivedCmdID(cmdID);
        data().setCurrCmdResendByte(status);
        data().setCurrReceivedCmdName(receivedName);
        sentName = data().currCmdName();
    }
    // An ID without a name ends here, ahead of deciphering and acknowledgement, so the reader gets
    // no acknowledgement for it from this path.
    if (receivedName.empty()) {
        platform::logDebug("ZR0 unknown command ID " + idText(cmdID));
        ResetTimerAndResetTempData();
        // Called here on the decoding thread, at once.
        if (auto delegate = this->delegate(); delegate && delegate->answers(Op::onZodeRer0Error_errorMessage_))
            delegate->onZodeRer0Error(EmvDevice3_GlobalEnum_ErrorType_CommError,
                                      "EmvDevice3_GlobalEnum_ErrorType_CommError: Command not available, please update API.");
        return;
    }

    // Session encipherment.
    Bytes payload = received;
    std::string payloadText = platform::hexFromBytes(received);
    // No result means the frame is used as it arrived. The ID and status go in beside the hex text
    // of the payload.
    if (auto deciphered = session().getDecryptCommandDict_OldFormat(static_cast<std::uint8_t>(cmdID),
                                                                    static_cast<std::uint8_t>(status), payloadText)) {
        // Returns before the acknowledgement below, so a frame that cannot be deciphered is not
        // acknowledged and does not reach the repeat filter.
        if (!deciphered->textOr("errorMessage").empty()) {
            platform::logDebug("ZR0 frame " + idText(cmdID) + " did not decipher");
            postSessionError(*deciphered);
            return;
        }
        // Text and bytes are replaced together because later steps read either one: the session
        // reply takes the text, block joining the bytes. The bytes as they arrived stay in
        // received.
        payloadText = deciphered->textOr("commandDataString");
        payload = platform::bytesFromHex(payloadText);
    }

    // The acknowledgement goes before the repeat filter: a repeat is
    // acknowledged again. It goes out here, on this thread, so that the
    // filter finds it in the history (a frame, the host's acknowledgement,
    // the same frame again).
    if (receivedName != kAck && receivedName != kPowerDown) {
        {
            // The two bytes are the acknowledged ID and status 00, the same layout handleAck reads
            // from the reader: a frame 0x2D is answered with 2D 00. An acknowledgement is not
            // acknowledged itself, or both ends could go on answering each other.
            std::lock_guard lock(data().mutex());
            data().setTempAckData(Bytes{static_cast<std::uint8_t>(cmdID), 0x00});
            data().setIsJustSendAck(true);
        }
        GenerateAckWithDelay();
    }
    if (isReceivedDuplicatedCmd(receivedName, status)) {
        platform::logDebug("ZR0 repeated frame " + idText(cmdID) + " dropped");
        return;
    }
    // Handled before the timers are stopped below, since the status decides about them: F2, F3 and
    // F7, for example, leave them running.
    if (receivedName == kAck) {
        handleAck(FramePayload(payload), sentName);
        return;
    }
    // Pieces of a longer reply do not stop the timers here. handleBlocks does that at the last
    // block, so a piece it rejects as repeated or out of order leaves the running wait as it is.
    if (!isCmdSeparatedIntoPieces(receivedName) && receivedName != kPowerDown) stopTimerInAllThread();
    data().setIsReceivedAck(false);
    if (sentName.empty() && isReplyToHostRequest(receivedName)) {
        // The request it answers has ended already (timed out, reset): its
        // outcome was reported.
        platform::logDebug("ZR0 late reply " + idText(cmdID) + " dropped");
        return;
    }

    const std::string row = dispatchRowFor(receivedName, cmdID);
    if (row == "startUp") {
        // False falls out of the chain to the unknown command report below: a start-up frame came
        // with none of the three connections present.
        if (handleStartUp()) return;
    } else if (row == "init0x51") {
        // Takes the bytes as they arrived, not the deciphered ones.
        return handleInit0x51(received);
    } else if (row == "session0x53") {
        return handleInit0x53(payloadText);
    } else if (row == "blocks") {
        return handleBlocks(receivedName, cmdID, payload, sentName);
    } else if (row == "powerDown") {
        updateControllerState("ZodeRer0DecodeCommandData power down", kIdle);
        return;
    } else if (!row.empty()) {
        // The remaining rows hold single-frame replies, complete at this point, so they go
        // straight to their decoder.
        return decodeResult({row, receivedName, sentName, cmdID, payload, payloadText, received});
    }
    // Reached by a known name that has no row, and by a start-up frame that was not taken.
    ResetTimerAndResetTempData();
    postError(EmvDevice3_GlobalEnum_ErrorType_Unknown,
              withByte("EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command ZR1-%02X", cmdID));
}

// ---------------------------------------------------------------- dispatch table

const std::vector<C::DispatchRow>& C::dispatchTable() {
    // Built once and searched from the top, so the first match wins. Row names are plain strings
    // compared again in ZodeRer0DecodeCommandData and decodeResult: renaming or adding a row means
    // changing the branch there too. An empty name list stands for ID 0x91, so a second such row
    // could not be reached.
    static const std::vector<DispatchRow> rows{
        {"startUp", {"kCmdSet_StartUp_0x66"}},
        {"init0x51", {"kCmdSet_Init_0x51"}},
        {"session0x53", {"kCmdSet_Init_0x53"}},
        {"encryptData", {"kCmdSet_encryptData_0x43"}},
        {"iccPower", {"kCmdSet_PowerOffIcc_0x29", "kCmdSet_PowerOnIcc_0x27"}},
        {"keyResult", {"kCmdSet_keyExchangeResult_0xA1", "kCmdSet_InjectSessionKeyWithDataResult_0xA3"}},
        {"blocks",
         {"kCmdSet_RequestAdvice_0x1B", "kCmdSet_ReversalData_0x19", "kCmdSet_BatchDataCapture_0x15",
          "kCmdSet_TransactionLog_0x17", "kCmdSet_onRequestOnlineProcess_0x0F", "kCmdSet_onRequestAuthorisation_0x95",
          "kCmdSet_onRequestFinancialTransaction_0x97", "kCmdSet_onReturnFinancialConfirmationMessage_0x93",
          "kCmdSet_onReturnFailureMessage_0x4D", "kCmdSet_CheckCardStatus_0x7B", "kCmdSet_SelectApplicationList_0x07",
          "kCmdSet_getEmvCardData_0x2D", "kCmdSet_APDU_Receive_0x79"}},
        {"phoneNumberOrReferral", {"kCmdSet_GetPhoneNumber_0x73", "kCmdSet_Referral_0x1D"}},
        {"update0x91", {}},  // by the received ID 0x91, whatever its name
        {"emvRequest",
         {"kCmdSet_VerifyID_0x45", "kCmdSet_EnteringPin_0x0B", "kCmdSet_TerminalTime_0x81",
          "kCmdSet_RequestCheckOnlineConnectivity_0x0D", "kCmdSet_DisplayMessage_0x21", "kCmdSet_ClearDisplayMessage_23",
          "kCmdSet_OutputTransactionResult_0x11"}},
        {"deviceInfo", {"kCmdSet_GetDeviceInfo_0x09"}},
        {"setAmountRequest", {"kCmdSet_SetAmount_0x05"}},
        {"powerDown", {kPowerDown}},
        {"emvResult",
         {"kCmdSet_AmountConfirm_0x30", "kCmdSet_RequestSwipeOrInsertCard_0x32", "kCmdSet_RequestInsertCard_0x35",
          "kCmdSet_PinEntryResult_0x33", "kCmdSet_EnteringPinForSwipeCard_0x71", "kCmdSet_FinalConfirm_0x25",
          "kCmdSet_StartEMVResult_0x87", "kCmdSet_DeviceReturnAmount_0x57"}},
        {"deviceResult",
         {"kCmdSet_EndPrinterOperation_0x5B", "kCmdSet_RequestReceipt_0x59", "kCmdSet_PrintCommand_0x5F",
          "kCmdSet_ReadTerminalSetting_0x49", "kCmdSet_UpdateTerminalSetting_0x47", "kCmdSet_CAPK_getCAPKList_0x6F",
          "kCmdSet_CAPK_getCAPKDetail_0x65", "kCmdSet_CAPK_getEmvReportList_0x6B", "kCmdSet_CAPK_getEmvReport_0x6D",
          "kCmdSet_CAPK_findCAPKLocation_0x67", "kCmdSet_CAPK_updateCAPK_0x69"}},
    };
    return rows;
}

// Finds the row by name, for example "blocks" for "kCmdSet_ReversalData_0x19"; the ID counts only
// for the row without names. An empty result leads the caller to the unknown command report.
std::string C::dispatchRowFor(const std::string& receivedName, int cmdID) {
    for (const DispatchRow& row : dispatchTable()) {
        if (row.names.empty() ? cmdID == 0x91
                              : std::find(row.names.begin(), row.names.end(), receivedName) != row.names.end())
            return row.row;
    }
    return {};
}

// Takes the frame by value so that it can be moved into the stored list when decoders are off. The
// rows for start-up, both Init replies and power-down have no branch here because the caller
// handles them itself. A row name without a branch would end here with no report.
void C::decodeResult(DecodedFrame frame) {
    platform::logDebug("ZR0 frame " + idText(frame.cmdID) + " for " + frame.row + ", " +
                       std::to_string(frame.payload.size()) + " bytes");
    {
        // The lock covers the switch and the stored list only. It is released before a decoder
        // runs, so decoders do not hold it.
        std::lock_guard lock(decodedMutex_);
        if (!decodersEnabled_) {
            decodedFrames_.push_back(std::move(frame));
            // With no decoder to finish the exchange, the state is set to idle here; otherwise the
            // next command could find the controller still busy.
            updateControllerState("decodeResult", kIdle);
            return;
        }
    }
    if (frame.row == "blocks") return decodeBlockReply(frame);
    if (frame.row == "encryptData") return decodeEncryptData(frame);
    if (frame.row == "iccPower") return decodeIccPower(frame);
    if (frame.row == "keyResult") return decodeKeyResult(frame);
    if (frame.row == "phoneNumberOrReferral") return decodePhoneNumberOrReferral(frame);
    if (frame.row == "update0x91") return decodeUpdate0x91(frame);
    if (frame.row == "emvRequest") return decodeEmvRequest(frame);
    if (frame.row == "deviceInfo") return decodeDeviceInfo(frame);
    if (frame.row == "setAmountRequest") return decodeSetAmountRequest(frame);
    if (frame.row == "emvResult") return decodeEmvResult(frame);
    if (frame.row == "deviceResult") return decodeDeviceResult(frame);
}

// While off, frames are stored for takeDecodedFrames instead of being decoded. Switching back on
// does not decode the frames already stored.
void C::setResultDecodersEnabledForTesting(bool enabled) {
    std::lock_guard lock(decodedMutex_);
    decodersEnabled_ = enabled;
}

// Hands over the stored frames and leaves an empty list behind, so each frame is given out once.
std::vector<C::DecodedFrame> C::takeDecodedFrames() {
    std::lock_guard lock(decodedMutex_);
    return std::exchange(decodedFrames_, {});
}

// ---------------------------------------------------------------- acknowledgements

void C::handleAck(const FramePayload& payload, const std::string& sentName) {
    // Byte 0 names the command acknowledged, byte 1 is its status. A payload lacking either is
    // reported as too short.
    const auto ackedID = payload.byteAt(0);
    const auto status = payload.byteAt(1);
    if (!ackedID || !status) return reportShortFrame(EmvDevice3_OldProtocl_Common::kAckCmdID);
    // A late acknowledgement of an earlier command would be taken for the
    // current one's outcome.
    const int inFlight = data().currCmdID();
    // ID 00 names no command and is let through whatever is in flight. With 0x2C in flight, an
    // acknowledgement of 0x7A is ignored, while one of 0x2C or 00 goes on.
    if (*ackedID != 0x00 && *ackedID != inFlight) {
        platform::logDebug("ZR0 acknowledgement of " + idText(*ackedID) + " while " + idText(inFlight) +
                           " is in flight, ignored");
        return;
    }
    {
        // Set for any status, refusals included: the flags record that an acknowledgement came,
        // not that the command was accepted.
        std::lock_guard lock(data().mutex());
        data().setIsReceivedAck(true);
        data().setIsReceivedAckAndThisFwRequireAck(true);
    }
    platform::logDebug("ZR0 acknowledgement of " + idText(*ackedID) + ", status " + idText(*status));
    switch (*status) {
        case 0x00:
        case 0xF5:
            // Acceptance clears the count, so F0 replies from before it do not add to later ones.
            data().setCrcErrorCounter(0);
            stopTimerInAllThread();
            // F5 is an acceptance with a battery warning: the app is told, and the command goes on
            // as after 00.
            if (*status == 0xF5) postBatteryLow(EmvDevice3_GlobalEnum_BatteryStatus_Low);
            return handleAcceptedAck(sentName);
        case 0xF0: {
            // The first two F0 replies store 1 and 2 and return without stopping a timer or
            // reporting. The third clears the count and is reported: as a session error if a
            // session token is held, otherwise as a CRC error.
            const int count = data().crcErrorCounter() + 1;
            if (count < 3) {
                data().setCrcErrorCounter(count);
                return;
            }
            data().setCrcErrorCounter(0);
            if (!session().getCurrentSessionToken("ZR0 acknowledgement F0").empty()) {
                postSessionError(EmvDevice3_GlobalEnum_SessionError_InvalidOrMissingSession, "Invalid session (W04)");
                return;
            }
            ResetTimerAndResetTempData();
            postError(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError - CRC Error");
            return;
        }
        case 0xF1:
            return handleRefusedAck(*ackedID, sentName);
        case 0xF2:
        case 0xF3:
        case 0xF7:
            // These statuses change neither timers nor state, so a wait already running goes on.
            return;
        case 0xF4:
            stopTimerInAllThread();
            // Ends the exchange without a report to the app; F6 below does the same but adds the
            // battery report.
            updateControllerState("acknowledgement F4", kIdle);
            return;
        case 0xF6:
            stopTimerInAllThread();
            updateControllerState("acknowledgement F6", kIdle);
            postBatteryLow(EmvDevice3_GlobalEnum_BatteryStatus_CriticallyLow);
            return;
        case 0xF8:
            ResetTimerAndResetTempData();
            // The session is being given up with this command anyway, so a session error about it
            // is not passed on. The same holds for F9.
            if (sentName != "kCmdSet_ForceDisconnectBT_0x60")
                postSessionError(EmvDevice3_GlobalEnum_SessionError_InvalidSession, "Invalid session (W05-F8)");
            return;
        case 0xF9:
            ResetTimerAndResetTempData();
            if (sentName != "kCmdSet_ForceDisconnectBT_0x60")
                postSessionError(EmvDevice3_GlobalEnum_SessionError_InvalidOrMissingSession, "Invalid session (W06-F9)");
            return;
        default:
            updateControllerState("acknowledgement unknown", kIdle);
            postError(EmvDevice3_GlobalEnum_ErrorType_Unknown,
                      withByte("EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status 1 (%02X)", *status));
            return;
    }
}

// Entered with the timers already stopped, so a command whose result is still to come must arm a
// wait here. Commands for which the acknowledgement is the whole answer are settled first; the
// rest are split by isWaitingResultCmdAndReceivedAck.
void C::handleAcceptedAck(const std::string& sentName) {
    if (sentName == "kCmdSet_PowerOff_0x34") {
        // The power-off the host sends last goes without data; its own
        // acknowledgement ends the exchange instead of sending it again.
        const bool wasLast = data().currCmdData().empty();
        // The command data is looked at before this reset, which may clear it. Read afterwards,
        // the first power-off could pass for the last one and the second would not be sent.
        ResetTimerAndResetTempData();
        if (!wasLast) BTv4PowerOff();
        return;
    }
    if (sentName == "kCmdSet_CancelCheckCard_0x7E") {
        stopTimerInAllThread();
        updateControllerState("cancelCheckCard accepted", kIdle);
        postToDelegate(Op::onZodeRer0ReturnCancelCheckCardResult_,
                       [](Delegate& d) { d.onZodeRer0ReturnCancelCheckCardResult(true); });
        return;
    }
    if (sentName == "kCmdSet_EnableInputAmount_0x5C" || sentName == "kCmdSet_DisableInputAmount_0x5C") {
        stopTimerInAllThread();
        updateControllerState("input amount accepted", kIdle);
        // Both names end in the same 0x5C, so only the name of the sent command tells which result
        // to report.
        if (sentName == "kCmdSet_EnableInputAmount_0x5C")
            postToDelegate(Op::onZodeRer0ReturnEnableInputAmountResult_,
                           [](Delegate& d) { d.onZodeRer0ReturnEnableInputAmountResult(true); });
        else
            postToDelegate(Op::onZodeRer0ReturnDisableInputAmountResult_,
                           [](Delegate& d) { d.onZodeRer0ReturnDisableInputAmountResult(true); });
        return;
    }
    if (sentName == "kCmdSet_SelectApplicationList_0x06" || sentName == "kCmdSet_CancelGetPhoneNumber_0x74") {
        stopTimerInAllThread();
        updateControllerState("answer accepted", kIdle);
    } else if (sentName == "kCmdSet_CAPK_updateCAPK_0x68") {
        int next = 0;
        std::size_t count = 0;
        {
            // The index is that of the piece just accepted, counted from 1. With 3 pieces,
            // acceptance of piece 1 sends piece 2; acceptance of piece 3 makes next 4, beyond the
            // count, and the wait for the result begins. The lock is released before the next
            // piece is sent.
            std::lock_guard lock(data().mutex());
            next = data().currSendEncryptDataIndex() + 1;
            data().setCurrSendEncryptDataIndex(next);
            count = data().tempEncryptDataInputArray().size();
        }
        if (static_cast<std::size_t>(next) <= count) {
            sendCommand_updateCAPK(next);
        } else {
            // The last piece taken: the update result follows.
            startWaitTimer(10.0);
            return;
        }
    }
    if (!isWaitingResultCmdAndReceivedAck()) {
        // The reply frame of a chip, key or CAPK request comes after its
        // acknowledgement: waited for, so that a lost reply still ends it.
        if (isOneOf(sentName, {"kCmdSet_PowerOnIcc_0x26", "kCmdSet_PowerOffIcc_0x28", "kCmdSet_APDU_Send_0x78",
                               "kCmdSet_InjectSessionKeyWithData_0xA2", "kCmdSet_InjectSessionKey_0x90",
                               "kCmdSet_CAPK_getCAPKList_0x6E", "kCmdSet_CAPK_getCAPKDetail_0x64",
                               "kCmdSet_CAPK_findCAPKLocation_0x66", "kCmdSet_CAPK_getEmvReportList_0x6A",
                               "kCmdSet_CAPK_getEmvReport_0x6C", "kCmdSet_encryptData_0x42"})) {
            startWaitTimer(10.0);
            return;
        }
        // No result frame follows: the exchange is over and the app may send
        // its next command (the timers are stopped, nothing would end it).
        updateControllerState("acknowledgement accepted", kIdle);
        return;
    }
    if (sentName == "kCmdSet_CheckCardStatus_0x7A") {
        // Delayed by 0.2 seconds under a name, so a second acceptance within that time replaces
        // the pending call.
        performNamedAfter("performSelector_onWaitingForCard", 0.2);
    } else if (sentName == "kCmdSet_StartSwipe_0xFA") {
        // The swipe result is its own answer.
    } else if (sentName == "kCmdSet_getEmvCardData_0x2C") {
        updateControllerState("getEmvCardData accepted", kIdle);
    } else if (isOneOf(sentName, {"kCmdSet_PrintCommand_0x5E", "kCmdSet_EnteringPin_0x0A"})) {
        startWaitTimer(20.0);
    } else if (sentName == "kCmdSet_GetPhoneNumber_0x72") {
        // The cardholder types: the app may cancel meanwhile.
        updateControllerState("getPhoneNumber accepted", kIdle);
        startWaitTimer(600.0);
    } else if (sentName == "kCmdSet_keyExchange_0xA0") {
        startWaitTimer(30.0);
    } else {
        // Any other command that expects a result gets 10 seconds; the longer waits above are for
        // printing, PIN entry, phone number entry and key exchange.
        startWaitTimer(10.0);
    }
}

// Sets the state to idle first, so the branches that return early leave the controller ready as
// well. What remains is whom to tell: commands with their own result callback report false or a
// status, some end quietly, and ordinary ones become an error after their last resend.
void C::handleRefusedAck(std::uint8_t ackedID, const std::string& sentName) {
    updateControllerState("acknowledgement F1", kIdle);
    // A refusal that names no command cannot be judged by the sent one, so it ends the exchange
    // with a general communication error.
    if (ackedID == 0x00) {
        ResetTimerAndResetTempData();
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError - Err00");
        return;
    }
    if (sentName == "kCmdSet_PowerOff_0x34" || sentName == "kCmdSet_StartEMV_0x86") return;
    if (sentName == "kCmdSet_SetAmount_0x04" || sentName == "kCmdSet_ForceDisconnectBT_0x60") {
        stopTimerInAllThread();
        updateControllerState("acknowledgement F1", kIdle);
        return;
    }
    if (sentName == "kCmdSet_CancelCheckCard_0x7E") {
        stopTimerInAllThread();
        updateControllerState("cancelCheckCard refused", kIdle);
        postToDelegate(Op::onZodeRer0ReturnCancelCheckCardResult_,
                       [](Delegate& d) { d.onZodeRer0ReturnCancelCheckCardResult(false); });
        return;
    }
    if (sentName == "kCmdSet_CancelGetPhoneNumber_0x74") {
        stopTimerInAllThread();
        updateControllerState("cancelGetPhoneNumber refused", kIdle);
        // A refused cancel is reported through the phone number callback, with Status3 and an
        // empty number, not through a callback of its own.
        postToDelegate(Op::onZodeRer0ReturnPhoneNumber_phoneNumber_, [](Delegate& d) {
            d.onZodeRer0ReturnPhoneNumber(EmvDevice3_GlobalEnum_PhoneEntryResult_Status3, std::string());
        });
        return;
    }
    // Refusals of an ordinary command count once its resends are used up.
    bool usedUp = false;
    {
        std::lock_guard lock(data().mutex());
        // With a maximum of 3, a refusal at 2 resends returns below with the timers untouched, and
        // one at 3 is reported. The test is for equality, and a missing maximum counts as not used
        // up.
        const auto maxResends = data().timerInfoDict().signedInteger(EmvDevice3_OldProtocl_Common::kMaxResendCountKey);
        usedUp = maxResends && maxResends.value() == data().resentCmdCount();
    }
    if (!usedUp) return;
    stopTimerInAllThread();
    updateControllerState("acknowledgement F1", kIdle);
    // The refused ID closes the message in hex: 0x5E gives "CommandNotAvailable 5E".
    postError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
              withByte("EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable %02X", ackedID));
}

// ---------------------------------------------------------------- start-up and session

bool C::handleStartUp() {
    // Tells the caller whether the frame was taken. Over Bluetooth a start-up counts as a fresh
    // connection: the leftovers of the old one are cleared before the connected callback. Over USB
    // the frame is accepted and nothing is done.
    auto ch = channel();
    const bool classic = ch->isConnectedBTv2Device();
    if (classic || ch->isConnectedBTv4Device()) {
        // With no command name left, a reply to a request made before the start-up is dropped as
        // late instead of being decoded.
        data().setCurrCmdName("");
        EmvDevice3_CmdTempData::sharedInstance().setTempConnectingPeripheral({});
        ch->clearFoundPeripherals();
        stopTimerInAllThread();
        if (classic)
            triggerCallback_onZodeRer0BTv2Connected();
        else
            triggerCallback_onZodeRer0BTv4Connected();
        return true;
    }
    return ch->isConnectedUsbDevice();
}

// Completes the connection: records the format, product and firmware version, then raises the
// callback of the link in use. With no link present the information is still recorded, but no
// callback follows.
void C::handleInit0x51(const Bytes& receivedPayload) {
    // This reply while a session token is being requested means the firmware has no session mode.
    // The request ends with an error and the connected callback is not raised.
    if (EmvDevice3_MainController::sharedController()->isRequestingSessionToken(true, "isReceivedOldFirmwareCommand == YES")) {
        postSessionError(EmvDevice3_GlobalEnum_SessionError_NotSupported, "Current firmware do not support session mode.");
        return;
    }
    const FramePayload payload(receivedPayload);
    std::string version = "0";
    // Eight bytes are needed because the version is in bytes 6 and 7, printed in decimal: 1 and 9
    // give "01.09". A shorter reply is no error; its version stays "0".
    if (payload.has(8)) {
        // The longest text, "255.255", takes 8 characters with its terminator, so it fits.
        char text[16];
        std::snprintf(text, sizeof text, "%02d.%02d", static_cast<int>(*payload.byteAt(6)),
                      static_cast<int>(*payload.byteAt(7)));
        version = text;
    }
    // Recorded before the callbacks below are raised, so that the information is there when the
    // app learns of the connection.
    data().setUnifiedDeviceInfo("commandFormat", "0");
    data().setUnifiedDeviceInfo("productName", "ZodeRer0");
    data().setUnifiedDeviceInfo("firmwareVersion", version);
    platform::logDebug("ZR0 Init reply, firmware " + version);
    auto ch = channel();
    if (ch->isConnectedBTv2Device())
        triggerCallback_onZodeRer0BTv2Connected();
    else if (ch->isConnectedBTv4Device())
        triggerCallback_onZodeRer0BTv4Connected();
    else if (ch->isConnectedUsbDevice())
        triggerCallback_onZodeRer0UsbConnected();
}

void C::handleInit0x53(const std::string& payloadText) {
    // A session reply that was not asked for is ignored, so it cannot start or replace a session.
    if (!EmvDevice3_MainController::sharedController()->isRequestingSessionToken(true,
                                                                                 "isReceivedOldFirmwareCommand == YES"))
        return;
    const Dictionary tlv = channel()->decodeTlv(payloadText);
    // Without a vendor token the reply is not evaluated, and nothing is reported from here.
    if (session().getCurrentVendorToken("ZR0 session reply").empty()) return;
    const auto result = session().handleSessionTokenTlvDict_AllCmdFormat(tlv);
    if (!result) return;  // the utility reports the failure itself
    if (!result->textOr("errorMessage").empty()) {
        postSessionError(*result);
        return;
    }
    // Reached only when the utility returned a result without an error message, so the app hears
    // of the session once it is accepted.
    postToDelegate(Op::onZodeRer0SessionInitialized, [](Delegate& d) { d.onZodeRer0SessionInitialized(); });
}

// ---------------------------------------------------------------- multi-block replies

void C::handleBlocks(const std::string& receivedName, int cmdID, const Bytes& payload, const std::string& sentName) {
    if (payload.empty()) {
        // For these two an empty payload is a complete reply and is delivered as empty text. For
        // the other names it resets the exchange without a report.
        if (receivedName == "kCmdSet_APDU_Receive_0x79" || receivedName == "kCmdSet_getEmvCardData_0x2D")
            return decodeResult({"blocks", receivedName, sentName, cmdID, payload, "", payload});
        ResetTimerAndResetTempData();
        return;
    }
    const FramePayload frame(payload);
    // A payload under two bytes has no header, and both values become -1000. No header byte (0 to
    // 255) and no negated ID (down to -255) can equal that.
    const int total = frame.has(2) ? *frame.byteAt(0) : -1000;
    const int index = frame.has(2) ? *frame.byteAt(1) : -1000;
    std::string reply;
    {
        std::lock_guard lock(data().mutex());
        // Above zero this is the last block accepted; the negated command ID means the reply was
        // delivered. For 0x2D in 3 blocks it goes 1, 2, then -45, so a stray repeat of block 3
        // finds -45 and is dropped. Application lists are exempt from that test, so a second list
        // can follow the first.
        const int last = data().currCmdBlockNum_OldProtocol();
        if (index == last) return;                      // a repeat
        if (last > 0 && index != last + 1) return;      // out of order
        if (receivedName != "kCmdSet_SelectApplicationList_0x07" && last == -cmdID) return;  // delivered already
        data().setCurrCmdBlockNum_OldProtocol(index);
        // Block 1 starts from empty text, so the remains of an unfinished reply are not joined to
        // the new one.
        std::string text = index == 1 ? std::string() : data().cmdPayloadString();
        // Skips the two header bytes, which must not end up inside the joined data.
        platform::appendHex(text, frame.range(2));
        data().setCmdPayloadString(text);
        if (index == total) {
            reply = text;
            data().setCurrCmdBlockNum_OldProtocol(-cmdID);
        }
    }
    if (index != total) {
        // Armed only after an accepted block, so repeated or misplaced blocks, which returned
        // above, do not prolong the wait.
        startWaitTimer(4.0);
        return;
    }
    stopTimerInAllThread();
    updateControllerState("last block", kIdle);
    // These two are acknowledged and joined like the others, but their content is not passed to a
    // decoder.
    if (receivedName == "kCmdSet_RequestAdvice_0x1B" || receivedName == "kCmdSet_TransactionLog_0x17") return;
    // The joined text takes the place of the payload text, while both byte fields hold the last
    // block alone, header included. A decoder of a longer reply must therefore read the text.
    decodeResult({"blocks", receivedName, sentName, cmdID, payload, reply, payload});
}

}  // namespace trovix
