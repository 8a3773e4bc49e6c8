// Configuration commands: the reader's terminal settings (read 8270, write
// 8272 with one tag in E0 or several in E1), its GPRS and Wi-Fi settings and
// its AID table. All reads share 8270 and all writes 8272; the answer's
// name follows from the pending command's name. Old firmware serves terminal
// settings only. Runs on the caller's thread.
//
// The GPRS and Wi-Fi passwords never reach the debug hook: the builder logs
// names and lengths only.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// Checks the caller's settings, packs them into TLV payloads and hands them to sendHostCommand.
// Public methods wrap a loose value in a dictionary and pass it to an _Internal method, which asks
// isAllowToSendCommand before anything else, then validates, then looks at the protocol format,
// then builds the payload. Format 10 is the one that gets a payload built here. Formats 1 and 3
// are either forwarded to the legacy code or refused with an error, and other formats end without
// a callback from here. A failed check reports once and returns before anything is sent.
constexpr const char* kReadSetting = "HostCmd_ReadTerminalSetting_0x8270";
constexpr const char* kUpdateSingle = "HostCmd_UpdateTerminalSetting_SingleTag_0x8272";
constexpr const char* kUpdateMultiple = "HostCmd_UpdateTerminalSettings_MultipleTags_0x8272";
constexpr const char* kReadGprs = "HostCmd_ReadGprsSetting_0x8270";
constexpr const char* kUpdateGprs = "HostCmd_UpdateGprsSetting_0x8272";
constexpr const char* kReadWiFi = "HostCmd_ReadWiFiSetting_0x8270";
constexpr const char* kUpdateWiFi = "HostCmd_UpdateWiFiSetting_0x8272";
constexpr const char* kReadAid = "HostCmd_ReadAID_0x8270";
constexpr const char* kUpdateAid = "HostCmd_UpdateAID_0x8272";
constexpr const char* kNotSupported = "Device not support this function";
constexpr const char* kOutOfRange = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange: ";
constexpr const char* kInvalidInput = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: ";
// Counted in hex digits, so 240 digits are the 120 bytes named in the error text. Applied to
// single-tag writes only.
constexpr std::size_t kMaxSingleTlvHexLength = 240;
// Tag names run together without separators or lengths. They follow the order of aidTags but leave
// out 9F33 and 9F35, so a new row there is not read back until its tag is added here too.
constexpr const char* kAidReadDol = "DF837C9F069F09DF8120DF8121DF8122DF20DF21DF22979F49DF24DF25DF26DF239F1B";

// Entries must be upper case, because the permission check converts the caller's tag to upper case
// before comparing. Tags of the DF84 family are accepted by a separate rule and need no entry.
const std::vector<std::string>& writableTags() {
    static const std::vector<std::string> tags = {"9F01",   "9F1A",   "5F2A",   "5F36",   "9F4E",   "9F16",   "9F1C",
                                                  "DF8272", "DF8273", "DF8274", "DF8275", "DF8276", "DF8277", "DF8367",
                                                  "DF8370", "DF837B", "DFDF02", "DFDF05", "DFDF45", "DFDF46"};
    return tags;
}

// Lengths are in bytes, not hex digits: 5F2A with 2 means four digits. A tag without a row here
// may have a value of any length.
const std::vector<std::pair<const char*, int>>& fixedValueLengths() {
    static const std::vector<std::pair<const char*, int>> lengths = {
        {"9F01", 6}, {"9F1A", 2}, {"5F2A", 2}, {"5F36", 1}, {"9F16", 15}, {"9F1C", 8}};
    return lengths;
}

// Translates the caller's dictionary keys into tags for updateAID_Internal. Keys match exactly,
// including case, and a key without a row is not sent.
const std::vector<std::pair<const char*, const char*>>& aidTags() {
    static const std::vector<std::pair<const char*, const char*>> tags = {
        {"appIndex", "DF837C"},
        {"aid", "9F06"},
        {"appVersion", "9F09"},
        {"contactTACDefault", "DF8120"},
        {"contactTACDenial", "DF8121"},
        {"contactTACOnline", "DF8122"},
        {"contactlessTACDefault", "DF20"},
        {"contactlessTACDenial", "DF21"},
        {"contactlessTACOnline", "DF22"},
        {"defaultTDOL", "97"},
        {"defaultDDOL", "9F49"},
        {"contactlessTransactionLimit", "DF24"},
        {"contactlessTransactionLimitODCV", "DF25"},
        {"contactlessCVMRequiredLimit", "DF26"},
        {"contactlessFloorLimit", "DF23"},
        {"terminalFloorLimit", "9F1B"},
        {"terminalCapabilities", "9F33"},
        {"terminalType", "9F35"},
    };
    return tags;
}

