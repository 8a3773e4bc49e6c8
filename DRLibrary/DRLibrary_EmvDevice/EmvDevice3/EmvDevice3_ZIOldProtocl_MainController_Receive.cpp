// EmvDevice3_ZIOldProtocl_MainController: the one path every frame of the
// reader takes on "sendAndDecodeThread": named, the background stop re-armed,
// acknowledged, gated on a started EMV exchange, filtered for repeats, judged
// by its acknowledgement status, joined from blocks and dispatched to its
// result decoder. Fixed positions are read through `Payload`, never past the
// end of a frame.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

#include <algorithm>

namespace trovix {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZIOldProtocl_MainController;
using Op = EmvDevice3_ZIOldProtocl_MainControllerDelegate::Operation;

namespace {
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr const char* kAck = "kCmdSet_Ack_0xF1";
constexpr const char* kPowerDown = "kCmdSet_PowerDown_0x4E";
constexpr const char* kCheckCard = "kCmdSet_CheckCardStatus_0x7A";
constexpr const char* kDeviceInfo = "kCmdSet_GetDeviceInfo_0x08";
constexpr const char* kCancelCheckCard = "kCmdSet_CancelCheckCard_0x7E";
constexpr double kBackgroundStopSeconds = 10.0;
constexpr double kWaitingForCardDelay = 0.2;
// Added to the kept card timeout: with the default of 60 seconds the host waits 70, so the
// reader's own timeout can expire first.
constexpr double kCardWaitMarginSeconds = 10.0;
constexpr double kResultWaitSeconds = 5.0;
// Counts from the latest accepted block, not from the start of the reply.
constexpr double kNextBlockWaitSeconds = 4.0;
constexpr double kOnlineResultAgainDelay = 0.3;

using oldprotocl::isOneOf;

// Frames outside the EMV flow, which need no started exchange.
bool isOutsideEmvFlow(const std::string& name) {
    // A name missing from this list counts as part of an exchange, and its frame is dropped while
    // none is started. The CAPK replies are matched by a part of their name, so a new one needs no
    // entry.
    return isOneOf(name, {kPowerDown, kAck, "kCmdSet_GetDeviceInfo_0x09", "kCmdSet_PowerOnIcc_0x27",
                          "kCmdSet_PowerOffIcc_0x29", "kCmdSet_APDU_Receive_0x79", "kCmdSet_getKsn_0x2B",
                          "kCmdSet_getEmvCardData_0x2D", "kCmdSet_SelectApplicationList_0x07",
                          "kCmdSet_encryptPin_0x41", "kCmdSet_encryptData_0x43", kCancelCheckCard,
                          "kCmdSet_CheckCardStatus_0x7B", "kCmdSet_UpdateTerminalSetting_0x47",
                          "kCmdSet_ReadTerminalSetting_0x49", "kCmdSet_StartEmvWithOtherData_0x87",
                          "kCmdSet_Init_0x51", "kCmdSet_ExchangeApdu_0x77"}) ||
           name.find("_CAPK_") != std::string::npos;
}

// Replies whose decoders manage their own timers.
bool keepsItsTimers(const std::string& name) {
    // For these names the entry method leaves the timers running. That matters for block replies:
    // a repeated or misplaced block is dropped without touching the wait for the next one. Each
    // name in isJoinedFromBlocks is therefore listed here too, and a new block reply belongs in
    // both.
    return isOneOf(name, {"kCmdSet_RequestAdvice_0x1B", "kCmdSet_ReversalData_0x19", "kCmdSet_BatchDataCapture_0x15",
                          "kCmdSet_TransactionLog_0x17", "kCmdSet_onRequestOnlineProcess_0x0F",
                          "kCmdSet_onRequestAuthorisation_0x95", "kCmdSet_onRequestFinancialTransaction_0x97",
                          "kCmdSet_onReturnFinancialConfirmationMessage_0x93", "kCmdSet_onReturnFailureMessage_0x4D",
                          "kCmdSet_getEmvCardData_0x2D", "kCmdSet_APDU_Receive_0x79", "kCmdSet_encryptData_0x43",
                          kPowerDown});
}

// Replies that come as numbered blocks and are joined before decoding.
bool isJoinedFromBlocks(const std::string& name) {
    return isOneOf(name, {"kCmdSet_RequestAdvice_0x1B", "kCmdSet_ReversalData_0x19", "kCmdSet_BatchDataCapture_0x15",
                          "kCmdSet_TransactionLog_0x17", "kCmdSet_onRequestOnlineProcess_0x0F",
                          "kCmdSet_onRequestAuthorisation_0x95", "kCmdSet_onRequestFinancialTransaction_0x97",
                          "kCmdSet_onReturnFinancialConfirmationMessage_0x93", "kCmdSet_onReturnFailureMessage_0x4D",
                          "kCmdSet_getEmvCardData_0x2D", "kCmdSet_APDU_Receive_0x79"});
}

// Host requests whose reader reply follows their acknowledgement as a frame
// of its own (beyond those that wait for a separate result).
bool isAnsweredByItsReply(const std::string& sentName) {
    // These are the names of requests, not of replies: 0x2A is answered by 0x2B, 0x78 by 0x79.
    // handleAcceptedAck uses the list to start a new wait once the acknowledgement has stopped the
    // old one.
    return isOneOf(sentName, {"kCmdSet_getKsn_0x2A", "kCmdSet_PowerOnIcc_0x26", "kCmdSet_PowerOffIcc_0x28",
                              "kCmdSet_encryptPin_0x40", "kCmdSet_encryptData_0x42", "kCmdSet_APDU_Send_0x78",
                              "kCmdSet_CAPK_getCAPKList_0x60", "kCmdSet_CAPK_getCAPKDetail_0x64",
                              "kCmdSet_CAPK_findCAPKLocation_0x66", "kCmdSet_CAPK_updateCAPK_0x68",
                              "kCmdSet_CAPK_getEmvReportList_0x6A", "kCmdSet_CAPK_getEmvReport_0x6C"});
}

// For these three alone, joinBlocks may repeat an earlier result without asking the app.
bool isOnlineRequest(const std::string& name) {
    return isOneOf(name, {"kCmdSet_onRequestOnlineProcess_0x0F", "kCmdSet_onRequestAuthorisation_0x95",
                          "kCmdSet_onRequestFinancialTransaction_0x97"});
}

// Replies decoded from their own fixed positions (the dispatch table's
// single-frame rows, in its order).
bool isDecodedAsItStands(const std::string& name) {
    // A known reply missing from both this list and the block list ends in the ERCD_ELS error of
    // dispatch, unless dispatch handles it by name. A new single-frame decoder needs its entry
    // here.
    return isOneOf(name, {"kCmdSet_CheckCardStatus_0x7B", "kCmdSet_SelectApplicationList_0x07",
                          "kCmdSet_encryptData_0x43", "kCmdSet_Referral_0x1D", "kCmdSet_encryptPin_0x41",
                          "kCmdSet_VerifyID_0x45", "kCmdSet_EnteringPin_0x0B", "kCmdSet_TerminalTime_0x81",
                          "kCmdSet_RequestCheckOnlineConnectivity_0x0D", "kCmdSet_DisplayMessage_0x21",
                          "kCmdSet_ClearDisplayMessage_23", "kCmdSet_OutputEmvDevice3_GlobalEnum_TransactionResult_0x11",
                          "kCmdSet_GetDeviceInfo_0x09", "kCmdSet_SetAmount_0x05", "kCmdSet_FinalConfirm_0x25",
                          "kCmdSet_PowerOffIcc_0x29", "kCmdSet_PowerOnIcc_0x27", "kCmdSet_ReadTerminalSetting_0x49",
                          "kCmdSet_UpdateTerminalSetting_0x47", "kCmdSet_getKsn_0x2B", "kCmdSet_ExchangeApdu_0x77",
                          "kCmdSet_CAPK_getCAPKList_0x61", "kCmdSet_CAPK_getCAPKDetail_0x65",
                          "kCmdSet_CAPK_getEmvReportList_0x6B", "kCmdSet_CAPK_getEmvReport_0x6D",
                          "kCmdSet_CAPK_findCAPKLocation_0x67", "kCmdSet_CAPK_updateCAPK_0x69"});
}

// Gives two upper-case digits a byte, so 0x0A becomes "0A". A start at or beyond the end gives an
// empty text.
std::string hexOf(const Bytes& bytes, std::size_t from) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}
}  // namespace

