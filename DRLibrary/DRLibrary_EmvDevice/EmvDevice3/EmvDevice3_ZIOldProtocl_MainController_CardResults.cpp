// EmvDevice3_ZIOldProtocl_MainController: the decoders of a card read and an
// EMV transaction: the check-card result with its track data, the reader's
// requests (amount, application, PIN, time, connectivity, confirmation,
// identity), display texts, the EMV data records with their FF61 check, the
// referral, the transaction result and the card data. On
// "sendAndDecodeThread"; each ends in one delegate call, direct or through
// its delayed dispatcher. Card numbers and track data reach no log line.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Dispatch/Scheduler.h"

#include <cstdio>
#include <map>

namespace trovix {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZIOldProtocl_MainController;
using Op = EmvDevice3_ZIOldProtocl_MainControllerDelegate::Operation;
using Data = EmvDevice3_ZIOldProtocl_CmdTempData;

namespace {
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr int kDelayRequest = 1003;
constexpr int kDelayCardResult = 1006;
constexpr int kDelayTransactionResult = 1007;
// The longest pause allowed between two blocks of an application list; decodeApplicationList arms
// it anew for each block it still expects.
constexpr double kNextApplicationWaitSeconds = 2.0;
// Added to the app's card timeout in decodeDisplay: a timeout of 15 gives a wait of 25 seconds, so
// the reader can report its own timeout first.
constexpr double kCardWaitMarginSeconds = 10.0;
// Counted in bytes, not characters, so a multi-byte name could be cut inside a character.
constexpr std::size_t kApplicationNameLimit = 40;
constexpr std::uint8_t kNewCommandFormatByte = 0x80;

// The format must take exactly one int. Longer output would be truncated to 95 characters; the
// longest text built in these decoders has 82.
std::string formatted(const char* format, int value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Check-card status -> result number; 10 and above are errors.
int checkCardNumber(int status) {
    // Indexed by status, and not in strict order: status 5 gives 44 and status 6 gives 43.
    // Anything outside 0 to 9 gives -1.
    static const int numbers[] = {38, 39, 40, 41, 42, 44, 43, 45, 46, 47};
    return status >= 0 && status < 10 ? numbers[status] : -1;
}

// The table has gaps, so an unlisted byte gives nullopt rather than a guess. Byte 0 gives 82, byte
// 9 gives 91, byte 13 gives 90; 14 is absent because decodeTransactionResult handles it before
// asking.
std::optional<int> transactionNumber(int byte) {
    static const std::map<int, int> numbers{{0, 82}, {1, 83},  {2, 84},  {3, 85},  {4, 86},  {5, 87},  {6, 92},
                                            {7, 93}, {8, 94},  {9, 91},  {10, 95}, {11, 96}, {12, 97}, {13, 90},
                                            {20, 98}};
    auto it = numbers.find(byte);
    if (it == numbers.end()) return std::nullopt;
    return it->second;
}

// Messages 2 to 7 and 10 to 26 are shifted by 112, so 2 becomes 114 and 26 becomes 138. 27 and 31
// break the pattern, and the rest, such as 8 and 9, have no number.
std::optional<int> displayNumber(int message) {
    if ((message >= 2 && message <= 7) || (message >= 10 && message <= 26)) return 112 + message;
    if (message == 27) return 140;
    if (message == 31) return 139;
    return std::nullopt;
}

std::string withoutFF(std::string text) {
    // The search resumes at the place of the removal, so runs are consumed pair by pair: "4FFF12"
    // loses the two characters at position 1 and becomes "4F12". A single F stays.
    for (std::size_t at = text.find("FF"); at != std::string::npos; at = text.find("FF", at)) text.erase(at, 2);
    return text;
}
}  // namespace

// ---------------------------------------------------------------- check card

void C::decodeCheckCardResult(const std::string&, const Payload& payload, const std::string&) {
    // The reply has arrived, so its timeout and resend timers must not fire while it is being
    // decoded.
    stopTimerInAllThread();
    // A card result that comes before the card wait began ends the wait
    // before it is armed: no waiting report after the result, and no card
    // timeout once the check has ended.
    auto queue = platform::Scheduler::current()->currentQueue();
    if (queue) queue->cancelDelayedTask(this, "performSelector_onWaitingForCard");
    // A result is accepted only while the check-card command is the current one. A late or
    // repeated frame just sets the state to idle and does not reach the app.
    if (data().currCmdName() != "kCmdSet_CheckCardStatus_0x7A") {
        updateControllerState("decodeCheckCardResult", kIdle);
        return;
    }
    auto unknownStatus = [this](int status) {
        updateControllerState("decodeCheckCardResult", kIdle);
        postError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                  formatted("EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable - Unknown command status ZI-%02X", status));
    };
    // A frame marked with this status byte is refused without looking at the payload, and 0xFF
    // stands in for the card status in the error text.
    if (data().currReceivedResendByte() == kNewCommandFormatByte) {
        unknownStatus(0xFF);
        return;
    }
    // An empty payload has no status byte and is reported as a length mismatch.
    const auto status = payload.byteAt(0);
    if (!status) {
        reportDataLengthNotMatch(0x7B);
        return;
    }
    if (*status > 10) {
        unknownStatus(*status);
        return;
    }
    // Any card data already stored is dropped and a result still waiting for delivery is
    // cancelled, so the app gets the error alone and not an older card after it.
    if (*status == 10) {
        updateControllerState("decodeCheckCardResult", kIdle);
        data().setCardDataDict({});
        if (queue) queue->cancelDelayedTask(this, "performSelector_onReturnCheckCardResult");
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput");
        return;
    }
    // Status 1 keeps the check-card name current, so a further result frame still passes the name
    // test above. Every other status clears it, which makes later result frames stale.
    if (*status != 1) {
        // A following start of an EMV transaction begins a clean history.
        std::lock_guard lock(data().mutex());
        data().setCurrCmdName("");
        data().setCurrReceivedCmdName("");
        channel()->clearCommandHistory();
    }
    // The status is 0 to 9 by now, so the -1 of checkCardNumber cannot occur.
    const int number = checkCardNumber(*status);
    Dictionary card;
    // These numbers come from statuses 4, 7 and 8, the ones whose payload carries track data
    // behind the status byte.
    if (number == 42 || number == 45 || number == 46) {
        // Skips the status byte; the payload has at least that one byte, as checked above.
        const Bytes packet(payload.bytes().begin() + 1, payload.bytes().end());
        // A packet that cannot be decoded becomes an empty dictionary, and the result is still
        // delivered, just without card fields. Only an explicit "Error" entry turns it into a
        // communication error.
        Dictionary decoded = channel()->decodeTrackDataPacketFormat(packet).value_or(Dictionary{});
        if (const Value* error = decoded.get("Error")) {
            const std::string* text = error->ifText();
            resetAndReport(EmvDevice3_GlobalEnum_ErrorType_CommError,
                           "EmvDevice3_GlobalEnum_ErrorType_CommError - " + (text ? *text : std::string()));
            return;
        }
        // These fields are removed before the card is stored, so the app does not receive them.
        for (const char* key : {"cardHolderName", "track1length", "track2length", "track3length"}) decoded.remove(key);
        const std::string serviceCode = decoded.textOr("serviceCode");
        // A service code has three digits; a four-character one loses its last character, so
        // "2010" becomes "201". Other lengths pass unchanged.
        if (serviceCode.size() == 4) decoded.set("serviceCode", serviceCode.substr(0, 3));
        card = std::move(decoded);
    } else {
        updateControllerState("decodeCheckCardResult", kIdle);
    }
    {
        // The dispatcher gets only a name and a delay, so the result and card must be in place
        // before it is scheduled. Both are set under one lock so that a reader holding it sees a
        // matching pair.
        std::lock_guard lock(data().mutex());
        data().setCheckCardResult(number);
        data().setCardDataDict(std::move(card));
    }
    performDispatcher("performSelector_onReturnCheckCardResult", kDelayCardResult);
}

// ---------------------------------------------------------------- requests

void C::decodeSetAmountRequest(const std::string&, const Payload&, const std::string&) {
    stopTimerInAllThread();
    // A missing preset is treated like an empty one, and both lead to asking the app.
    const Dictionary preset = data().amountDataDict().dictionary(Data::kPresetAmountKey).valueOr(Dictionary{});
    if (!preset.empty()) {
        // The app gave the amount before the reader asked: it answers at once.
        Dictionary amounts = data().amountDataDict();
        // The reader's question is being answered here, so it must not stay marked as waiting for
        // an amount.
        amounts.remove(Data::kRequestSetAmountByDeviceKey);
        data().setAmountDataDict(std::move(amounts));
        // If no payload can be built from the preset, control falls through and the app is asked
        // instead.
        if (const auto payload = getAmountPayload_CompletedAmount_StartEmvOrSetAmount(preset)) {
            sendInSlot("kCmdSet_SetAmount_0x04", *payload);
            return;
        }
    }
    // Held over the read, change and write of the amounts, so a change from another thread under
    // the same lock is not lost. The flag set here records that the reader is waiting for an
    // amount.
    std::lock_guard lock(data().mutex());
    Dictionary amounts = data().amountDataDict();
    amounts.set(Data::kRequestSetAmountByDeviceKey, true);
    data().setAmountDataDict(std::move(amounts));
    performDispatcher("performSelector_onRequestSetAmount", kDelayRequest);
}

// Collects a list sent as numbered blocks: byte 0 is the total, byte 1 the block's index, the rest
// a name. With a total of 3, block 1 empties the list, blocks 2 and 3 add one name each, and block
// 3 triggers the delivery of both.
void C::decodeApplicationList(const std::string&, const Payload& payload, const std::string&) {
    const std::string sentName = data().currCmdName();
    // A list is accepted for a card-data request, for an application selection, or while an EMV
    // transaction runs; otherwise it is dropped.
    if (sentName != "kCmdSet_getEmvCardData_0x2C" && sentName != "kCmdSet_SelectApplicationList_0x06" &&
        !isAlreadyStartEMV()) {
        updateControllerState("decodeApplicationList", kIdle);
        return;
    }
    const auto total = payload.byteAt(0);
    const auto index = payload.byteAt(1);
    if (!total || !index) {
        reportDataLengthNotMatch(0x07);
        return;
    }
    std::unique_lock lock(data().mutex());
    const int last = data().currCmdBlockNum_OldProtocol();
    // With block 2 stored last, another 2 is a repeat and 4 skips one, so only 3 is accepted. When
    // the stored number is zero or negative no list is in progress and the order test does not
    // apply.
    if (*index == last || (last > 0 && *index != last + 1)) {
        // A repeat, or out of order: dropped. The timers stopped with this
        // frame, so the list in progress waits for its next block anew.
        lock.unlock();
        // Started after the lock is released, as at the other waits in this method, so the timer
        // code does not run under the data lock.
        if (last > 0) startWaitTimer(kNextApplicationWaitSeconds);
        return;
    }
    data().setNumOfApplicationList(*total);
    data().setCurrCmdBlockNum_OldProtocol(*index);
    if (*index == 1) {
        data().setSelectApplicationArray({});
        lock.unlock();
        // The first block names no application; the wait ends a list that
        // never brings one.
        startWaitTimer(kNextApplicationWaitSeconds);
        return;
    }
    std::string name;
    // The name starts behind the two header bytes and ends at the first zero byte, at 40 bytes or
    // at the end of the payload. An empty name is still added, which keeps positions in the list
    // aligned with the blocks.
    for (std::size_t i = 2; i < payload.size() && name.size() < kApplicationNameLimit; ++i) {
        const std::uint8_t c = payload.bytes()[i];
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    Array names = data().selectApplicationArray();
    names.push_back(Value(name));
    data().setSelectApplicationArray(std::move(names));
    if (*index != *total) {
        lock.unlock();
        startWaitTimer(kNextApplicationWaitSeconds);
        return;
    }
    // A negative number marks the list as finished, so the order test is off and the next list can
    // begin with its block 1.
    data().setCurrCmdBlockNum_OldProtocol(-0x07);
    lock.unlock();
    // The wait for another block must end before delivery, or it would time out while the user is
    // choosing.
    stopTimerInAllThread();
    performDispatcher("performSelector_onRequestSelectApplication", kDelayCardResult);
}

// Passes the reader's request to the app through a delayed dispatcher, or answers it here. With
// the auto-skip flag set, the time and connectivity requests are answered without the app; PIN,
// identity and final confirmation always go to it. A name not listed only stops the timers.
void C::decodeAppRequest(const std::string& receivedName, const Payload& payload, const std::string&) {
    stopTimerInAllThread();
    const bool answersItself = data().isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck();
    if (receivedName == "kCmdSet_EnteringPin_0x0B") {
        performDispatcher("performSelector_onRequestPinEntry", kDelayRequest);
    } else if (receivedName == "kCmdSet_VerifyID_0x45") {
        // Stored because the dispatcher takes no argument; unreadable hex becomes an empty string.
        data().setTlvHexString(payload.hexAt(0).value_or(""));
        performDispatcher("performSelector_onRequestVerifyID", kDelayRequest);
    } else if (receivedName == "kCmdSet_FinalConfirm_0x25") {
        performDispatcher("performSelector_onRequestFinalConfirm", kDelayRequest);
    } else if (receivedName == "kCmdSet_TerminalTime_0x81") {
        if (!answersItself) {
            performDispatcher("performSelector_onRequestTerminalTime", kDelayRequest);
            return;
        }
        // After the fallback start the time of the refused start answers.
        updateControllerState("decodeAppRequest", kIdle);
        // Taken out and cleared before sending, so the saved time serves one answer only.
        const std::string time = data().tempTerminalTime();
        data().setTempTerminalTime("");
        sendTerminalTime(time);
    } else if (receivedName == "kCmdSet_RequestCheckOnlineConnectivity_0x0D") {
        if (!answersItself) {
            performDispatcher("performSelector_onRequestCheckServerConnectivity", kDelayRequest);
            return;
        }
        // The state returns to idle before the answer is sent, as in the time branch, because the
        // answer is a new command.
        updateControllerState("decodeAppRequest", kIdle);
        sendServerConnectivity(true);
    }
}

void C::decodeDisplay(const std::string& receivedName, const Payload& payload, const std::string&) {
    stopTimerInAllThread();
    // The reader shows its texts while it reads the card for a card-data
    // request: the card wait goes on.
    if (data().currCmdName() == "kCmdSet_getEmvCardData_0x2C")
        startWaitTimer(static_cast<double>(data().tempCheckCardTimeout()) + kCardWaitMarginSeconds);
    // Handled before the message byte is read, so a clear request without a payload is not
    // reported as a length mismatch.
    if (receivedName == "kCmdSet_ClearDisplayMessage_23") {
        updateControllerState("decodeDisplay", kIdle);
        postToDelegate(Op::onZodIdiza0RequestClearDisplay, [](Delegate& d) { d.onZodIdiza0RequestClearDisplay(); });
        return;
    }
    const auto message = payload.byteAt(0);
    if (!message) {
        reportDataLengthNotMatch(0x21);
        return;
    }
    updateControllerState("decodeDisplay", kIdle);
    // A message without a number is dropped silently; the state has already gone to idle.
    if (const auto number = displayNumber(*message))
        postToDelegate(Op::onZodIdiza0RequestDisplayText_, [n = *number](Delegate& d) { d.onZodIdiza0RequestDisplayText(n); });
}

// ---------------------------------------------------------------- EMV data

std::string C::validateFormat61(const std::string& tlv) const {
    // Text that is too short or does not start with FF61 is returned unchanged and unchecked.
    if (tlv.size() <= 9 || tlv.compare(0, 4, "FF61") != 0) return tlv;
    // Returned in place of the data, so the delegate gets this text through the normal data
    // callback and not as an error.
    static const std::string invalid = "Invalid FID 61 checksum";
    // Dropping the leading FF leaves tag 61, a two-byte length, the value and one check byte. For
    // "FF610002ABCD" plus a check byte, the length is 2, the value is the four digits from
    // position 6, "ABCD", and the check byte is at position 10.
    const std::string record = tlv.substr(2);
    const std::size_t length = channel()->hexStringToInt(record.substr(2, 4));
    // Two digits of tag, four of length and two of check make the 8; the record in the example
    // needs 2 * 2 + 8 = 12 digits. This also guarantees that pop_back below has a byte to remove.
    if (record.size() < 2 * length + 8) return invalid;
    const std::string value = record.substr(6, 2 * length);
    const std::uint8_t check = static_cast<std::uint8_t>(channel()->hexStringToInt(record.substr(6 + 2 * length, 2)));
    Bytes covered = channel()->hexStringToBytes(record);
    // The checksum runs over tag and length as well as the value, here 61 00 02 AB CD, but not
    // over the check byte itself.
    covered.pop_back();
    return channel()->isChecksumValid_Crc8(covered, check) ? value : invalid;
}

void C::decodeEmvData(const std::string& receivedName, const Payload&, const std::string& replyText) {
    if (receivedName == "kCmdSet_onRequestOnlineProcess_0x0F" || receivedName == "kCmdSet_onRequestAuthorisation_0x95" ||
        receivedName == "kCmdSet_onRequestFinancialTransaction_0x97") {
        // The app now has to reach its server, so a pending background stop is replaced by one ten
        // seconds from now. It takes effect only if the app is in the background at that time.
        performSelector_stopAudioAfterPressedHome(10.0);
        data().setTlvHexString(replyText);
        performDispatcher("performSelector_onRequestOnlineProcess", kDelayCardResult);
        return;
    }
    // The remaining records need no answer through a dispatcher: the state goes idle and the
    // delegate is called directly. Reversal and batch data pass through validateFormat61, while
    // advice and log text go out as received.
    updateControllerState("decodeEmvData", kIdle);
    if (receivedName == "kCmdSet_ReversalData_0x19") {
        postToDelegate(Op::onZodIdiza0ReturnReversalData_,
                       [text = validateFormat61(replyText)](Delegate& d) { d.onZodIdiza0ReturnReversalData(text); });
    } else if (receivedName == "kCmdSet_RequestAdvice_0x1B") {
        postToDelegate(Op::onZodIdiza0RequestAdviceProcess_,
                       [replyText](Delegate& d) { d.onZodIdiza0RequestAdviceProcess(Value(replyText)); });
    } else if (receivedName == "kCmdSet_TransactionLog_0x17") {
        postToDelegate(Op::onZodIdiza0ReturnTransactionLog_,
                       [replyText](Delegate& d) { d.onZodIdiza0ReturnTransactionLog(Value(replyText)); });
    } else {
        // Any other name routed to this decoder is delivered as batch data.
        postToDelegate(Op::onZodIdiza0ReturnBatchData_,
                       [text = validateFormat61(replyText)](Delegate& d) { d.onZodIdiza0ReturnBatchData(text); });
    }
}

void C::decodeReferral(const std::string&, const Payload& payload, const std::string&) {
    stopTimerInAllThread();
    // Every "FF" of the text goes, across byte boundaries too, as the reader's
    // referral is read.
    const std::string pan = withoutFF(payload.hexAt(0).value_or(""));
    updateControllerState("decodeReferral", kIdle);
    postToDelegate(Op::onZodIdiza0RequestReferProcess_, [pan](Delegate& d) { d.onZodIdiza0RequestReferProcess(Value(pan)); });
}

// ---------------------------------------------------------------- results

void C::decodeTransactionResult(const std::string&, const Payload& payload, const std::string&) {
    stopTimerInAllThread();
    // A result shows that the reader has moved on, so a scheduled repeat of the online answer must
    // not be sent into the finished transaction.
    cancelPendingOnlineResultAgain();
    const auto byte = payload.byteAt(0);
    if (!byte) {
        reportDataLengthNotMatch(0x11);
        return;
    }
    // Tested before the table lookup, which has no entry for 14 and would report it as an unknown
    // result.
    if (*byte == 14) {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput");
        return;
    }
    const auto number = transactionNumber(*byte);
    // Byte 15, for example, has no entry and is reported as an unknown result with "(0F)".
    if (!number) {
        resetAndReport(EmvDevice3_GlobalEnum_ErrorType_Unknown,
                       formatted("EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown transaction result (%02X)", *byte));
        return;
    }
    // Saved first, since the dispatcher reads the result from here when its delay has passed.
    data().setTempTransactionResultData(Dictionary{{"TransactionResult", *number}});
    performDispatcher("performSelector_onReturnTransactionResult", kDelayTransactionResult);
}

// A number with an odd count of digits is padded with F to fill its last byte. One trailing F is
// removed, so "12345F" becomes "12345"; a lone "F" and an empty string stay as they are.
std::string C::cardNumberOfC4(const std::string& c4) {
    std::string number = c4;
    if (number.size() > 1 && number.back() == 'F') number.pop_back();
    return number;
}

void C::decodeCardData(const std::string& receivedName, const Payload&, const std::string& replyText) {
    stopTimerInAllThread();  // the card wait; an empty reply comes without the join, which stops it
    updateControllerState("decodeCardData", kIdle);
    {
        // The list of delivered names is read, extended and written back under one lock, and a
        // name already in it is not added again.
        std::lock_guard lock(data().mutex());
        Array delivered = data().ignoreCmdArray();
        bool listed = false;
        for (const Value& v : delivered) listed = listed || (v.ifText() && *v.ifText() == receivedName);
        if (!listed) delivered.push_back(Value(receivedName));
        data().setIgnoreCmdArray(std::move(delivered));
        data().setCurrCmdBlockNum_OldProtocol(-10000);
    }
    // Lets the audio end a second later if the app is in the background by then, without a timeout
    // error, because the data has been delivered.
    postQuietStop();
    if (isUsingGetEmvCardNumber()) {
        // Cleared before reporting, so the flag covers a single request and the next card data is
        // delivered in full.
        setIsUsingGetEmvCardNumber(false);
        std::string number;
        // An empty reply, or one without tag C4, gives an empty number; the delegate is called
        // either way, so the app's request does not stay open.
        if (!replyText.empty()) {
            const Dictionary tlv = channel()->convertTlvHexStringToDict(replyText);
            number = cardNumberOfC4(tlv.textOr("C4"));
        }
        postToDelegate(Op::onZodIdiza0ReturnEmvCardNumber_, [number](Delegate& d) { d.onZodIdiza0ReturnEmvCardNumber(number); });
        return;
    }
    postToDelegate(Op::onZodIdiza0ReturnEmvCardDataResult_,
                   [replyText](Delegate& d) { d.onZodIdiza0ReturnEmvCardDataResult(replyText); });
}

}  // namespace trovix
