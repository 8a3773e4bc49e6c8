// Replies of the EMV dialogue: the start acknowledgement, the reader's
// requests (amount, time, application, PIN, identity, final confirmation),
// the online, batch and reversal data, the transaction result, display
// texts and the PAN-confirmation, account-selection and prompt exchanges.
// Runs on the thread that decoded the message, after the decoder's common
// steps.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_Amount.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include <map>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// Turns one decoded reader message into a callback or an error for the app.
// handleReply_EmvDialogue compares the message name with each known name and returns after the
// first match; amount, PIN-entry and transaction results go on to handlers of their own. The tag
// values decide what is put into the record, which is then moved into the posted callback. Fixed
// tables translate reader codes into the library's enum numbers. The set-amount flag in
// EmvDevice3_CmdTempData is shared state: a request sets it, and an accepted amount or a
// transaction result removes it. A name that matches nothing has no effect.
constexpr const char* kRequestSetAmountKey = "kEmvDevice3_AmountDataDict_isRequestSetAmountByDevice";

std::optional<long> hexNumber(const std::string& text) { return C::getHexNumberOfTagValue(text); }

// Works on a copy of the shared amount dictionary and writes it back, so the other amount entries
// survive. The flag is removed rather than set to false, which lets a plain test for the key's
// presence work as well.
void setAmountRequestFlag(bool present) {
    auto& d = EmvDevice3_CmdTempData::sharedInstance();
    Dictionary amounts = d.amountDataDict();
    if (present) amounts.set(kRequestSetAmountKey, true);
    else amounts.remove(kRequestSetAmountKey);
    d.setAmountDataDict(amounts);
}

// DF2A -> transaction result.
const std::map<long, int>& transactionResults() {
    // Built once, on first use. Codes 0x01 and 0x0E share result 83, so the original code cannot
    // be recovered from the result. Codes with no entry, such as 0x0F to 0x13 and 0x15, make
    // handleTransactionResult report an unknown status.
    static const std::map<long, int> table = {
        {0x00, 82}, {0x01, 83}, {0x02, 84}, {0x03, 85}, {0x04, 86}, {0x05, 87},  {0x06, 92},
        {0x07, 93}, {0x08, 94}, {0x09, 91}, {0x0A, 95}, {0x0B, 96}, {0x0C, 97},  {0x0D, 90},
        {0x0E, 83}, {0x14, 98}, {0x16, 99}, {0x17, 100}, {0x18, 101}};
    return table;
}

// DF0D -> display text.
const std::map<long, int>& displayTexts() {
    // Several codes share a text: 0x10, 0x24 and 0x2F all give 128, and 0x0B and 0x1D both give
    // 123. A code with no entry, such as 0x05, makes the display request end without a callback.
    static const std::map<long, int> table = {
        {0x03, 115}, {0x04, 116}, {0x07, 119}, {0x08, 120}, {0x09, 121}, {0x0A, 122}, {0x0B, 123}, {0x0C, 124},
        {0x0D, 125}, {0x0E, 126}, {0x10, 128}, {0x11, 146}, {0x12, 130}, {0x13, 131}, {0x14, 132}, {0x15, 133},
        {0x18, 136}, {0x1A, 148}, {0x1D, 123}, {0x1F, 139}, {0x20, 142}, {0x21, 141}, {0x22, 143}, {0x23, 144},
        {0x24, 128}, {0x25, 145}, {0x26, 146}, {0x27, 147}, {0x28, 148}, {0x2B, 149}, {0x2C, 150}, {0x2D, 151},
        {0x2E, 152}, {0x2F, 128}, {0x30, 153}, {0x31, 154}, {0x32, 155}, {0x33, 156}, {0x34, 157}};
    return table;
}

}  // namespace

// Splits zero-separated names. The bytes 41 42 00 43 44 00 give "AB" and "CD": the first zero
// closes "AB", the loop stops before the last byte, and "CD" is added after the loop.
Array C::decodeApplicationList_DF27(const Bytes& df27) {
    Array names;
    if (df27.empty()) return names;
    std::string current;
    // The last byte ends the last name and is never part of it.
    for (std::size_t i = 0; i + 1 < df27.size(); ++i) {
        if (df27[i] == 0) {
            // Two zeros in a row add no empty name, so positions in the list count only names that
            // have text.
            if (!current.empty()) names.push_back(Value(current));
            current.clear();
        } else {
            current += static_cast<char>(df27[i]);
        }
    }
    // The loop never reaches the byte that ends the last name, so that name is still pending here.
    // Without this step the final application would be missing from the list.
    if (!current.empty()) names.push_back(Value(current));
    return names;
}