// ---------------------------------------------------------------- payload

std::optional<std::uint8_t> C::Payload::byteAt(std::size_t index) const {
    if (index >= bytes_.size()) return std::nullopt;
    return bytes_[index];
}

std::optional<std::string> C::Payload::hexAt(std::size_t from, std::optional<std::size_t> count) const {
    // This test comes before the subtraction below, which would wrap to a huge unsigned number if
    // `from` lay past the end. A start exactly at the end is allowed and gives an empty text.
    if (from > bytes_.size()) return std::nullopt;
    const std::size_t n = count.value_or(bytes_.size() - from);
    // Comparing with the remaining length avoids an overflow of from + n. In a payload of 5 bytes,
    // position 3 without a count gives 2 bytes, while a count of 3 gives nullopt.
    if (n > bytes_.size() - from) return std::nullopt;
    return hexOf(Bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(from + n)),
                 0);
}

// ---------------------------------------------------------------- entry

void C::ZodIdiza0DecodeCommandData(const Value& frame) {
    // A value that is no dictionary is dropped here, before any acknowledgement or change of
    // state.
    const Dictionary* d = frame.ifDictionary();
    if (!d) return;
    // The mask brings a sign-extended ID back to one byte: -121 becomes 0x87. A frame without an
    // ID is treated as ID 0.
    const int cmdID = static_cast<int>(d->signedInteger("cCmdID").valueOr(0) & 0xFF);
    const Payload payload(d->bytes("commandPayload").valueOr(Bytes{}));
    const std::string receivedName = getCmdNameByCmdID(static_cast<std::uint8_t>(cmdID));
    std::string sentName;
    {
        // The received fields are stored and the name of the command in flight is read under one
        // lock, so the checks below compare this frame with the command that was current at its
        // arrival.
        std::lock_guard lock(data().mutex());
        data().setCurrReceivedCmdID(cmdID);
        data().setCurrReceivedCmdName(receivedName);
        data().setCurrReceivedResendByte(static_cast<int>(d->signedInteger("cResendByte").valueOr(0)));
        sentName = data().currCmdName();
    }
    // An unknown ID ends the request in flight and is not acknowledged. On the main queue the
    // controller is reset before the error is posted.
    if (receivedName.empty()) {
        ResetTimerAndResetTempData();
        platform::Scheduler::current()->mainQueue().post([this] {
            resetEmvDevice3_ZIOldProtocl_MainController();
            postError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                      "EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable - API do not recognize this command (ZodIdiza0)");
        });
        return;
    }
    if (receivedName != kPowerDown) performSelector_stopAudioAfterPressedHome(kBackgroundStopSeconds);
    // Acknowledged before any check, so that a frame dropped below is acknowledged too.
    if (receivedName != kAck && receivedName != kPowerDown) {
        // The acknowledgement holds the received ID and 00, so 0x0F is answered with 0F 00. It is
        // stored before the sending selector is queued. Acknowledgements themselves are left out,
        // or the two sides could go on acknowledging each other.
        data().setTempAckData(Bytes{static_cast<std::uint8_t>(cmdID), 0x00});
        channel()->addToThread(*this, CH3_GenericChannelController::kSendAndDecodeThreadName,
                               "GenerateAckWithDelay_NewThread");
    }
    if (isEmvFlowFrame(receivedName, sentName) && !isAlreadyStartEMV()) {
        // A reader still in an EMV exchange the host no longer runs: the
        // host's own request goes out again.
        stopTimerInAllThread();
        // Idle is set before the request is repeated. When the command in flight is neither the
        // card check nor the device info, nothing is sent again and the frame is simply dropped.
        updateControllerState("ZodIdiza0DecodeCommandData", kIdle);
        if (sentName == kCheckCard)
            checkCard();
        else if (sentName == kDeviceInfo)
            getDeviceInfo();
        return;
    }
    if (isReceivedDuplicatedCmd(receivedName)) return;
    if (receivedName == kAck) {
        handleAck(payload);
        return;
    }
    // The format is stored first, because the command that was held back for this check goes out
    // in the next step.
    if (receivedName == "kCmdSet_Init_0x51") {
        setCommandFormat(0);
        sendCommandAfterCheckedDeviceCommandFormat();
        return;
    }
    if (!keepsItsTimers(receivedName)) stopTimerInAllThread();
    // The flag belongs to the acknowledgement of the command just answered; it is cleared before
    // the decoder runs, since a decoder may lead to a new command.
    data().setIsReceivedAck(false);
    dispatch(receivedName, payload);
}

