// EmvDevice3_ZROldProtocl_MainController: the decoders of a card
// transaction's frames: check-card result, application records, the
// reader's requests (amount, PIN, time, connectivity, confirmation, identity
// check, display), EMV data records, the transaction result, card data and
// the phone number. Each reads its fixed positions through FramePayload and
// ends in one delegate call, on the main queue or through a dispatcher.
// Card data, tracks and PIN blocks go to the delegate only, never to a log.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Dispatch/Scheduler.h"

#include <cstdio>
#include <cstdlib>

namespace trovix {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZROldProtocl_MainController;
using Op = EmvDevice3_ZROldProtocl_MainControllerDelegate::Operation;

namespace {
using oldprotocl::withByte;
using oldprotocl::textFrom;
using oldprotocl::textAt;
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr int kWaiting = EmvDevice3_MainController::kState_WaitingForResponse;


}  // namespace

// ---------------------------------------------------------------- tables

std::optional<int> C::checkCardResultFor(int readerByte) {
    // 5 and 6 are swapped against the byte order.
    static const int results[] = {38, 39, 40, 41, 42, 44, 43, 45};
    // Bytes from 8 up have no card result. decodeCheckCardResult handles 10 before it asks this
    // table, and 11 after the table has given nothing.
    if (readerByte < 0 || readerByte > 7) return std::nullopt;
    return results[readerByte];
}

// Most messages are a fixed shift of 112, so 2 gives 114 and 26 gives 138. The three at the end
// break the pattern: 27 gives 140 but 31 gives 139. Message 8 and other gaps yield nothing.
std::optional<int> C::displayTextFor(int message) {
    if ((message >= 2 && message <= 7) || (message >= 9 && message <= 26)) return 112 + message;
    if (message == 27) return 140;
    if (message == 31) return 139;
    if (message == 33) return 141;
    return std::nullopt;
}

// The reader's bytes have gaps, so pairs are searched and no index is used: 0x14 gives 98, while
// 0x0E gives nothing. Two bytes, 0x01 and 0x08, share the number 83, so the reader's byte cannot
// be recovered from a result.
std::optional<int> C::transactionResultFor(int readerByte) {
    static const std::pair<int, int> results[] = {{0x00, 82}, {0x01, 83}, {0x02, 84}, {0x03, 85}, {0x04, 86}, {0x05, 87},
                                                  {0x06, 88}, {0x07, 89}, {0x08, 83}, {0x09, 91}, {0x0A, 95}, {0x0B, 96},
                                                  {0x0C, 97}, {0x0D, 90}, {0x14, 98}, {0x16, 99}};
    for (const auto& [byte, result] : results)
        if (byte == readerByte) return result;
    return std::nullopt;
}

// ---------------------------------------------------------------- multi-block replies

void C::decodeBlockReply(const DecodedFrame& frame) {
    const std::string& name = frame.receivedName;
    // A copy, because the delegate callbacks below capture the text and run after this frame has
    // been handled.
    const std::string reply = frame.replyText;
    if (name == "kCmdSet_CheckCardStatus_0x7B") return decodeCheckCardResult(reply);
    if (name == "kCmdSet_SelectApplicationList_0x07") return decodeApplicationRecord(reply);
    if (name == "kCmdSet_APDU_Receive_0x79") return decodeApdu(reply);
    if (name == "kCmdSet_getEmvCardData_0x2D") {
        // An empty reply resets the block number to -10000. The delegate is still called, with an
        // empty text.
        if (frame.payload.empty()) data().setCurrCmdBlockNum_OldProtocol(-10000);
        updateControllerState("EMV card data", kIdle);
        postToDelegate(Op::onZodeRer0ReturnEmvCardDataResult_,
                       [reply](Delegate& d) { d.onZodeRer0ReturnEmvCardDataResult(reply); });
        return;
    }
    if (name == "kCmdSet_onRequestOnlineProcess_0x0F" || name == "kCmdSet_onRequestAuthorisation_0x95" ||
        name == "kCmdSet_onRequestFinancialTransaction_0x97") {
        // This group and the two after it pass the joined text on without touching the controller
        // state here. A name that matches none of them is ignored.
        postToDelegate(Op::onZodeRer0RequestOnlineProcess_,
                       [reply](Delegate& d) { d.onZodeRer0RequestOnlineProcess(reply); });
    } else if (name == "kCmdSet_ReversalData_0x19") {
        postToDelegate(Op::onZodeRer0ReturnReversalData_, [reply](Delegate& d) { d.onZodeRer0ReturnReversalData(reply); });
    } else if (name == "kCmdSet_BatchDataCapture_0x15" || name == "kCmdSet_onReturnFinancialConfirmationMessage_0x93" ||
               name == "kCmdSet_onReturnFailureMessage_0x4D") {
        postToDelegate(Op::onZodeRer0ReturnBatchData_, [reply](Delegate& d) { d.onZodeRer0ReturnBatchData(reply); });
    }
}

void C::decodeCheckCardResult(const std::string& replyText) {
    // The card wait has not started yet when the result comes at once: it
    // would time the finished check out later.
    if (auto queue = platform::Scheduler::current()->currentQueue())
        queue->cancelDelayedTask(this, "performSelector_onWaitingForCard");
    const Bytes reply = platform::bytesFromHex(replyText);
    const FramePayload payload(reply);
    const auto readerByte = payload.byteAt(0);
    if (!readerByte) return reportShortFrame(0x7B);
    // 10 means that the check was cancelled. It has its own callback and no entry in the result
    // table, so it must be caught before the lookup.
    if (*readerByte == 10) {
        updateControllerState("check card cancelled", kIdle);
        postToDelegate(Op::onZodeRer0ReturnCancelCheckCardResult_,
                       [](Delegate& d) { d.onZodeRer0ReturnCancelCheckCardResult(true); });
        return;
    }
    const auto result = checkCardResultFor(*readerByte);
    // Byte 11 is a key error and gets the communication error type, with "ZR-01-0B" in its text.
    // The other bytes without an entry, such as 8, 9 or 12, are reported as unknown.
    if (!result) {
        updateControllerState("check card result", kIdle);
        if (*readerByte == 11)
            postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                      withByte("EmvDevice3_GlobalEnum_ErrorType_CommError - Key Error (ZR-01-%02X)", *readerByte));
        else
            postError(EmvDevice3_GlobalEnum_ErrorType_Unknown,
                      withByte("EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status (ZR-01-%02X)", *readerByte));
        return;
    }
    const int number = *result;
    // Only 42 and 45, from reader bytes 4 and 7, come with card data. The other results go out
    // with no dictionary, so the delegate must accept its absence.
    if (number != 42 && number != 45) {
        updateControllerState("check card result", kIdle);
        postToDelegate(Op::onZodeRer0ReturnCheckCardResult_cardDataDict_,
                       [number](Delegate& d) { d.onZodeRer0ReturnCheckCardResult(number, std::nullopt); });
        return;
    }
    // The track packet starts after the result byte. Decoding can fail in two ways, with no
    // dictionary at all or with one holding an "Error" text, and both end the exchange.
    const auto decoded = channel()->decodeTrackDataPacketFormat(payload.range(1));
    if (!decoded || decoded->contains("Error")) {
        const std::string text = decoded ? decoded->textOr("Error") : std::string("Unknown track data format");
        ResetTimerAndResetTempData();
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError - " + text);
        return;
    }
    const Dictionary card = cardDataForApp(*decoded);
    updateControllerState("check card swiped", kIdle);
    channel()->clearCommandHistory();
    postToDelegate(Op::onZodeRer0ReturnCheckCardResult_cardDataDict_,
                   [number, card](Delegate& d) { d.onZodeRer0ReturnCheckCardResult(number, card); });
}