CH3_UtilityController& util() { return CH3_UtilityController::sharedController(); }

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char can hold.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// A value that is not text becomes an empty string, so a wrong type from the caller ends up in the
// same checks as empty input.
std::string textOf(const Value& v) {
    const std::string* t = v.ifText();
    return t ? *t : std::string();
}

// Decimal digits, not hex: 5 gives "05" and 12 gives "12". A number of 100 or more would take
// three digits and shift everything after it, so callers must limit it first.
std::string twoDigits(std::size_t n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02zu", n);
    return buf;
}

bool isLegacy(int format) { return format == 1 || format == 3; }

}  // namespace

// False means stop, but not that an error was reported: only the legacy formats trigger the
// callback. Callers therefore just return and add no message of their own.
bool C::isCurrentProtocolElseRefused() {
    const int format = getApiCoreFormat();
    if (isLegacy(format)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, kNotSupported);
        return false;
    }
    return format == 10;
}

// ---------------------------------------------------------------- checks

std::string C::checkReadWriteTerminalSettingTagIDPermission(const std::vector<std::string>& tags, bool isRead) {
    // Stops at the first tag that no rule accepts and returns it as the caller spelled it, for use
    // in the error text. An empty result means nothing was refused.
    for (const std::string& given : tags) {
        const std::string tag = upper(given);
        // The prefix alone is not enough: "DF8401" passes, while "DF84" and "DF840102" fall
        // through to the list below. Searching backwards from position 0 makes rfind a pure prefix
        // test.
        if (tag.size() == 6 && tag.rfind("DF84", 0) == 0) continue;
        const auto& allowed = writableTags();
        if (std::find(allowed.begin(), allowed.end(), tag) != allowed.end()) continue;
        // These two can be read but not written as terminal settings.
        if (isRead && (tag == "9F33" || tag == "9F35")) continue;
        return given;
    }
    return {};
}

bool C::isValidTagValueLength(const Dictionary& decodedTlv) {
    // Reports the first mismatch itself, so a caller that gets false must not raise a second
    // error.
    for (const auto& [tag, value] : decodedTlv) {
        const std::string key = upper(tag);
        for (const auto& [fixed, bytes] : fixedValueLengths()) {
            if (key != fixed) continue;
            // The remainder test catches what the division hides: for 9F1A the five digits "08400"
            // divide to 2 bytes and would otherwise pass.
            if (textOf(value).size() / 2 != static_cast<std::size_t>(bytes) || textOf(value).size() % 2 != 0) {
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                        std::string(kOutOfRange) + "The value length of tag " + tag + " should be " +
                                            std::to_string(bytes) + " byte(s).");
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- terminal settings

void C::readTerminalSetting(const Value& dol) {
    readTerminalSetting_Internal(Dictionary{{kEmvDevice3_Wrapper_StringData1, textOf(dol)}});
}

void C::readTerminalSetting_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kReadSetting, "readTerminalSetting_Internal", input)) return;
    // Missing input and missing text both become an empty string, which the next check refuses.
    const std::string dol = input ? input->textOr(kEmvDevice3_Wrapper_StringData1) : std::string();
    if (dol.empty()) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                "Invalid Input. dol input is empty.");
        return;
    }
    if (!util().isValidHexString(dol)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                "Invalid Input. Invalid hex string format.");
        return;
    }
    const std::vector<std::string> tags = util().decodeTagsString(dol);
    if (tags.empty()) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                "Invalid Input. Failed to decode the dol.");
        return;
    }
    // One refused tag rejects the whole list; the permitted ones are not read on their own.
    const std::string refused = checkReadWriteTerminalSettingTagIDPermission(tags, true);
    if (!refused.empty()) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                "Invalid Input. Tag " + refused + " not allowed to read.");
        return;
    }
    const int format = getApiCoreFormat();
    // Must come before the input tag is stored, so that a refused request does not change it.
    if (isLegacy(format) && tags.size() > 1) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                "Invalid Input. Read multiple tags not supported.");
        return;
    }
    // The answer is reported against the one tag asked for.
    EmvDevice3_InputOption::sharedInstance().setReadTerminalSetting_inputTag(tags.size() == 1 ? tags[0] : "");
    if (isLegacy(format)) {
        // The first element exists, since an empty list was turned away above, and it is the only
        // one, since legacy formats were refused for more.
        forwardToLegacy("readTerminalSetting:", Value(tags[0]));
        return;
    }
    if (format != 10) return;
    Bytes payload;
    // DF0A carries the list of wanted tags. One tag goes out as decoded, several go out as the
    // caller's original string.
    appendTlv(payload, "DF0A", tags.size() == 1 ? tags[0] : dol);
    sendHostCommand(kReadSetting, payload);
}