// A display message normally belongs to an exchange, but the reader may also send one while 0x2C
// reads card data. Without this exception it would be dropped as a leftover when no exchange is
// started.
bool C::isEmvFlowFrame(const std::string& receivedName, const std::string& sentName) const {
    if (isOutsideEmvFlow(receivedName)) return false;
    return !(receivedName == "kCmdSet_DisplayMessage_0x21" && sentName == "kCmdSet_getEmvCardData_0x2C");
}

void C::setCommandFormat(int commandFormat) {
    // One lock covers both entries, so code that takes the same mutex sees the format and the
    // product name change together.
    std::lock_guard lock(data().mutex());
    data().setUnifiedDeviceInfo("commandFormat", commandFormat);
    data().setUnifiedDeviceInfo("productName", "ZodIdiza");
}

void C::resetAndReport(int errorType, const std::string& errorMessage) {
    ResetTimerAndResetTempData();
    postError(errorType, errorMessage);
}

// The ID is written as two hex digits, so a short 0x0F frame is reported as "DataLengthNotMatch
// 0F".
void C::reportDataLengthNotMatch(int receivedCmdID) {
    resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError,
                   oldprotocl::withByte("EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch %02X",
                                        receivedCmdID));
}

void C::startWaitTimer(double seconds) { armReplyTimer(seconds, 0); }