// The record arrives by value with whatever the decoder has already put in it. Each branch that
// moves it into a callback returns straight afterwards, and a new branch must do the same, because
// the record must not be used once it has been moved.
void C::handleReply_EmvDialogue(const std::string& name, const Dictionary& tlv, Dictionary record) {
    // The argument is the answer to use when the reply has no DE tag. Callers differ on it: a
    // set-amount acknowledgement without DE counts as accepted, while an enable-account-selection
    // reply without DE counts as refused.
    auto deStatus = [&](bool absent) {
        const auto de = tlv.text("DE");
        return de ? getBoolTagValue_DF35_DE(de.value()) : absent;
    };
    if (name == "DeviceAck_StartEmv_0x0201") {
        // Only an explicit refusal is reported. A positive or missing DE ends quietly, since this
        // acknowledgement has no success callback.
        if (tlv.contains("DE") && !deStatus(true))
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    "ErrorType_InvalidInput: Invalid input in startEmvWithData (01).");
        return;
    }
    if (name == "DeviceCmd_onRequestStartEmv_0x012A") {
        postCallbackWithDelay("PS_onRequestStartEmv:", std::move(record));
        return;
    }
    if (name == "DeviceCmd_RequestSetAmount_0x0240") {
        // Set before the callback is posted, so app code that runs from it already finds the
        // request marked as open.
        setAmountRequestFlag(true);
        postCallbackWithDelay("PS_onRequestSetAmount:", Dictionary{});
        return;
    }
    if (name == "DeviceAck_SetAmount_0x0207") {
        // A refused amount leaves the flag in place, so the reader's request still counts as open
        // and the app can send another amount.
        if (deStatus(true)) setAmountRequestFlag(false);
        else TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid setAmount input");
        return;
    }
    if (name == "DeviceAck_EnableAmountMode_0x0203") {
        // Without DE there is no outcome to pass on, so the app gets no callback at all.
        if (!tlv.contains("DE")) return;
        record.set(kEmvDevice3_Wrapper_BoolStatus1, deStatus(false));
        postCallbackWithDelay("PS_onReturnEnableInputAmountResult:", std::move(record));
        return;
    }
    if (name == "DeviceCmd_ReturnAmountResult_0x0204") {
        handleAmountResult(tlv, std::move(record));
        return;
    }
    if (name == "DeviceCmd_ReturnAmountConfirmResult_0x0208") {
        // The callback is posted even without DE; in that case this branch adds no status to the
        // record, so a missing status differs from a false one.
        if (tlv.contains("DE")) record.set(kEmvDevice3_Wrapper_BoolStatus1, deStatus(false));
        postCallbackWithDelay("PS_onReturnAmountConfirmResult:", std::move(record));
        return;
    }
    if (name == "DeviceCmd_RequestTerminalTime_0x0110") {
        postCallbackWithDelay("PS_onRequestTerminalTime:", Dictionary{});
        return;
    }
    if (name == "DeviceCmd_RequestSelectApplication_0x020A") {
        Array list;
        // BF0C takes precedence, and DF27 is read only when BF0C is absent. If neither is present,
        // or DF27 is not valid hex, the list stays empty and the app is still asked to select.
        if (auto bf0c = tlv.text("BF0C")) {
            for (const std::string& app : CH3_UtilityController::decodeTlv_TemplateTag61(bf0c.value()))
                list.push_back(Value(app));
        } else if (auto df27 = tlv.text("DF27")) {
            Bytes bytes;
            if (platform::bytesFromHex(df27.value(), bytes)) list = decodeApplicationList_DF27(bytes);
        }
        // The count is stored before the callback is posted, so it already matches this list when
        // the app answers.
        data().setNumOfApplicationList(static_cast<int>(list.size()));
        record.set(kEmvDevice3_Wrapper_ArrayData1, list);
        postCallbackWithDelay("PS_onRequestSelectApplication:", std::move(record));
        return;
    }
    if (name == "DeviceCmd_RequestPinEntry_0x0212" || name == "DeviceAck_StartPinEntry_0x0105") {
        const std::string source = tlv.textOr("DF8205");
        // The product's default key source applies unless DF8205 is exactly "00" or "01". Any
        // other value, or no tag, keeps the default and raises no error.
        int value = getDefaultValueByProductID_pinEntryKeySource();
        if (source == "00") value = EmvDevice3_GlobalEnum_PinEntrySource_Source00;
        else if (source == "01") value = EmvDevice3_GlobalEnum_PinEntrySource_Source01;
        postCallbackWithDelay("PS_onRequestPinEntry:", Dictionary{{kEmvDevice3_Wrapper_EnumValue1, value}});
        return;
    }
    if (name == "DeviceResult_ReturnPinEntryResult_0x0106" || name == "DeviceResult_ReturnPinEntryResult_0x0210") {
        handlePinEntryResult(tlv, std::move(record));
        return;
    }
    if (name == "DeviceCmd_RequestVerifyID_0x0232") {
        record.set(kEmvDevice3_Wrapper_StringData1, tlv.textOr("DF47"));
        postCallbackWithDelay("PS_onRequestVerifyID:", std::move(record));
        return;
    }
    if (name == "DeviceCmd_RequestFinalConfirm_0x0228") {
        postCallbackWithDelay("PS_onRequestFinalConfirm:", Dictionary{});
        return;
    }
    if (name == "DeviceCmd_LargeEmvData_0x0248") {
        // (DF8221 "01" has been taken by the decoder's end-of-transaction rule.)
        static const std::pair<const char*, const char*> kinds[] = {{"DF3B", "PS_onRequestOnlineProcess:"},
                                                                    {"DF3C", "PS_onReturnBatchData:"},
                                                                    {"DF3D", "PS_onReturnReversalData:"}};
        // The first tag found in table order decides the callback, so a message holding both DF3B
        // and DF3C is treated as an online request. The app receives the whole tag set encoded
        // again, not just the matching tag's value. The return inside the loop also keeps the
        // moved record from being used on a further pass.
        for (const auto& [tag, callback] : kinds) {
            if (!tlv.contains(tag)) continue;
            record.set(kEmvDevice3_Wrapper_StringData1, encodeTlv(tlv));
            postCallbackWithDelay(callback, std::move(record));
            return;
        }
        return;
    }
    if (name == "DeviceCmd_ReturnTransactionResult_0x0226") {
        handleTransactionResult(tlv, std::move(record));
        return;
    }
    if (name == "DeviceCmd_RequestDisplayText_0x0008") {
        // A request without DF0D shows the please-wait text. When DF0D is present it must be in
        // the table: code 0x14 gives 132, while an unreadable or unlisted code drops the request.
        int text = EmvDevice3_GlobalEnum_DisplayText_PLEASE_WAIT;
        if (auto df0d = tlv.text("DF0D")) {
            const auto code = hexNumber(df0d.value());
            const auto it = code ? displayTexts().find(*code) : displayTexts().end();
            if (it == displayTexts().end()) return;
            text = it->second;
        }
        postCallbackWithDelay("PS_onRequestDisplayText:", Dictionary{{kEmvDevice3_Wrapper_EnumValue1, text}});
        return;
    }
    if (name == "DeviceCmd_RequestPanConfirm_0x004C") {
        postCallbackWithDelay("PS_onRequestPanConfirm:", std::move(record));
        return;
    }
    if (name == "DeviceCmd_RequestPanConfirmResult_0x004E") {
        if (tlv.contains("DE")) record.set(kEmvDevice3_Wrapper_BoolStatus1, deStatus(false));
        postCallbackWithDelay("PS_onReturnPanConfirmResult:", std::move(record));
        return;
    }
    if (name == "DeviceResult_onReturnEnableAccountSelectionResult_0x0131") {
        record.set(kEmvDevice3_Wrapper_BoolStatus1, deStatus(false));
        postCallbackWithDelay("PS_onReturnEnableAccountSelectionResult:", std::move(record));
        return;
    }
    if (name == "DeviceCmd_onReturnAccountSelectionResult_0x0132") {
        // A missing DE counts as success here, unlike in the enable reply above. The selection
        // itself is judged by DF860E, which is mandatory.
        record.set(kEmvDevice3_Wrapper_BoolStatus1, deStatus(true));
        const auto status = tlv.text("DF860E");
        if (!status) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_Unknown, getErrorMessage_MissingMandatoryTag("DF860E"));
            return;
        }
        // The results do not follow the order of the codes: "01" gives 251 and "02" gives 250. The
        // lookup therefore cannot be replaced by adding an offset.
        static const std::map<std::string, int> results = {{"00", 249}, {"01", 251}, {"02", 250}, {"03", 252}};
        const auto it = results.find(status.value());
        if (it == results.end()) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_UnknownReplyStatus,
                                    getErrorMessage_UnknownStatus("DF860E", status.value()));
            return;
        }
        record.set(kEmvDevice3_Wrapper_EnumValue1, it->second);
        const std::string account = tlv.textOr("DF860C");
        // Read as decimal whatever the leading zeros, so "08" gives 8. A missing tag gives 0,
        // which the app cannot tell apart from a reported zero.
        record.set(kEmvDevice3_Wrapper_IntValue1,
                   account.empty() ? 0LL : std::strtoll(account.c_str(), nullptr, 10));
        postCallbackWithDelay("PS_onReturnAccountSelectionResult:", std::move(record));
        return;
    }
    if (name == "DeviceAck_DisplayPrompt_0x0135") {
        const auto de = tlv.text("DE");
        if (!de) return;
        // The raw text is compared, so anything except "00" counts as refused. Without DE the
        // reply is dropped before this point.
        if (de.value() != "00") {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid input (135)");
            return;
        }
        // The reply does not say which kind of prompt is showing. The shared input options decide
        // whether the app is told about a display or asked to wait for keypad input.
        const bool displayOnly = EmvDevice3_InputOption::sharedInstance().displayPromptOption_isDisplayOnly();
        postCallbackWithDelay(displayOnly ? "PS_onDeviceDisplayingPrompt:" : "PS_onRequestKeypadResponse:",
                              std::move(record));
        return;
    }
    if (name == "DeviceCmd_onReturnDisplayPromptResult_0x0136") {
        record.set(kEmvDevice3_Wrapper_BoolStatus1, deStatus(false));
        // This result stands when the reply has no DF8524.
        int result = EmvDevice3_GlobalEnum_PromptResult_CancelButtonPressed;
        if (auto v = tlv.text("DF8524")) {
            static const std::map<std::string, int> results = {{"00", 272}, {"01", 273}, {"02", 275}, {"03", 276}};
            const auto it = results.find(v.value());
            // "FF" has no table entry, so it is tested before the lookup result. Otherwise it
            // would be reported as an unknown status instead of invalid input.
            if (v.value() == "FF") {
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid input (136)");
                return;
            }
            if (it == results.end()) {
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_UnknownReplyStatus,
                                        getErrorMessage_UnknownStatus("DF8524", v.value()));
                return;
            }
            result = it->second;
        }
        record.set(kEmvDevice3_Wrapper_EnumValue1, result);
        postCallbackWithDelay("PS_onReturnDisplayPromptResult:", std::move(record));
        return;
    }
}