// The app gets a reduced copy of the decoded tracks: the holder's name and the track lengths are
// taken out, and the other entries pass unchanged. The input is not modified.
Dictionary C::cardDataForApp(const Dictionary& decoded) {
    Dictionary card = decoded;
    // The track decoder writes the name under both spellings.
    for (const char* key : {"cardHolderName", "cardholderName", "track1length", "track2length", "track3length",
                            "serviceCode"})
        card.remove(key);
    // The service code is read from the untouched input, since the copy has just lost it. Four
    // characters lose the first, so "0201" becomes "201"; other lengths are kept as they are.
    if (const auto code = decoded.text("serviceCode"))
        card.set("serviceCode", code.value().size() == 4 ? code.value().substr(1) : code.value());
    return card;
}

void C::decodeApplicationRecord(const std::string& replyText) {
    const Bytes reply = platform::bytesFromHex(replyText);
    const FramePayload record(reply);
    const auto count = record.byteAt(0);
    const auto index = record.byteAt(1);
    // Without both the count and the index the record cannot be placed in the list, so the whole
    // selection ends with an error.
    if (!count || !index) {
        ResetTimerAndResetTempData();
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                  "EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 07");
        return;
    }
    std::string name;
    // The name fills at most 40 bytes after the two header bytes and ends at the first zero byte,
    // so padding does not reach the app.
    for (std::uint8_t c : record.range(2, 40)) {
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    std::optional<Array> complete;
    {
        // The number of the last record and the list of names must change together; the lock keeps
        // two records from being judged against the same old number.
        std::lock_guard lock(data().mutex());
        const int last = data().currCmdBlockNum_OldProtocolForSelectApplication();
        // A repeated record is dropped without an error, so its name cannot appear twice.
        if (*index == last) return;
        // Once a list is running, only the next number is taken: after record 2 that is 3, and a 4
        // is ignored. With a stored number of 0 or less no order is enforced.
        if (last > 0 && *index != last + 1) return;
        data().setNumOfApplicationList(*count);
        data().setCurrCmdBlockNum_OldProtocolForSelectApplication(*index);
        // Record 1 only opens the list, and its own text is not added. Names come from record 2
        // on, so a count of 4 gives the app 3 names.
        if (*index == 1) {
            data().setSelectApplicationArray({});
            return;
        }
        Array names = data().selectApplicationArray();
        names.push_back(name);
        data().setSelectApplicationArray(names);
        if (*index == *count) {
            // The value is below 1, so the first record of the next selection is neither taken for
            // a repeat nor held to this list's order.
            data().setCurrCmdBlockNum_OldProtocolForSelectApplication(-7);
            complete = names;
        }
    }
    if (!complete) {
        // The list is still incomplete, so the wait is started again for the next record.
        startWaitTimer(2.0);
        return;
    }
    updateControllerState("application list", kIdle);
    postToDelegate(Op::onZodeRer0RequestSelectApplication_,
                   [list = *complete](Delegate& d) { d.onZodeRer0RequestSelectApplication(list); });
}