void C::updateTerminalSetting(const Value& tlv) {
    updateTerminalSetting_Internal(Dictionary{{kEmvDevice3_Wrapper_StringData1, textOf(tlv)}});
}

void C::updateTerminalSettings(const Value& tlv) {
    updateTerminalSetting_Internal(Dictionary{{kEmvDevice3_Wrapper_StringData2, textOf(tlv)}});
}

void C::updateTerminalSetting_Internal(const std::optional<Dictionary>& input) {
    // The presence of the second key decides, not its content: an empty text under StringData2 is
    // still a multiple write. No input at all counts as a single write and then fails as empty.
    const bool isSingle = !input || !input->contains(kEmvDevice3_Wrapper_StringData2);
    const char* cmdName = isSingle ? kUpdateSingle : kUpdateMultiple;
    if (!isAllowToSendCommand(cmdName, "updateTerminalSetting_Internal", input)) return;
    const std::string tlv =
        input ? input->textOr(isSingle ? kEmvDevice3_Wrapper_StringData1 : kEmvDevice3_Wrapper_StringData2) : "";
    const char* resultName =
        isSingle ? "PS_onReturnUpdateTerminalSettingResult:" : "PS_onReturnUpdateTerminalSettingsResult:";
    // Refusals by content go to the result callback with a status and false, whereas malformed or
    // oversized input goes to the error callback. The lambda holds references to locals and must
    // not outlive this call.
    auto rejected = [&](int status) {
        postCallbackWithDelay(resultName, Dictionary{{kEmvDevice3_Wrapper_EnumValue1, status},
                                                     {kEmvDevice3_Wrapper_BoolStatus1, false}});
    };
    if (tlv.empty()) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                std::string(kOutOfRange) + "TLV is empty.");
        return;
    }
    if (tlv.size() % 2 != 0) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
        return;
    }
    // 240 digits still pass and 242 are refused. A multiple write has no such limit here.
    if (isSingle && tlv.size() > kMaxSingleTlvHexLength) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                std::string(kOutOfRange) + "Max TLV length is 120 bytes.");
        return;
    }
    // Not hex at all decodes to nothing, like a TLV that does not parse.
    const Dictionary decoded =
        util().isValidHexString(tlv) ? CH3_TlvCodec::convertTlvHexStringToDict(tlv) : Dictionary{};
    if (decoded.empty()) {
        rejected(EmvDevice3_GlobalEnum_TerminalSettingStatus_InvalidTlvFormat);
        return;
    }
    if (isSingle) {
        if (decoded.size() > 1) {
            TriggerCallback_onError(
                EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                std::string(kInvalidInput) + "Call updateTerminalSettings to update multiple tags.");
            return;
        }
        // Passing false applies the write rules, so 9F33 and 9F35 are turned away here although a
        // read accepts them.
        if (!checkReadWriteTerminalSettingTagIDPermission(decoded.keys(), false).empty()) {
            rejected(EmvDevice3_GlobalEnum_TerminalSettingStatus_TagNotAllowedToAccess);
            return;
        }
        // No result callback here, because the length check has already raised its own error.
        if (!isValidTagValueLength(decoded)) return;
    }
    const int format = getApiCoreFormat();
    if (isLegacy(format)) {
        // The legacy protocols know one-tag writes only; a several-tag write
        // reaches them as an empty text, which they refuse.
        forwardToLegacy("updateTerminalSetting:", Value(isSingle ? tlv : std::string()));
        return;
    }
    if (format != 10) return;
    Bytes payload;
    // The caller's TLV text is wrapped as it came; the decoded dictionary served only for the
    // checks.
    appendTlv(payload, isSingle ? "E0" : "E1", tlv);
    sendHostCommand(cmdName, payload);
}