// Serves two kinds of reply: the outcome of amount mode, told by DF53, and an entered amount. The
// DF53 cases return early, so no amounts are formatted for them.
void C::handleAmountResult(const Dictionary& tlv, Dictionary record) {
    std::string currency = tlv.textOr("5F2A");
    // A four-character code loses its first character, so "0840" becomes "840". Codes of other
    // lengths pass unchanged.
    if (currency.size() == 4) currency = currency.substr(1);
    const std::string exponentText = tlv.textOr("5F36");
    const long long exponent = exponentText.empty() ? 0 : std::strtoll(exponentText.c_str(), nullptr, 10);
    if (auto df53 = tlv.text("DF53")) {
        const auto v = hexNumber(df53.value()).value_or(-1);
        // Both values report that amount entry is off. This goes through performCallback, not the
        // delayed posting used for amounts. Values other than 1, 2 and 7, including unreadable
        // ones (-1), continue as an amount result.
        if (v == 1 || v == 2) {
            performCallback("PS_onReturnDisableInputAmountResult:", Dictionary{{kEmvDevice3_Wrapper_BoolStatus1, true}});
            return;
        }
        if (v == 7) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid input of enableInputAmount");
            return;
        }
    }
    // All three amounts are formatted with the one exponent from 5F36, or with 0 when that tag is
    // missing. A missing amount tag is passed on as empty text.
    auto amount = [&](const char* tag) {
        return EmvDevice3_Amount::getAmountStringByNumberOfExponent(static_cast<int>(exponent), tlv.textOr(tag));
    };
    record.set(kEmvDevice3_Wrapper_DictData, Dictionary{{"currencyCode", currency},
                                                        {"amount", amount("9F02")},
                                                        {"cashbackAmount", amount("9F03")},
                                                        {"tipsAmount", amount("DF861F")},
                                                        {"currencyExponent", exponent}});
    postCallbackWithDelay("PS_onReturnAmount:", std::move(record));
}