// ---------------------------------------------------------------- acknowledgements

void C::handleAck(const Payload& payload) {
    // Byte 0 names the command being acknowledged and byte 1 is the reader's verdict. Both are
    // required; a shorter frame ends the request with a length error.
    const auto acknowledgedID = payload.byteAt(0);
    const auto status = payload.byteAt(1);
    if (!acknowledgedID || !status) {
        reportDataLengthNotMatch(EmvDevice3_OldProtocl_Common::kAckCmdID);
        return;
    }
    std::string sentName;
    int sentID = 0;
    {
        // Name and ID are copied as a pair, and the handlers below work on this copy even if the
        // current command changes meanwhile.
        std::lock_guard lock(data().mutex());
        sentName = data().currCmdName();
        sentID = data().currCmdID();
    }
    // A late acknowledgement of an earlier command must not end the one in flight.
    if (*acknowledgedID != 0x00 && (sentName.empty() || *acknowledgedID != sentID)) {
        // With 0x26 in flight, an acknowledgement of 0x2A ends here and the timer of 0x26 runs on.
        // ID 0x00 names no command and is let through to the status check.
        platform::logDebug("ZI0 acknowledgement of ID " + std::to_string(*acknowledgedID) + " ignored");
        return;
    }
    // Has to be set before the switch, because handleAcceptedAck asks
    // isWaitingResultCmdAndReceivedAck.
    data().setIsReceivedAck(true);
    switch (*status) {
        // Low battery still counts as accepted: the app is told and the command goes on. The
        // timers are stopped before handleAcceptedAck, as a later stop would end the wait it
        // starts.
        case 0xF5:
            stopTimerInAllThread();
            postToDelegate(Op::onZodIdiza0BatteryLow_, [](Delegate& d) { d.onZodIdiza0BatteryLow(EmvDevice3_GlobalEnum_BatteryStatus_Low); });
            handleAcceptedAck(sentName);
            break;
        case 0x00:
            stopTimerInAllThread();
            handleAcceptedAck(sentName);
            break;
        // No timer is stopped here, since handleRefusedAck decides that for each command.
        case 0xF1:
            handleRefusedAck(*acknowledgedID, sentName);
            break;
        case 0xF0:  // a bad check byte at the reader: the reply timer resends
        case 0xF2:
        case 0xF3:
        case 0xF4:
            break;
        // Unlike 0xF5, this status ends the command: its data is reset and no result is awaited.
        case 0xF6:
            ResetTimerAndResetTempData();
            postToDelegate(Op::onZodIdiza0BatteryLow_,
                           [](Delegate& d) { d.onZodIdiza0BatteryLow(EmvDevice3_GlobalEnum_BatteryStatus_CriticallyLow); });
            break;
        default:
            resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                           "EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable - Unknown command status 1");
            break;
    }
}