// ---------------------------------------------------------------- GPRS and Wi-Fi

void C::sendSettingsRead(const char* cmdName, const char* functionName, const char* dol) {
    // Shared by the fixed-list reads. They take no input from the caller, so the gate gets none
    // and only the protocol remains to be checked.
    if (!isAllowToSendCommand(cmdName, functionName, std::nullopt)) return;
    if (!isCurrentProtocolElseRefused()) return;
    Bytes payload;
    appendTlv(payload, "DF0A", dol);
    sendHostCommand(cmdName, payload);
}

void C::readGprsSettings() { sendSettingsRead(kReadGprs, "readGprsSettings", "DF8238"); }

// The same four tags that updateWiFiSettings_Internal writes: ssid, password, url and port.
void C::readWiFiSettings() { sendSettingsRead(kReadWiFi, "readWiFiSettings", "DF8209DF820ADF8214DF8212"); }

void C::updateGprsSettings(const Value& settings) {
    const Dictionary* d = settings.ifDictionary();
    // Anything but a dictionary becomes an empty one and is then reported as a missing operator,
    // the first field in the table.
    updateGprsSettings_Internal(d ? *d : Dictionary{});
}

void C::updateGprsSettings_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kUpdateGprs, "updateGprsSettings_Internal", input)) return;
    const Dictionary in = input.value_or(Dictionary{});
    // The limit counts bytes of the text, before any length prefix is added.
    struct Field {
        const char* key;
        int missingError;
        // The length is written as two decimal digits: the operator's plus one.
        std::size_t limit;
    };
    // The order of the rows is the order in which the fields are joined into DF8238. The fields
    // carry no tags of their own there, so reordering rows changes the message.
    static const Field fields[] = {
        {"operator", EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange, 98},
        {"apn", EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange, 99},
        {"username", EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange, 99},
        {"password", EmvDevice3_GlobalEnum_ErrorType_InvalidInput, 99},
    };
    // All four fields must be present before any length is looked at, so a missing field is
    // reported ahead of one that is too long.
    for (const Field& f : fields)
        if (!in.text(f.key)) {
            TriggerCallback_onError(f.missingError, std::string(kInvalidInput) + f.key + " is missing.");
            return;
        }
    std::string value;
    for (const Field& f : fields) {
        // Counted as the characters go out: one byte each.
        const std::string hex = util().asciiStringToHexString(in.textOr(f.key));
        const std::size_t length = hex.size() / 2;
        if (length > f.limit) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                    std::string(kOutOfRange) + "Invalid " + f.key + " length.");
            return;
        }
        // Each field is its length followed by its text in hex. The operator has an extra byte 01
        // in front, which its length includes: "AB" becomes "03014142", while the apn "net"
        // becomes "036E6574". With the limit of 98 the operator's length is at most 99 and still
        // fits two digits.
        value += std::string(f.key) == "operator" ? twoDigits(length + 1) + "01" + hex : twoDigits(length) + hex;
    }
    // Checked after the fields, so bad input is reported as such on every format.
    if (!isCurrentProtocolElseRefused()) return;
    Bytes inner;
    // Two levels: the joined fields form the value of DF8238, which in turn sits inside E0.
    appendTlv(inner, "DF8238", value);
    Bytes payload;
    appendTlv(payload, "E0", inner);
    sendHostCommand(kUpdateGprs, payload);
}

void C::updateWiFiSettings(const Value& settings) {
    const Dictionary* d = settings.ifDictionary();
    updateWiFiSettings_Internal(d ? *d : Dictionary{});
}