void C::handlePinEntryResult(const Dictionary& tlv, Dictionary record) {
    Dictionary collected;
    static const std::pair<const char*, const char*> keys[] = {
        {"epb", "CE"}, {"ksn", "DF05"}, {"encWorkingKey", "DF5C"}, {"randomNumber", "CA"}};
    // Only tags that are present get a key, so the app can test for presence. CE and DF05 are also
    // put into the record's two string fields below.
    for (const auto& [key, tag] : keys)
        if (auto v = tlv.text(tag)) collected.set(key, v.value());
    if (auto v = tlv.text("CE")) record.set(kEmvDevice3_Wrapper_StringData1, v.value());
    if (auto v = tlv.text("DF05")) record.set(kEmvDevice3_Wrapper_StringData2, v.value());
    const auto df51 = tlv.text("DF51");
    if (!df51) {
        postReplyError(EmvDevice3_GlobalEnum_ErrorType_Unknown, getErrorMessage_MissingMandatoryTag("DF51"));
        return;
    }
    // An unreadable status becomes -1, which is in no table and so ends as an unknown status.
    const long code = hexNumber(df51.value()).value_or(-1);
    // Codes 3 and 7 are left out on purpose of the lookup: they describe bad input and are turned
    // into errors below, not into a PIN-entry result.
    static const std::map<long, int> results = {{0, 198}, {1, 199}, {2, 200}, {4, 202}, {5, 204}, {6, 205}};
    const auto it = results.find(code);
    if (it == results.end()) {
        if (code == 3) postReplyError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "ErrorType_InvalidInput - Key error (0106/0210)");
        else if (code == 7) postReplyError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "ErrorType_InvalidInput: Invalid input in startPinEntry.");
        else postReplyError(EmvDevice3_GlobalEnum_ErrorType_UnknownReplyStatus, getErrorMessage_UnknownStatus("DF51", df51.value()));
        return;
    }
    record.set(kEmvDevice3_Wrapper_EnumValue1, it->second);
    record.set(kEmvDevice3_Wrapper_DictData, collected);
    postCallbackWithDelay("PS_onReturnPinEntryResult:", std::move(record));
}