void C::handleAcceptedAck(const std::string& sentName) {
    // The reader has the clear PIN (and PAN): nothing resends them now.
    if (sentName == "kCmdSet_EnteringPin_0x0A" || sentName == "kCmdSet_encryptPin_0x40") wipeCommandData();
    if (sentName == "kCmdSet_getEmvCardData_0x2C") {
        stopTimerInAllThread();
        updateControllerState("handleAcceptedAck", kIdle);
        // The reader reads the card now: its kept card wait ends a reply that
        // never comes.
        startWaitTimer(static_cast<double>(data().tempCheckCardTimeout()) + kCardWaitMarginSeconds);
    }
    // The kept amount is cleared so that it does not slip into a later start. The app receives
    // true here, and false from handleRefusedAck when the reader declines the cancel.
    if (sentName == kCancelCheckCard) {
        stopTimerInAllThread();
        updateControllerState("handleAcceptedAck", kIdle);
        platform::Scheduler::current()->mainQueue().post([] { data().clearPresetAmountData(); });
        postToDelegate(Op::onZodIdiza0ReturnCancelCheckCardResult_,
                       [](Delegate& d) { d.onZodIdiza0ReturnCancelCheckCardResult(true); });
        return;
    }
    // A key update goes out in parts, each sent after the one before it is accepted. The index
    // counts from 1: with three parts and index 1, acceptance sends part 2, then part 3; the next
    // value 4 exceeds the size, and the code falls through to the wait for the final reply.
    if (sentName == "kCmdSet_CAPK_updateCAPK_0x68") {
        const int next = data().currSendEncryptDataIndex() + 1;
        data().setCurrSendEncryptDataIndex(next);
        if (static_cast<std::size_t>(next) <= data().tempEncryptDataInputArray().size()) {
            sendCommand_updateCAPK(next);
            return;
        }
    }
    if (isWaitingResultCmdAndReceivedAck()) {
        if (sentName == kCheckCard) {
            // A notice still pending is cancelled first, so a second acknowledgement within 0.2
            // seconds does not tell the app twice. Without a current queue there is nothing to
            // cancel.
            auto queue = platform::Scheduler::current()->currentQueue();
            if (queue) queue->cancelDelayedTask(this, "performSelector_onWaitingForCard");
            postAfterOnCurrentQueue(kWaitingForCardDelay, "performSelector_onWaitingForCard");
            updateControllerState("handleAcceptedAck", kIdle);
        } else {
            startWaitTimer(kResultWaitSeconds);
        }
    } else if (isAnsweredByItsReply(sentName)) {
        // The acknowledgement stopped the command's timer: the reply frame
        // still to come gets the same result wait, so that a reply lost on
        // the line ends the request instead of leaving it in flight.
        startWaitTimer(kResultWaitSeconds);
    }
}

// Apart from 0x87, 0x12 and 0x00, which are judged by the acknowledged ID, the choice rests on the
// command in flight; handleAck has already made sure that the two agree.
void C::handleRefusedAck(int acknowledgedID, const std::string& sentName) {
    if (acknowledgedID == 0x87) {
        // Older readers know only the plain start: run it with the kept
        // option; the time and connectivity requests then answer themselves.
        stopTimerInAllThread();
        updateControllerState("handleRefusedAck", kIdle);
        startEmv(data().tempEmvOption());
        // Must follow startEmv, whose resetEmvExchangeState sets this flag to false; set earlier,
        // it would be lost.
        data().setIsNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck(true);
        return;
    }
    // Refusing 0x12 is ignored without an error, and a running timer keeps going.
    if (acknowledgedID == 0x12) return;
    if (acknowledgedID == 0x00) {
        // A refusal that names no command can only concern the one in flight. When there is none,
        // it is dropped.
        if (!sentName.empty())
            resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError - Err00");
        return;
    }
    // A refused amount returns to idle without an error to the app; setAmount had already returned
    // true when it was sent.
    if (sentName == "kCmdSet_SetAmount_0x04") {
        stopTimerInAllThread();
        updateControllerState("handleRefusedAck", kIdle);
        return;
    }
    if (sentName == kCancelCheckCard) {
        stopTimerInAllThread();
        updateControllerState("handleRefusedAck", kIdle);
        platform::Scheduler::current()->mainQueue().post([] { data().clearPresetAmountData(); });
        postToDelegate(Op::onZodIdiza0ReturnCancelCheckCardResult_,
                       [](Delegate& d) { d.onZodIdiza0ReturnCancelCheckCardResult(false); });
        return;
    }
    resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, "EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable");
}