void C::updateWiFiSettings_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kUpdateWiFi, "updateWiFiSettings_Internal", input)) return;
    const Dictionary in = input.value_or(Dictionary{});
    // Stays empty when the caller gives no port, and the port tag is then left out.
    std::optional<int> port;
    if (in.contains("portNumber")) {
        // The order of the tests matters: stoll throws on text without a number or beyond its
        // range, so it runs only after the digit and size tests. Ten digits always fit a long
        // long; "2147483647" passes and "2147483648" is refused.
        const std::string text = in.textOr("portNumber");
        // Digits only, and a number the four little-endian bytes hold.
        const bool valid = !text.empty() && util().isInteger(text) && text.size() <= 10 &&
                           std::stoll(text) <= static_cast<long long>(INT_MAX);
        if (!valid) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    std::string(kInvalidInput) + "Invalid portNumber 1.");
            return;
        }
        port = static_cast<int>(std::stoll(text));
    }
    if (!isCurrentProtocolElseRefused()) return;
    Bytes inner;
    static const std::pair<const char*, const char*> texts[] = {
        {"ssid", "DF8209"}, {"password", "DF820A"}, {"url", "DF8214"}};
    // No field is required, unlike the GPRS settings: a key that is absent adds no tag to the
    // message.
    for (const auto& [key, tag] : texts)
        if (auto v = in.text(key)) appendTlv(inner, tag, util().asciiStringToHexString(v.value()));
    // Lowest byte first: port 8080 is hex 1F90 and goes out as 901F0000.
    if (port) appendTlv(inner, "DF8212", util().convertIntTo4ByteString_LittleEndian(*port));
    Bytes payload;
    appendTlv(payload, "E1", inner);
    sendHostCommand(kUpdateWiFi, payload);
}

// ---------------------------------------------------------------- AID table

void C::readAID(const Value& appIndex) {
    readAID_Internal(Dictionary{{kEmvDevice3_Wrapper_StringData1, textOf(appIndex)}});
}

void C::readAID_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kReadAid, "readAID_Internal", input)) return;
    std::string page = input ? input->textOr(kEmvDevice3_Wrapper_StringData1) : std::string();
    // Short pages are filled up to eight digits, so "1" becomes "00000001". Empty text is kept out
    // of the padding, as it would otherwise turn into page zero instead of being refused.
    if (page.size() <= 7 && !page.empty()) page = util().addLeadingZeroWithTotalNumberOfDigit(8, page);
    // A page that is not hex would leave DF837C out of the request.
    if (page.empty() || !util().isValidHexString(page)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "Invalid page input");
        return;
    }
    if (!isCurrentProtocolElseRefused()) return;
    Bytes payload;
    appendTlv(payload, "DF837C", page);
    // The page and the tag list stand side by side in the payload, without an outer E0 or E1.
    appendTlv(payload, "DF0A", kAidReadDol);
    sendHostCommand(kReadAid, payload);
}

void C::updateAID(const Value& input) {
    const Dictionary* d = input.ifDictionary();
    updateAID_Internal(d ? *d : Dictionary{});
}

void C::updateAID_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kUpdateAid, "updateAID_Internal", input)) return;
    const Dictionary in = input.value_or(Dictionary{});
    Bytes inner;
    // Tags go out in the order the dictionary yields its keys, not in the order of aidTags.
    for (const auto& [key, value] : in) {
        // The key is captured under a new name because C++17 does not let a lambda capture a
        // structured binding directly. The comparison is by content, since the key is a string
        // object.
        const auto row =
            std::find_if(aidTags().begin(), aidTags().end(), [&name = key](const auto& r) { return name == r.first; });
        if (row == aidTags().end()) continue;
        std::string hex = textOf(value);
        // An empty aid is sent as 16 bytes of FF. The other fields get no such replacement.
        if (key == "aid" && hex.empty()) hex = std::string(32, 'F');
        // A value that is not hex would drop out of the table silently.
        if (!util().isValidHexString(hex)) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                    "Invalid hex string format of " + key);
            // Leaves before anything is sent, so one bad value discards the whole update,
            // including fields already added.
            return;
        }
        appendTlv(inner, row->second, hex);
    }
    if (!isCurrentProtocolElseRefused()) return;
    Bytes payload;
    appendTlv(payload, "E1", inner);
    sendHostCommand(kUpdateAid, payload);
}

}  // namespace trovix
