// Card and EMV dialogue commands: the card check, the cancels, and the
// host's answers to the reader's requests during an EMV transaction
// (terminal time, application, PIN, final confirmation, online result).
// Runs on the caller's thread.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include <cstdio>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// One name serves the permission check, the send and, through commandID, the cancel that quotes
// the ID of the command it stops, so a change here reaches all three.
constexpr const char* kCheckCard = "HostCmd_CheckCardMode_0x8100";
constexpr const char* kCancel = "HostCmd_GenericCancel_0x8010";
constexpr const char* kIsGetMagStripeCardNumberKey = "kEmvDevice3_outCmdDictionaryKey_IsGetMagStripeCardNumber";
// Set by startPinEntry and read by cancelPinEntry, which needs it to tell which of two PIN
// commands it has to cancel.
constexpr const char* kIsAfterSwipeStartPinEntryKey = "kEmvDevice3_outCmdDictionaryKey_IsAfterSwipeStartPinEnty";
constexpr const char* kCheckCardTimeoutKey = "kEmvDevice3_currDeviceInfoDictionary_CheckCardTimeout";
constexpr const char* kNotSupported = "Device not support this function";

// Goes through a double, so a fraction is cut towards zero: 224.9 gives 224. A missing value, or
// one that yields no number, gives the fallback instead of an error.
long long intOf(const Value* v, long long fallback) {
    if (!v) return fallback;
    const auto d = v->toDouble();
    return d ? static_cast<long long>(*d) : fallback;
}

// Empty text counts as not numeric, so callers need no check of their own for it.
bool isDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Strips blanks, tabs and line ends at both ends only. Text made of nothing else returns early as
// empty; after that check the search from the end must find a character, so the length cannot
// wrap.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string commandID(const std::string& name) { return EmvDevice3_FormatProtocol::sharedInstance().commandID(name); }

}  // namespace

// The mode number minus 224 is the index into the table: 224 gives "01", 226 gives "05" and 232
// gives "0A". The values are not in rising order, so the order of the entries matters, and the
// range test must change together with their number. A missing, non-numeric or unlisted mode falls
// back to "03", the value that 225 has.
std::string C::getCheckCardModeTagValue(const Value* mode) {
    static const char* const values[] = {"01", "03", "05", "07", "02", "06", "04", "09", "0A"};
    const long long m = intOf(mode, 0);
    if (m >= 224 && m <= 232) return values[m - 224];
    return "03";
}

std::optional<Bytes> C::getTerminalTimeTagValue(const std::string& terminalTime) {
    // Digits only: a "." would garble DF04.
    if (terminalTime.size() != 12 || !isDigits(terminalTime)) return std::nullopt;
    Bytes out;
    // Two decimal digits become one byte holding their value, not their digits: "59" is sent as
    // 0x3B, not 0x59. Twelve digits thus give six bytes.
    for (std::size_t i = 0; i < 12; i += 2)
        out.push_back(static_cast<std::uint8_t>((terminalTime[i] - '0') * 10 + (terminalTime[i + 1] - '0')));
    return out;
}

// Adds the encrypted keys that the caller supplied and skips the absent ones. On false the error
// has already been reported, so callers just return.
bool C::appendEncryptedKeys(const Dictionary& input, Bytes& payload) {
    static const std::pair<const char*, const char*> keys[] = {
        {"encPinKey", "DF8254"}, {"encDataKey", "DF8255"}, {"encMacKey", "DF8256"}};
    // Collected apart from the payload, so that a bad second or third key leaves the caller's
    // payload as it was, without half of the keys.
    Bytes out;
    for (const auto& [key, tag] : keys) {
        const auto value = input.text(key);
        if (!value) continue;
        Bytes bytes;
        if (value.value().size() % 2 != 0 || !platform::bytesFromHex(value.value(), bytes)) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                    std::string("Invalid hex string format of ") + key);
            return false;
        }
        appendTlv(out, tag, bytes);
    }
    payload.insert(payload.end(), out.begin(), out.end());
    return true;
}

// ---------------------------------------------------------------- card check

void C::checkCard(const std::optional<Dictionary>& checkCardDataDict) { checkCard_Internal(checkCardDataDict); }