// ---------------------------------------------------------------- requests

void C::decodeEmvRequest(const DecodedFrame& frame) {
    const std::string& name = frame.receivedName;
    const FramePayload payload(frame.payload);
    if (name == "kCmdSet_VerifyID_0x45") {
        stopTimerInAllThread();
        // The dispatcher takes no argument, so the text is stored before it is scheduled. It sets
        // the idle state and passes the text on.
        data().setCmdPayloadString(frame.replyText);
        performNamedAfter("performSelector_onRequestVerifyID", 0.0);
    } else if (name == "kCmdSet_EnteringPin_0x0B") {
        // The controller stays in the waiting state here, whereas the time, connectivity and
        // display requests below set it idle.
        updateControllerState("PIN request", kWaiting);
        postToDelegate(Op::onZodeRer0RequestPinEntry, [](Delegate& d) { d.onZodeRer0RequestPinEntry(); });
    } else if (name == "kCmdSet_TerminalTime_0x81") {
        updateControllerState("terminal time request", kIdle);
        postToDelegate(Op::onZodeRer0RequestTerminalTime, [](Delegate& d) { d.onZodeRer0RequestTerminalTime(); });
    } else if (name == "kCmdSet_RequestCheckOnlineConnectivity_0x0D") {
        updateControllerState("connectivity request", kIdle);
        postToDelegate(Op::onZodeRer0RequestCheckServerConnectivity,
                       [](Delegate& d) { d.onZodeRer0RequestCheckServerConnectivity(); });
    } else if (name == "kCmdSet_ClearDisplayMessage_23") {
        updateControllerState("clear display", kIdle);
        postToDelegate(Op::onZodeRer0RequestClearDisplay, [](Delegate& d) { d.onZodeRer0RequestClearDisplay(); });
    } else if (name == "kCmdSet_DisplayMessage_0x21") {
        const auto message = payload.byteAt(0);
        if (!message) return reportShortFrame(frame.cmdID);
        updateControllerState("display", kIdle);
        // A message without a text number still sets the controller idle, but the delegate is not
        // called.
        if (const auto text = displayTextFor(*message))
            postToDelegate(Op::onZodeRer0RequestDisplayText_,
                           [number = *text](Delegate& d) { d.onZodeRer0RequestDisplayText(number); });
    } else if (name == "kCmdSet_OutputTransactionResult_0x11") {
        const auto readerByte = payload.byteAt(0);
        if (!readerByte) return reportShortFrame(frame.cmdID);
        const auto result = transactionResultFor(*readerByte);
        // An unknown byte ends the transaction with an error. No result is stored and the result
        // dispatcher is not scheduled, so the delegate gets no transaction result.
        if (!result) {
            ResetTimerAndResetTempData();
            postError(EmvDevice3_GlobalEnum_ErrorType_Unknown,
                      withByte("EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown transaction result (%02X)", *readerByte));
            return;
        }
        // The number travels through shared data: the dispatcher's callback reads it from there on
        // the main queue.
        data().setTempTransactionResultData(Dictionary{{"TransactionResult", *result}});
        performNamedAfter("performSelector_onReturnTransactionResult", 0.2);
    }
}