void C::handleTransactionResult(const Dictionary& tlv, Dictionary record) {
    // Done before the result is examined, so the amount request is closed even when the result
    // code turns out to be unknown.
    setAmountRequestFlag(false);
    // (DF8221 "01" has been taken by the decoder's end-of-transaction rule.)
    int result = EmvDevice3_GlobalEnum_TransactionResult_Terminated;
    // Without DF2A the transaction is reported as terminated. A code that is present but unlisted
    // gives an error and no result callback.
    if (auto df2a = tlv.text("DF2A")) {
        const auto code = hexNumber(df2a.value());
        const auto it = code ? transactionResults().find(*code) : transactionResults().end();
        if (it == transactionResults().end()) {
            postReplyError(EmvDevice3_GlobalEnum_ErrorType_UnknownReplyStatus,
                      getErrorMessage_UnknownStatus("DF2A", df2a.value()));
            return;
        }
        result = it->second;
    }
    // This error comes in addition to the result, not in place of it: the method goes on and posts
    // the result as well. Zero or an unreadable value raises nothing.
    if (auto df825d = tlv.text("DF825D"); df825d && hexNumber(df825d.value()).value_or(0) > 0)
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_Unknown, "ErrorCode: " + df825d.value());
    record.set(kEmvDevice3_Wrapper_EnumValue1, result);
    postCallbackWithDelay("PS_onReturnTransactionResult:", std::move(record));
}

}  // namespace trovix