// The default mode and the 120 second timeout replace a dictionary that is absent altogether. One
// that is given but lacks entries is not merged with them: its mode then becomes "03" through
// getCheckCardModeTagValue and its timeout "0120" below. Everything is checked before anything is
// sent, and a failed check ends the request.
void C::checkCard_Internal(const std::optional<Dictionary>& checkCardDataDict) {
    const Dictionary in =
        checkCardDataDict.value_or(Dictionary{{"checkCardMode", EmvDevice3_GlobalEnum_CheckCardMode_SwipeOrInsert},
                                              {"checkCardTimeout", 120}});
    if (!isAllowToSendCommand(kCheckCard, "checkCard_Internal", in)) return;
    const int format = getApiCoreFormat();
    // Legacy controllers get the caller's dictionary as it is, before the checks below, which
    // serve only the current protocol.
    if (format == 1 || format == 3) {
        forwardToLegacy("checkCard:", Value(in));
        return;
    }
    if (format != 10) return;
    const auto timeout =
        in.contains("checkCardTimeout") ? timeoutDigits(in, "checkCardTimeout") : std::optional<std::string>("0120");
    if (!timeout) return;
    Bytes payload;
    appendTlv(payload, "DF39", "03E8");
    appendTlv(payload, "DF0E", getCheckCardModeTagValue(in.get("checkCardMode")));
    appendTlv(payload, "DF60", *timeout);
    if (auto v = in.text("orderID")) appendTlv(payload, "DF21", v.value());
    if (auto v = in.text("randomNumber")) appendTlv(payload, "CA", v.value());
    if (!appendEncryptedKeys(in, payload)) return;
    if (in.contains("pinEntryTimeout")) {
        const auto pinTimeout = timeoutDigits(in, "pinEntryTimeout");
        if (!pinTimeout) return;
        appendTlv(payload, "DF61", *pinTimeout);
    }
    if (auto v = in.boolean("requirePinEntry")) appendTlv(payload, "DF02", v.value() ? "01" : "00");
    if (auto amount = in.text("amount")) {
        // Two decimal places hold unless a currency code is given; then the code is checked first,
        // because the exponent is derived from it. The exponent governs both the format check and
        // the encoding, so the two must use the same one.
        int exponent = 2;
        if (in.contains("currencyCode")) {
            if (!EmvDevice3_Amount::isValidAmount_CurrencyCode(in)) {
                // The card check ends here without a command, so the state goes back to idle
                // before returning.
                updateControllerState("checkCard", kState_Idle);
                return;
            }
            exponent = EmvDevice3_Amount::getNumberOfExponent(in);
        }
        if (!EmvDevice3_Amount::isValidAmount_AmountOrCashbackFormat(amount.value(), exponent)) {
            updateControllerState("checkCard", kState_Idle);
            return;
        }
        appendTlv(payload, "9F02", EmvDevice3_Amount::getAmountTagValue_AmountOrCashback(amount.value(), exponent));
    }
    if (auto v = in.text("data")) appendTlv(payload, "DF8314", v.value());
    if (auto v = in.text("epbRandomNumber")) appendTlv(payload, "DF8321", v.value());
    // QR data is sent with whatever mode was asked for; only the QR code mode insists on it.
    if (auto v = in.text("qrCodeData")) {
        appendTlv(payload, "DF851F", v.value());
    } else if (intOf(in.get("checkCardMode"), 0) == EmvDevice3_GlobalEnum_CheckCardMode_QRCode) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Missing qrCodeData input");
        updateControllerState("checkCard", kState_Idle);
        return;
    }
    // The digits are read as decimal despite the leading zero, so "0120" gives 120. The value is
    // stored only now, after the last check, so a refused request does not overwrite the one
    // stored before.
    const int seconds = std::stoi(*timeout);
    data().setCurrDeviceInfoDictionaryWithKey(kCheckCardTimeoutKey, seconds);
    // The magnetic stripe flag travels beside the payload, not in it, and is false unless the
    // caller set it.
    sendHostCommand(kCheckCard, payload,
                    Dictionary{{kIsGetMagStripeCardNumberKey, in.boolean(kIsGetMagStripeCardNumberKey).valueOr(false)}},
                    seconds);
}