void C::decodeSetAmountRequest(const DecodedFrame& frame) {
    // The first two digits are read as a decimal number, so "01" is version 1. Text without digits
    // gives 0, which selects the plain amount format below.
    const int version = static_cast<int>(std::strtol(textAt(frame.replyText, 0, 2).c_str(), nullptr, 10));
    bool askApp = false;
    bool sendPreset = false;
    Bytes presetPayload;
    {
        // Under the lock it is only decided what to do. Sending and calling the app follow after
        // its release, based on the local flags.
        std::lock_guard lock(data().mutex());
        data().setSetAmountCommandFormatVersion(version);
        if (!data().presetAmountCmdData().empty()) {
            data().setIsRequestSetAmountByDevice(false);
            // The payload must be copied before the preset is cleared below. Version 0 takes the
            // plain form; any higher version takes the one with currency characters.
            presetPayload = version > 0 ? data().presetAmountCmdDataWithCurrencyCharacters() : data().presetAmountCmdData();
            // A preset serves one request. If the reader asks again, the app is asked.
            data().clearPresetAmountData();
            sendPreset = true;
        } else if (!data().isRequestSetAmountByDevice()) {
            // The flag marks that the app has been asked, so a repeated request from the reader
            // does not ask it twice.
            data().setIsRequestSetAmountByDevice(true);
            askApp = true;
        }
    }
    if (sendPreset) {
        // Command name and payload are put in place first, because the next call builds the frame
        // from that stored data. False means that this is not a resend.
        setCommandInFlight("kCmdSet_SetAmount_0x04", presetPayload);
        GenerateCommandUsingTempDataWithIsResendStatus(false);
    } else if (askApp) {
        updateControllerState("amount request", kIdle);
        postToDelegate(Op::onZodeRer0RequestSetAmount, [](Delegate& d) { d.onZodeRer0RequestSetAmount(); });
    }
    // Checked on every path, even if neither branch above ran, as with a repeated request after
    // the app was asked.
    if (data().currCmdName() == "kCmdSet_SetAmount_0x04") performSelector_onZodeRer0RequestConfirmAmount();
}