// ---------------------------------------------------------------- dispatch and blocks

void C::dispatch(const std::string& receivedName, const Payload& payload) {
    // A joined reply reaches decodeResult with its collected hex text, a single frame with an
    // empty one. Power-down has a branch of its own that does nothing, which keeps it out of the
    // error at the end.
    if (isJoinedFromBlocks(receivedName)) {
        joinBlocks(receivedName, payload);
    } else if (isDecodedAsItStands(receivedName)) {
        decodeResult(receivedName, payload, "");
    } else if (receivedName == kPowerDown) {
    } else if (receivedName == "kCmdSet_StartEMVResult_0x87") {
        stopTimerInAllThread();
        updateControllerState("dispatch", kIdle);
    } else {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError: ERCD_ELS");
    }
}

void C::joinBlocks(const std::string& receivedName, const Payload& payload) {
    const int cmdID = data().currReceivedCmdID();
    if (payload.size() == 0) {
        // For these two an empty payload is an answer in itself and goes to the decoder. For the
        // other block replies it ends the request without a result.
        if (receivedName == "kCmdSet_APDU_Receive_0x79" || receivedName == "kCmdSet_getEmvCardData_0x2D")
            decodeResult(receivedName, payload, "");
        else
            ResetTimerAndResetTempData();
        return;
    }
    const auto total = payload.byteAt(0);
    const auto index = payload.byteAt(1);
    if (!total || !index) {
        reportDataLengthNotMatch(cmdID);
        return;
    }
    std::string replyText;
    {
        std::lock_guard lock(data().mutex());
        // Zero or a negative value means that no reply is partly received. For a 0x0F reply of
        // three blocks arriving as 1, 2, 2, 3 the value goes from -15 to 1 and 2, the second 2 is
        // dropped as a repeat, and block 3 completes the text.
        const int last = data().currCmdBlockNum_OldProtocol();
        if (*index == last) return;                       // a repeat
        if (last > 0 && *index != last + 1) return;       // out of order: the wait timer ends the reply
        data().setCurrCmdBlockNum_OldProtocol(*index);
        // Clearing at block 1 removes text left from an earlier or broken-off reply, which would
        // otherwise stand in front of the new data.
        if (*index == 1) data().setTlvHexString("");
        // The first two bytes, total and index, are skipped, so just the data of the blocks is
        // joined.
        data().setTlvHexString(data().tlvHexString() + hexOf(payload.bytes(), 2));
        if (*index != *total) {
            startWaitTimer(kNextBlockWaitSeconds);
            return;
        }
        // Copied under the lock, because the decoder runs after its release.
        replyText = data().tlvHexString();
        // Any index may open the next reply.
        data().setCurrCmdBlockNum_OldProtocol(-cmdID);
    }
    // The entry method left the timers alone for these replies, so the wait for the next block has
    // to be ended here.
    stopTimerInAllThread();
    Array delivered = data().ignoreCmdArray();
    const bool isDelivered =
        std::any_of(delivered.begin(), delivered.end(), [&](const Value& v) { return v.ifText() && *v.ifText() == receivedName; });
    // All three conditions are needed. If the app has not answered yet, the repeated request goes
    // through the decoder once more.
    if (isDelivered && isOnlineRequest(receivedName) && data().isCalledSendOnlineProcessResult()) {
        // The reader asks again for a result the app already gave: send it
        // again without asking the app.
        cancelPendingOnlineResultAgain();
        // The pending resend was cancelled just before, so several repeats within 0.3 seconds lead
        // to one resend.
        postAfterOnCurrentQueue(kOnlineResultAgainDelay, "sendOnlineProcessResultAgain");
        return;
    }
    // A name is added once, however often its reply comes. The list lasts until the next start
    // empties it.
    if (!isDelivered) {
        delivered.push_back(Value(receivedName));
        data().setIgnoreCmdArray(std::move(delivered));
    }
    // The payload is that of the last block alone; the whole reply is in replyText.
    decodeResult(receivedName, payload, replyText);
}

}  // namespace trovix