// ---------------------------------------------------------------- cancels

void C::sendCancel(const std::string& cancelledID, const std::string& functionName) {
    if (!isAllowToSendCommand(kCancel, functionName, std::nullopt)) return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        forwardToLegacy(functionName, Value());
        return;
    }
    if (format != 10) return;
    Bytes payload;
    appendTlv(payload, "DF59", cancelledID);
    sendHostCommand(kCancel, payload);
}

// Cancels by ID alone. Unlike sendCancel it has no operation name to hand to a legacy controller,
// so those formats end with an error.
void C::genericCancel(const Dictionary& input) {
    if (!isAllowToSendCommand(kCancel, "genericCancel", input)) return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, kNotSupported);
        return;
    }
    if (format != 10) return;
    Bytes payload;
    appendTlv(payload, "DF59", input.textOr("cmdID"));
    sendHostCommand(kCancel, payload);
}

void C::cancelCheckCard() { sendCancel(commandID(kCheckCard), "cancelCheckCard"); }

void C::cancelSelectApplication() {
    // With the count at zero, selectApplication_Internal refuses any index on the current
    // protocol, so a late choice from the cancelled list is not sent.
    data().setNumOfApplicationList(0);
    sendCancel(commandID("HostResult_SelectApplication_0x820C"), "cancelSelectApplication");
}

void C::cancelPinEntry() {
    // PIN entry is opened either by the host through startPinEntry or by the reader during a
    // transaction, and the cancel must name the right one. Without the flag the transaction's PIN
    // request is assumed.
    const bool afterSwipe = data().outCmdDictionary().boolean(kIsAfterSwipeStartPinEntryKey).valueOr(false);
    sendCancel(commandID(afterSwipe ? "HostCmd_StartPinEntry_0x8104" : "HostResult_sendPinEntryResult_0x8214"),
               "cancelPinEntry");
}

// ---------------------------------------------------------------- terminal time, application

void C::sendTerminalTime(const std::string& terminalTime) {
    // The argument is wrapped in a dictionary because the permission check takes a request as a
    // function name plus one dictionary. The other public wrappers that call an _Internal method
    // do the same.
    sendTerminalTime_Internal(Dictionary{{kEmvDevice3_Wrapper_StringData1, terminalTime}});
}

void C::sendTerminalTime_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand("HostCmd_sendTerminalTime_0x8114", "sendTerminalTime_Internal", input)) return;
    const std::string text = input ? input->textOr(kEmvDevice3_Wrapper_StringData1) : std::string();
    // Checked ahead of the format, so a malformed time gives the same error on old firmware, even
    // where the command itself is not available.
    const auto time = getTerminalTimeTagValue(text);
    if (!time) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                "ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time.");
        return;
    }
    const int format = getApiCoreFormat();
    if (format == 1) {
        // This controller takes the original text; the six converted bytes are for the current
        // protocol only.
        forwardToLegacy("sendTerminalTime:", Value(text));
        return;
    }
    if (format == 3) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                                "ErrorType_CommandNotAvailable: ZodeRer do not support this command.");
        return;
    }
    if (format != 10) return;
    Bytes payload;
    appendTlv(payload, getTagIdByTagName("terminalTime"), *time);
    sendHostCommand("HostCmd_sendTerminalTime_0x8114", payload);
}

void C::selectApplication(int applicationIndex) {
    selectApplication_Internal(Dictionary{{kEmvDevice3_Wrapper_IntValue1, applicationIndex}});
}

void C::selectApplication_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand("HostResult_SelectApplication_0x820C", "selectApplication_Internal", input)) return;
    // A missing index becomes -1, which the range check below refuses on the current protocol.
    // Legacy controllers receive it unchanged.
    const long long index = input ? input->signedInteger(kEmvDevice3_Wrapper_IntValue1).valueOr(-1) : -1;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        forwardToLegacy("selectApplication:", Value(index));
        return;
    }
    if (format != 10) return;
    // A negative index is as much out of the list as one beyond it.
    if (index < 0 || index >= data().numOfApplicationList() || index > 99) {
        updateControllerState("selectApplication", kState_Idle);
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                "ErrorType_InvalidInput_InputValueOutOfRange 06");
        return;
    }
    // An application list can be answered once: clearing the count makes a second choice fail the
    // range check.
    data().setNumOfApplicationList(0);
    char buf[8];
    // Two decimal digits with a leading zero: 7 becomes "07" and 12 becomes "12". The limit of 99
    // above keeps the text at two characters.
    std::snprintf(buf, sizeof buf, "%02lld", index);
    Bytes payload;
    appendTlv(payload, getTagIdByTagName("applicationIndex"), std::string(buf));
    sendHostCommand("HostResult_SelectApplication_0x820C", payload);
}