void C::decodeDeviceReturnAmount(const DecodedFrame& frame) {
    ResetTimerAndResetTempData();
    // Eight bytes are 16 digits, just enough for the currency in digits 1 to 3 and the amount in
    // digits 4 to 15. The cashback after them is optional.
    if (frame.payload.size() < 8) {
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                  "EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 57");
        return;
    }
    const std::string& text = frame.replyText;
    const std::string currency = textAt(text, 1, 3);
    const int exponent = EmvDevice3_Amount::getNumberOfExponentByCode(std::atoi(currency.c_str()));
    // Puts the decimal point in by position: with exponent 2, "000000001234" becomes
    // "0000000012.34". Exponent 0 leaves the digits alone, as does text no longer than the
    // exponent.
    const auto withPoint = [exponent](std::string digits) {
        if (exponent > 0 && digits.size() > static_cast<std::size_t>(exponent))
            digits.insert(digits.size() - static_cast<std::size_t>(exponent), ".");
        return digits;
    };
    std::string amount = withPoint(textAt(text, 4, 12));
    // Cashback takes 12 more digits from 16 on, so it is read only when there are at least 28.
    std::string cashback = text.size() >= 28 ? withPoint(textAt(text, 16, 12)) : "";
    // Reading the text as a number drops the leading zeros, so "0000000012.34" becomes "12.34",
    // and absent cashback becomes "0.00". With any other exponent the digits keep their zeros, and
    // only absent cashback is filled in, as "0".
    if (exponent >= 1 && exponent <= 3) {
        const std::string format = "%." + std::to_string(exponent) + "f";
        const auto rewrite = [&](const std::string& t) {
            char out[64];
            std::snprintf(out, sizeof out, format.c_str(), t.empty() ? 0.0 : std::strtod(t.c_str(), nullptr));
            return std::string(out);
        };
        amount = rewrite(amount);
        cashback = rewrite(cashback);
    } else if (cashback.empty()) {
        cashback = "0";
    }
    // The cashback is given under two keys with the same value, so a reader of either name finds
    // it.
    const Dictionary result{{"amount", amount}, {"cashbackAmount", cashback}, {"cashback", cashback}, {"currencyCode", currency}};
    postToDelegate(Op::onZodeRer0ReturnAmount_, [result](Delegate& d) { d.onZodeRer0ReturnAmount(result); });
}

// ---------------------------------------------------------------- results

void C::decodeEmvResult(const DecodedFrame& frame) {
    const std::string& name = frame.receivedName;
    const FramePayload payload(frame.payload);
    if (name == "kCmdSet_DeviceReturnAmount_0x57") return decodeDeviceReturnAmount(frame);
    if (name == "kCmdSet_PinEntryResult_0x33" || name == "kCmdSet_EnteringPinForSwipeCard_0x71") return decodePinResult(frame);
    if (name == "kCmdSet_FinalConfirm_0x25") {
        updateControllerState("final confirmation request", kIdle);
        postToDelegate(Op::onZodeRer0RequestFinalConfirm, [](Delegate& d) { d.onZodeRer0RequestFinalConfirm(); });
    } else if (name == "kCmdSet_StartEMVResult_0x87") {
        // This reply is reported as an error whatever it contains; its payload is not read.
        updateControllerState("start EMV result", kIdle);
        postError(EmvDevice3_GlobalEnum_ErrorType_Unknown, "EmvDevice3_GlobalEnum_ErrorType_DeviceError 87");
    } else if (name == "kCmdSet_AmountConfirm_0x30") {
        const auto confirmed = payload.byteAt(0);
        if (!confirmed) return reportShortFrame(frame.cmdID);
        updateControllerState("amount confirmation", kIdle);
        // Zero is the confirming value, so the comparison turns the reader's 0 into true and any
        // other byte into false.
        postToDelegate(Op::onZodeRer0ReturnAmountConfirmResult_,
                       [yes = *confirmed == 0](Delegate& d) { d.onZodeRer0ReturnAmountConfirmResult(yes); });
    } else if (name == "kCmdSet_RequestSwipeOrInsertCard_0x32" || name == "kCmdSet_RequestInsertCard_0x35") {
        // Insert is the mode for the insert-only request. The other request depends on whether the
        // app is waiting in swipe mode: if so the mode is swipe, otherwise swipe or insert.
        int mode = EmvDevice3_GlobalEnum_CheckCardMode_Insert;
        if (name == "kCmdSet_RequestSwipeOrInsertCard_0x32")
            mode = data().isWaitingForCardInSwipeMode() ? EmvDevice3_GlobalEnum_CheckCardMode_Swipe
                                                        : EmvDevice3_GlobalEnum_CheckCardMode_SwipeOrInsert;
        updateControllerState("card wait", kIdle);
        postToDelegate(Op::onZodeRer0WaitingForCard_, [mode](Delegate& d) { d.onZodeRer0WaitingForCard(mode); });
    }
}