// ---------------------------------------------------------------- PIN

void C::startPinEntry() { startPinEntry(std::nullopt); }

// The 120 second default applies only when no dictionary is given; a dictionary without a timeout
// sends no DF61. Timeout and keys are checked before the flag is set, so a request refused by them
// does not alter what cancelPinEntry will cancel.
void C::startPinEntry(const std::optional<Dictionary>& input) {
    const Dictionary in = input.value_or(Dictionary{{"pinEntryTimeout", 120}});
    if (!isAllowToSendCommand("HostCmd_StartPinEntry_0x8104", "startPinEntry", in)) return;
    std::optional<std::string> pinTimeout;
    if (in.contains("pinEntryTimeout")) {
        pinTimeout = timeoutDigits(in, "pinEntryTimeout");
        if (!pinTimeout) return;
    }
    // Built early for the sake of the check, then inserted further down to keep its place after
    // the order ID and random number.
    Bytes keys;
    if (!appendEncryptedKeys(in, keys)) return;
    data().updateOutCmdDictionary([](Dictionary& d) { d.set(kIsAfterSwipeStartPinEntryKey, true); });
    Bytes payload;
    if (pinTimeout) appendTlv(payload, "DF61", *pinTimeout);
    if (auto v = in.text("orderID")) appendTlv(payload, "DF21", v.value());
    if (auto v = in.text("randomNumber")) appendTlv(payload, "CA", v.value());
    payload.insert(payload.end(), keys.begin(), keys.end());
    // The card number goes out as the hex of its ASCII characters: "12" becomes "3132".
    if (auto v = in.text("pan"))
        appendTlv(payload, "DF03", CH3_UtilityController::sharedController().asciiStringToHexString(v.value()));
    const int format = getApiCoreFormat();
    if (format == 3) {
        forwardToLegacy("startPinEntry:", Value(payload));
        return;
    }
    if (format != 10) return;
    // The flag goes along with the command's own dictionary as well. Without a timeout entry no
    // duration is passed, rather than a zero.
    sendHostCommand("HostCmd_StartPinEntry_0x8104", payload, Dictionary{{kIsAfterSwipeStartPinEntryKey, true}},
                    pinTimeout ? std::optional<int>(std::stoi(*pinTimeout)) : std::nullopt);
}

void C::sendPinEntryResult(const std::string& pin) {
    sendPinEntryResult_Internal(Dictionary{{kEmvDevice3_Wrapper_StringData1, pin}});
}

// The digit test comes before the length test, so an empty PIN is reported as not numeric, not as
// out of range. It therefore cannot serve as a bypass; bypassPinEntry is the way to send one.
// Accepted lengths are 4 to 12.
void C::sendPinEntryResult_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand("HostResult_sendPinEntryResult_0x8214", "sendPinEntryResult_Internal", input)) return;
    const std::string pin = input ? input->textOr(kEmvDevice3_Wrapper_StringData1) : std::string();
    // Digits only: a "." would garble DF28.
    if (!isDigits(pin)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_NotNumeric,
                                "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_NotNumeric");
        return;
    }
    if (pin.size() < 4 || pin.size() > 12) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange");
        return;
    }
    const int format = getApiCoreFormat();
    if (format == 1) {
        forwardToLegacy("sendPinEntryResult:", Value(pin));
        return;
    }
    if (format != 10) return;
    Bytes digits;
    // One byte per digit, holding its value and not its character: "1234" becomes 01 02 03 04.
    for (char c : pin) digits.push_back(static_cast<std::uint8_t>(c - '0'));
    Bytes payload;
    appendTlv(payload, "DF28", digits);
    sendHostCommand("HostResult_sendPinEntryResult_0x8214", payload);
}

void C::bypassPinEntry() {
    if (!isAllowToSendCommand("HostResult_sendPinEntryResult_0x8214", "bypassPinEntry", std::nullopt)) return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        forwardToLegacy("bypassPinEntry", Value());
        return;
    }
    if (format != 10) return;
    Bytes payload;
    // The same command as a real PIN result; the empty DF28 is what marks the bypass, so the tag
    // must be present even without a value.
    appendTlv(payload, "DF28", Bytes{});
    sendHostCommand("HostResult_sendPinEntryResult_0x8214", payload);
}

// ---------------------------------------------------------------- final confirm, connectivity, online result

void C::sendFinalConfirmResult(bool isConfirmed) { sendFinalConfirmResultWithData(isConfirmed, std::nullopt); }

// The parameter named data hides the member function data() within this body. Absent data becomes
// empty text, which later leaves DF3B out.
void C::sendFinalConfirmResultWithData(bool isConfirmed, const std::optional<std::string>& data) {
    sendFinalConfirmResult_Internal(Dictionary{{kEmvDevice3_Wrapper_BoolStatus1, isConfirmed},
                                               {kEmvDevice3_Wrapper_StringData1, data.value_or("")}});
}

void C::sendFinalConfirmResult_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand("HostCmd_finalConfirm_0x822A", "sendFinalConfirmResult_Internal", input)) return;
    const Dictionary in = input.value_or(Dictionary{});
    const bool confirmed = in.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false);
    const std::string extra = in.textOr(kEmvDevice3_Wrapper_StringData1);
    Bytes extraBytes;
    // Runs before the format is looked at, so bad extra data stops the answer on old firmware too,
    // although only the yes or no is forwarded there.
    if (extra.size() % 2 != 0 || !platform::bytesFromHex(extra, extraBytes)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                "Invalid hex string format.");
        return;
    }
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        forwardToLegacy("sendFinalConfirmResult:", Value(confirmed));
        return;
    }
    if (format != 10) return;
    Bytes payload;
    // Zero means confirmed: true gives "00" and false gives "01". A request without the status
    // counts as not confirmed.
    appendTlv(payload, getTagIdByTagName("statusResult"), std::string(confirmed ? "00" : "01"));
    if (!extraBytes.empty()) appendTlv(payload, "DF3B", extraBytes);
    sendHostCommand("HostCmd_finalConfirm_0x822A", payload);
}

void C::sendServerConnectivity(bool isConnected) {
    sendServerConnectivity_Internal(Dictionary{{kEmvDevice3_Wrapper_BoolStatus1, isConnected}});
}

// Only the legacy formats have something to receive here; for the current protocol the method ends
// without sending a command.
void C::sendServerConnectivity_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand("HostCmd_CheckServerConnectivity_0xXXXX", "sendServerConnectivity_Internal", input))
        return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3)
        forwardToLegacy("sendServerConnectivity:",
                        Value(input ? input->boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false) : false));
}

void C::sendOnlineProcessResult(const std::optional<std::string>& tlv) {
    sendOnlineProcessResult_Internal(Dictionary{{kEmvDevice3_Wrapper_StringData1, tlv.value_or("")}});
}

void C::sendOnlineProcessResult_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand("HostCmd_sendOnlineProcessResult_0x8218", "sendOnlineProcessResult_Internal", input))
        return;
    // Trimming comes first because a trailing line end would otherwise make the length odd and
    // fail the hex check. Legacy controllers get the trimmed text too, but without that check.
    const std::string text = trimmed(input ? input->textOr(kEmvDevice3_Wrapper_StringData1) : std::string());
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        forwardToLegacy("sendOnlineProcessResult:", Value(text));
        return;
    }
    if (format != 10) return;
    Bytes bytes;
    // The length is tested before the conversion, so text with half a byte, such as "8A0", is
    // refused and no answer is sent.
    if (text.size() % 2 != 0 || !platform::bytesFromHex(text, bytes)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
        return;
    }
    Bytes payload;
    appendTlv(payload, "DF3B", bytes);
    sendHostCommand("HostCmd_sendOnlineProcessResult_0x8218", payload);
}

}  // namespace trovix