void C::decodePinResult(const DecodedFrame& frame) {
    const FramePayload payload(frame.payload);
    const auto status = payload.byteAt(0);
    if (!status) return reportShortFrame(frame.cmdID);
    updateControllerState("PIN result", kIdle);
    const bool swiped = frame.receivedName == "kCmdSet_EnteringPinForSwipeCard_0x71";
    // The two PIN replies use different status bytes, so each has its own table. Success is 198 in
    // both, from 0xF8 in the first and from 0x00 for a swiped card.
    static const std::pair<int, int> emvResults[] = {{0xF8, 198}, {0xFC, 205}, {0xFD, 200}, {0xFE, 199}, {0xFF, 202}};
    static const std::pair<int, int> swipeResults[] = {{0x00, 198}, {0x01, 201}, {0x02, 204}, {0xE1, 200},
                                                       {0xE2, 204}, {0xE3, 199}, {0xE4, 203}};
    std::optional<int> result;
    for (const auto& [byte, number] : swiped ? std::vector<std::pair<int, int>>(std::begin(swipeResults), std::end(swipeResults))
                                             : std::vector<std::pair<int, int>>(std::begin(emvResults), std::end(emvResults)))
        if (byte == *status) result = number;
    // An unknown status produces two calls: the error with the byte in hex, and then a PIN result
    // of 199, so the app's PIN step still ends. 199 is also what 0xFE and 0xE3 give.
    if (!result) {
        postError(EmvDevice3_GlobalEnum_ErrorType_Unknown,
                  withByte(swiped ? "EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status 71-%02X"
                                  : "EmvDevice3_GlobalEnum_ErrorType_Unknown - Unknown command status 33-%02X",
                           *status));
        result = 199;
    }
    std::string epb, ksn;
    // PIN block and KSN are taken only from a successful swiped-card reply: 2 status digits, 16
    // for the block and 20 for the KSN make 38. In every other case both stay empty.
    if (swiped && *status == 0x00 && frame.replyText.size() >= 38) {
        epb = frame.replyText.substr(2, 16);
        ksn = frame.replyText.substr(18, 20);
    }
    postToDelegate(Op::onZodeRer0ReturnPinEntryResult_epb_ksn_, [number = *result, epb, ksn](Delegate& d) {
        d.onZodeRer0ReturnPinEntryResult(number, epb, ksn);
    });
}

void C::decodePhoneNumberOrReferral(const DecodedFrame& frame) {
    // A referral only sets the controller idle; the delegate is not told.
    if (frame.receivedName == "kCmdSet_Referral_0x1D") {
        updateControllerState("referral", kIdle);
        return;
    }
    const FramePayload payload(frame.payload);
    const auto status = payload.byteAt(0);
    if (!status) {
        ResetTimerAndResetTempData();
        postError(EmvDevice3_GlobalEnum_ErrorType_CommError,
                  "EmvDevice3_GlobalEnum_ErrorType_CommError - DataLengthNotMatch 73-1");
        return;
    }
    // 222 stands for every status not listed below. The number stays empty unless the status is
    // 0x00.
    int result = 222;
    std::string number;
    if (*status == 0x00) {
        result = 219;
        // The digits after the status byte are hex codes of ASCII characters, so "3132" becomes
        // "12".
        number = channel()->hexStringToAscii(textFrom(frame.replyText, 2));
    } else if (*status == 0xE1) {
        result = 220;
    } else if (*status == 0xE2) {
        result = 221;
    } else if (*status == 0xE4) {
        result = 223;
    }
    updateControllerState("phone number", kIdle);
    postToDelegate(Op::onZodeRer0ReturnPhoneNumber_phoneNumber_,
                   [result, number](Delegate& d) { d.onZodeRer0ReturnPhoneNumber(result, number); });
}

}  // namespace trovix
