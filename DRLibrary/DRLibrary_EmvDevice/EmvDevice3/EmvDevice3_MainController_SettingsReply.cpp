// The reader's answers to the configuration, CAPK and EMV report commands:
// settings reads (0271) and writes (0273), told apart by the pending
// command, in the current format (status DE, result templates E0, E1, E3,
// E4) and the older firmware's (one status byte in DF54 or DF55); the CAPK
// list, detail, location and update answers, with the second step of a
// removal; the report list and one report. Each becomes one callback record
// 0.12 s later. Runs on the decoding thread.
//
// Every value comes from the reader: an unknown status byte is reported
// (56), a missing one ends the answer quietly, a GPRS value whose lengths do
// not fit leaves its fields empty, and nothing is read past a value.
#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include <algorithm>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Reply names the dispatcher below compares with. Several host commands are answered under 0271
// and 0273, so getCommandNameByCommandID picks one of these names from the pending command, and
// the text here must match its table exactly.
constexpr const char* kReadSetting = "DeviceResult_ReadTerminalSetting_Generic_0x0271";
constexpr const char* kReadGprs = "DeviceResult_ReadGprsSetting_0x0271";
constexpr const char* kReadWiFi = "DeviceResult_ReadWiFiSetting_0x0271";
constexpr const char* kReadAid = "DeviceResult_ReadAID_0x0271";
constexpr const char* kUpdateSetting = "DeviceResult_UpdateTerminalSetting_Generic_0x0273";
constexpr const char* kUpdateGprs = "DeviceResult_UpdateGprsSetting_0x0273";
constexpr const char* kUpdateWiFi = "DeviceResult_UpdateWiFiSetting_0x0273";
constexpr const char* kUpdateAid = "DeviceResult_UpdateAID_0x0273";
// The single and the multiple write share one reply name, kUpdateSetting. Only the pending host
// command, compared with these two names, tells which callback is due.
constexpr const char* kUpdateSingleCmd = "HostCmd_UpdateTerminalSetting_SingleTag_0x8272";
constexpr const char* kUpdateMultipleCmd = "HostCmd_UpdateTerminalSettings_MultipleTags_0x8272";
constexpr const char* kNotSupportedPrefix =
    "EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable: Firmware do not support this function ";
// Pages of the USB CAPK list are asked for until this many keys have come.
constexpr std::size_t kCapkListPageTarget = 50;

CH3_UtilityController& util() { return CH3_UtilityController::sharedController(); }

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Two characters of the value at `pos` as a decimal number; none when they
// are not there or not digits.
std::optional<std::size_t> decimalLength(const std::string& value, std::size_t pos) {
    // Written as an addition because value.size() is unsigned: size() - 2 would wrap to a huge
    // number for a value shorter than two characters.
    if (pos + 2 > value.size()) return std::nullopt;
    const char a = value[pos], b = value[pos + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    // The digits count as decimal, not hex: "12" gives 12, and "0A" was already turned away by the
    // digit test.
    return static_cast<std::size_t>((a - '0') * 10 + (b - '0'));
}

// A value that is no object, or an object that is no CAPK, gives an empty location. The list code
// compares keys by this text, so all such values count as one and the same key.
std::string capkLocation(const Value& v) {
    const platform::ObjectRef* o = v.ifObject();
    const auto capk = o ? std::dynamic_pointer_cast<CAPK>(*o) : nullptr;
    return capk ? capk->location() : std::string();
}

}  // namespace

// ---------------------------------------------------------------- status bytes and templates

int C::getEmvDevice3_GlobalEnum_DF54_DF55(const std::string& tag, const std::optional<std::string>& value) {
    // Callers treat a negative result as "stop here". -2 means there was no status byte and
    // nothing is reported; -1 below means the byte was unknown and the error callback has already
    // been triggered, so a caller must not report it again.
    if (!value || value->empty()) return -2;
    static const std::vector<std::pair<const char*, int>> statuses = {
        {"00", EmvDevice3_GlobalEnum_TerminalSettingStatus_Success},
        {"01", EmvDevice3_GlobalEnum_TerminalSettingStatus_TagNotFound},
        {"02", EmvDevice3_GlobalEnum_TerminalSettingStatus_InvalidLength},
        {"03", EmvDevice3_GlobalEnum_TerminalSettingStatus_InvalidTlvFormat},
        {"04", EmvDevice3_GlobalEnum_TerminalSettingStatus_BootLoaderNotSupported},
        {"05", EmvDevice3_GlobalEnum_TerminalSettingStatus_TagNotAllowedToAccess},
        {"07", EmvDevice3_GlobalEnum_TerminalSettingStatus_TagNotWrittenCorrectly},
        {"08", EmvDevice3_GlobalEnum_TerminalSettingStatus_InvalidValue},
    };
    // The whole value is compared as text, so only the exact two characters match. "06" has no row
    // and "0000" is too long; both end in the unknown status error.
    for (const auto& [byte, status] : statuses)
        if (*value == byte) return status;
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_UnknownReplyStatus,
                            getErrorMessage_UnknownStatus(tag, *value));
    return -1;
}

// Turns a template of tag and status byte pairs into tag and status number pairs, renaming five
// known tags on the way. With DF8214 = "02" the result holds url = InvalidLength, and the summary
// entry kEmvDevice3_Wrapper_EnumValue1 holds InvalidLength as well if no later item changes it.
Dictionary C::decodeReadUpdateTerminalSettingE0E1ErrorEnum(const Dictionary& items, bool isReadSetting) {
    static const std::vector<std::pair<const char*, const char*>> names = {
        {"DF8238", "gprs"}, {"DF8209", "ssid"}, {"DF820A", "password"}, {"DF8214", "url"}, {"DF8212", "portNumber"}};
    Dictionary out;
    // This start value is what the summary reports when no item carries a usable status byte, so
    // an empty template still reads as a failure.
    long long last = EmvDevice3_GlobalEnum_TerminalSettingStatus_InvalidValue;
    for (const auto& [tag, value] : items) {
        const std::string* byte = value.ifText();
        if (!byte || byte->size() != 2) continue;  // not a status byte
        // The tag passed here only names the source in the error text; the status table is the
        // same for reads and writes.
        const int status = getEmvDevice3_GlobalEnum_DF54_DF55(isReadSetting ? "DF54" : "DF55", *byte);
        // An unknown byte has been reported by the call above. The item is left out and the
        // remaining ones are still decoded.
        if (status < 0) continue;
        std::string key = tag;
        for (const auto& [t, name] : names)
            if (tag == t) key = name;
        out.set(key, status);
        last = status;
    }
    // The summary lies in the same dictionary as the tags. A caller that wants nothing but tags
    // has to remove it, as handleReadAidReply does.
    out.set(kEmvDevice3_Wrapper_EnumValue1, last);
    return out;
}

Dictionary C::decodeDF8238Value(const std::string& value) {
    // All four keys exist from the start, so every early return below still hands over a complete
    // set, with empty text for what was not decoded.
    Dictionary out{{"operator", ""}, {"apn", ""}, {"username", ""}, {"password", ""}};
    if (value.empty()) return out;
    std::size_t pos = 0;
    // A field is taken when it lies wholly inside the value; otherwise it
    // stays empty and the next length is read where this one ended.
    auto take = [&](const char* key, long long bytes) {
        // The length is signed because the operator's is passed less one: a length of "00" arrives
        // as -1, which would become a huge count once cast to an unsigned type.
        if (bytes <= 0) return;
        // Lengths count bytes while the value is hex text, so each byte takes two characters.
        const std::size_t chars = static_cast<std::size_t>(bytes) * 2;
        if (pos + chars > value.size()) return;
        out.set(key, util().hexStringToAscii(value.substr(pos, chars)));
        pos += chars;
    };
    // Worked example, "030041420143": length 03, skipped byte 00, operator from 4142 (3 - 1 = 2
    // bytes), then length 01 and apn from 43. The text ends there, so the next length is missing
    // and username and password stay empty.
    const auto operatorLength = decimalLength(value, pos);
    if (!operatorLength) return out;
    pos += 2;
    if (value.size() >= 4) pos += 2;  // a byte the host does not use
    // The operator's length includes the byte just skipped, hence the minus one. The three fields
    // after it have no such byte and use their length as it is.
    take("operator", static_cast<long long>(*operatorLength) - 1);
    // The order of the keys is the order of the fields in the value, because pos only moves
    // forward; changing it would assign the texts to the wrong keys.
    for (const char* key : {"apn", "username", "password"}) {
        const auto length = decimalLength(value, pos);
        if (!length) return out;
        pos += 2;
        take(key, static_cast<long long>(*length));
    }
    return out;
}

// ---------------------------------------------------------------- dispatch

void C::handleReply_Settings(const std::string& name, const Dictionary& tlv, Dictionary record) {
    // The record is moved into exactly one handler, which completes and posts it or drops it. A
    // name that matches no group goes to the CAPK handler, where an unmatched name ends without a
    // callback.
    if (isOneOf(name, {kReadSetting, kReadGprs, kReadWiFi})) {
        handleReadSettingsReply(name, tlv, std::move(record));
    } else if (name == kReadAid) {
        handleReadAidReply(name, tlv, std::move(record));
    } else if (isOneOf(name, {kUpdateSetting, kUpdateGprs, kUpdateWiFi, kUpdateAid})) {
        handleUpdateSettingsReply(name, tlv, std::move(record));
    } else {
        handleCapkReply(name, tlv, std::move(record));
    }
}

// ---------------------------------------------------------------- reads

void C::handleReadSettingsReply(const std::string& name, const Dictionary& tlv, Dictionary record) {
    // The older format and template E0 are reported under the tag the host asked for, which is
    // remembered in the input options and not taken from the answer.
    const std::string tag = EmvDevice3_InputOption::sharedInstance().readTerminalSetting_inputTag();
    auto decoded = [&](const char* templateTag) { return getE0ToE4DecodedTlvDict(name, templateTag, tlv); };
    Dictionary result;
    record.set(kEmvDevice3_Wrapper_BoolStatus1, false);

    // DF54 marks the older firmware's answer and is tested before DE. That format is accepted for
    // the generic read only; GPRS and WiFi reads get the not supported error in place of their
    // result callback.
    if (tlv.contains("DF54")) {
        if (name != kReadSetting) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                                    std::string(kNotSupportedPrefix) + "(ZR2-0271).");
            return;
        }
        const int status = getEmvDevice3_GlobalEnum_DF54_DF55("DF54", tlv.text("DF54").optional());
        // Ends without a result callback: either the byte was empty, or the unknown status error
        // has already gone out.
        if (status < 0) return;
        const bool success = status == EmvDevice3_GlobalEnum_TerminalSettingStatus_Success;
        // In this format E0 is the bare value of the requested tag, so its text is stored
        // undecoded. On a failure the status number takes its place under the same key.
        if (tlv.contains("E0")) {
            if (success) result.set(tag, tlv.textOr("E0"));
            else result.set(tag, status);
        }
        // E1 holds tagged items in both cases: values after a success, status bytes after a
        // failure, which is why only the failure goes through the status decoder.
        if (tlv.contains("E1")) result.merge(success ? decoded("E1") : decodeReadUpdateTerminalSettingE0E1ErrorEnum(
                                                                            decoded("E1"), true));
        // With neither template there is only the status byte, and it is filed under the requested
        // tag. Without a tag there would be no key to file it under, so that case becomes an input
        // error.
        if (!tlv.contains("E0") && !tlv.contains("E1")) {
            if (tag.empty()) {
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                        "Invalid Input. Tag not allowed to read.");
                return;
            }
            result.set(tag, status);
        }
        record.set(kEmvDevice3_Wrapper_DictData, result);
        postCallbackWithDelay("PS_onReturnReadTerminalSettingResult:", std::move(record));
        return;
    }

    if (tlv.textOr("DE") == "00") {
        if (name == kReadSetting) {
            // Whatever tag an item of E0 carries, its value goes under the requested tag; if there
            // were several items, the last one visited would stay.
            if (tlv.contains("E0"))
                for (const auto& [itemTag, value] : decoded("E0")) result.set(tag, value);
            if (tlv.contains("E1")) result.merge(decoded("E1"));
            if (tlv.contains("E3")) result.merge(decoded("E3"));
        } else if (name == kReadGprs) {
            const Dictionary items = decoded("E0");
            // If DF8238 is absent the dictionary stays empty, without even the four empty keys,
            // and the read is still posted as a success.
            if (auto gprs = items.text("DF8238")) result.merge(decodeDF8238Value(gprs.value()));
        } else if (tlv.contains("E1")) {
            const Dictionary items = decoded("E1");
            static const std::pair<const char*, const char*> texts[] = {
                {"DF8209", "ssid"}, {"DF820A", "password"}, {"DF8214", "url"}};
            // Only the tags that came are set, so a missing WiFi key means the reader did not send
            // it. This differs from GPRS, where a decoded value yields all four keys.
            for (const auto& [itemTag, key] : texts)
                if (auto v = items.text(itemTag)) result.set(key, util().hexStringToAscii(v.value()));
            if (auto port = items.text("DF8212"))
                result.set("portNumber", std::to_string(util().littleEndianHexStringToInt(port.value())));
        }
        record.set(kEmvDevice3_Wrapper_EnumValue1, EmvDevice3_GlobalEnum_TerminalSettingStatus_Success);
        record.set(kEmvDevice3_Wrapper_BoolStatus1, true);
    } else {
        // After a failure these templates hold status bytes and go through the status decoder. E3
        // below holds values even then, so it is merged as it is and a partly successful read
        // keeps what was read.
        for (const char* t : {"E0", "E1", "E4"})
            if (tlv.contains(t)) result.merge(decodeReadUpdateTerminalSettingE0E1ErrorEnum(decoded(t), true));
        if (tlv.contains("E3")) result.merge(decoded("E3"));
    }
    record.set(kEmvDevice3_Wrapper_DictData, result);
    // The last choice needs no test of its own, since the dispatcher sends only the three read
    // names here.
    const char* callback = name == kReadSetting ? "PS_onReturnReadTerminalSettingResult:"
                           : name == kReadGprs  ? "PS_onReturnReadGprsSettingsResult:"
                                                : "PS_onReturnReadWiFiSettingsResult:";
    postCallbackWithDelay(callback, std::move(record));
}

void C::handleReadAidReply(const std::string& name, const Dictionary& tlv, Dictionary record) {
    // An AID read needs both templates: E3 with the values that were read and E4 with the status
    // bytes. If either is missing, the answer becomes a not supported error and no result is
    // posted.
    if (!tlv.contains("E3") || !tlv.contains("E4")) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                                std::string(kNotSupportedPrefix) + "(ZR2-ReadAID).");
        return;
    }
    Dictionary result = getE0ToE4DecodedTlvDict(name, "E3", tlv);
    Dictionary statuses = decodeReadUpdateTerminalSettingE0E1ErrorEnum(getE0ToE4DecodedTlvDict(name, "E4", tlv), true);
    // The summary status is dropped so that the merged dictionary holds entries for tags only.
    statuses.remove(kEmvDevice3_Wrapper_EnumValue1);
    result.merge(statuses);
    record.set(kEmvDevice3_Wrapper_DictData, result);
    postCallbackWithDelay("PS_onReturnReadAIDResult:", std::move(record));
}

// ---------------------------------------------------------------- writes

void C::handleUpdateSettingsReply(const std::string& name, const Dictionary& tlv, Dictionary record) {
    const std::string pending = pendingCommandName();
    // An answer without DE is the older format, whose status is in DF55. The status is decoded
    // before the command is checked, so an unknown byte is reported as such and not as an
    // unsupported command.
    if (!tlv.contains("DE")) {
        const int status = getEmvDevice3_GlobalEnum_DF54_DF55("DF55", tlv.text("DF55").optional());
        if (status < 0) return;
        // The older format is accepted for the single tag write alone; a write of several tags,
        // GPRS, WiFi or AID gets the not supported error.
        if (name != kUpdateSetting || pending != kUpdateSingleCmd) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                                    std::string(kNotSupportedPrefix) + "(ZR2-0273).");
            return;
        }
        record.set(kEmvDevice3_Wrapper_BoolStatus1, status == EmvDevice3_GlobalEnum_TerminalSettingStatus_Success);
        record.set(kEmvDevice3_Wrapper_EnumValue1, status);
    } else if (tlv.textOr("DE") == "00") {
        record.set(kEmvDevice3_Wrapper_EnumValue1, EmvDevice3_GlobalEnum_TerminalSettingStatus_Success);
        record.set(kEmvDevice3_Wrapper_BoolStatus1, true);
    } else {
        Dictionary merged;
        // E0 and E1 are gathered in one dictionary, and the record's status is refreshed after
        // each, so a present E1 has the last word. If neither came, the record gets no status
        // number here, only the false flag and an empty dictionary.
        for (const char* t : {"E0", "E1"}) {
            if (!tlv.contains(t)) continue;
            merged.merge(decodeReadUpdateTerminalSettingE0E1ErrorEnum(getE0ToE4DecodedTlvDict(name, t, tlv), false));
            record.set(kEmvDevice3_Wrapper_EnumValue1,
                       merged.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(
                           EmvDevice3_GlobalEnum_TerminalSettingStatus_InvalidValue));
        }
        record.set(kEmvDevice3_Wrapper_BoolStatus1, false);
        record.set(kEmvDevice3_Wrapper_DictData, merged);
    }
    // Both generic writes arrive here under one name and differ only in their callback. Any other
    // pending command ends without one.
    if (name == kUpdateSetting) {
        if (pending == kUpdateSingleCmd)
            postCallbackWithDelay("PS_onReturnUpdateTerminalSettingResult:", std::move(record));
        else if (pending == kUpdateMultipleCmd)
            postCallbackWithDelay("PS_onReturnUpdateTerminalSettingsResult:", std::move(record));
        return;
    }
    postCallbackWithDelay(name == kUpdateGprs   ? "PS_onReturnUpdateGprsSettingsResult:"
                          : name == kUpdateWiFi ? "PS_onReturnUpdateWiFiSettingsResult:"
                                                : "PS_onReturnUpdateAIDResult:",
                          std::move(record));
}

// ---------------------------------------------------------------- CAPK and reports

void C::handleCapkReply(const std::string& name, const Dictionary& tlv, Dictionary record) {
    // The CAPK and report helpers parse the raw hex of the reply themselves, so they are given
    // this text and not the decoded tlv.
    const std::string payload = replyPayloadHex_;
    // When DE is present it must be "00". Answers without DE count as good as soon as anything at
    // all was decoded.
    const bool ok = tlv.contains("DE") ? tlv.textOr("DE") == "00" : !tlv.empty();
    auto& option = EmvDevice3_InputOption::sharedInstance();

    if (name == "DeviceResult_CAPK_getCAPKList_0x0281") {
        // Outside USB mode one answer is the whole list, so it is posted at once; a failed one
        // posts an empty list.
        if (!EmvDevice3_CommModeController::sharedController().isUsbMode()) {
            record.set(kEmvDevice3_Wrapper_ArrayData1, ok ? CAPKUtility_getCAPKListArray(payload) : Array{});
            postCallbackWithDelay("PS_onReturnCAPKList:", std::move(record));
            return;
        }
        Array gathered;
        bool askNext = false;
        {
            // Reading the gathered keys, adding this page and storing the result happen under one
            // lock, so no other holder of the mutex sees a half-added page. The next request is
            // sent after the lock is released.
            std::lock_guard lock(data().mutex());
            gathered = data().tempGetCapkListResultArray();
            std::vector<std::string> known;
            for (const Value& v : gathered) known.push_back(capkLocation(v));
            bool anyNew = false;
            if (ok)
                for (const Value& v : CAPKUtility_getCAPKListArray(payload)) {
                    const std::string location = capkLocation(v);
                    if (std::find(known.begin(), known.end(), location) == known.end()) {
                        anyNew = true;
                        known.push_back(location);
                    }
                    // Repeated keys are kept here and count towards the page target; the filter
                    // removes them before the list is posted. With 49 gathered and a new key among
                    // them another page is asked for, with 50 it is not.
                    gathered.push_back(v);
                }
            data().setTempGetCapkListResultArray(gathered);
            // A page that brings no new key ends the list as well: a reader
            // that repeats itself is not asked forever.
            askNext = ok && anyNew && gathered.size() < kCapkListPageTarget;
        }
        if (askNext) {
            // No callback is posted for this page. The answer to the new request comes back into
            // this branch and continues from the stored array.
            getCAPKList_Internal(Dictionary{{"index", "19"}});
            return;
        }
        record.set(kEmvDevice3_Wrapper_ArrayData1, CAPKUtility_filterDuplicatedCAPKListArray(gathered));
        postCallbackWithDelay("PS_onReturnCAPKList:", std::move(record));
        return;
    }
    if (name == "DeviceResult_CAPK_getCAPKDetail_0x0283") {
        // The callback is posted in any case; a failed or undecodable answer simply leaves the key
        // object out of the record.
        if (ok)
            if (auto capk = CAPKUtility_getCAPKListDetailObject(payload))
                record.set(kEmvDevice3_Wrapper_NSObject, platform::ObjectRef(std::move(capk)));
        postCallbackWithDelay("PS_onReturnCAPKDetail:", std::move(record));
        return;
    }
    if (name == "DeviceResult_CAPK_findCAPKLocation_0x0285") {
        const std::string location = ok ? CAPKUtility_findCAPKLocationString(payload) : std::string();
        // The location is looked up either for the host or as the first step of a removal, and
        // this flag is all that tells the two apart.
        if (!option.updateCAPKOption_isRemoveCAPK()) {
            record.set(kEmvDevice3_Wrapper_StringData1, location);
            postCallbackWithDelay("PS_onReturnCAPKLocation:", std::move(record));
            return;
        }
        if (location.empty()) {
            // There is nothing to remove, so the removal ends here. The flag must be cleared, or
            // the next location lookup or key update would be taken for part of a removal.
            option.setUpdateCAPKOption_isRemoveCAPK(false);
            record.set(kEmvDevice3_Wrapper_BoolStatus1, false);
            postCallbackWithDelay("PS_onReturnRemoveCAPKResult:", std::move(record));
            return;
        }
        // The slot is overwritten with a blank key; its answer is the removal's.
        auto blank = std::make_shared<CAPK>();
        blank->setLocation(location);
        blank->setRid("0000000000");
        blank->setExponent("03");
        blank->setModulus("03");
        blank->setSize("0008");
        blank->setIndex("01");
        // The removal flag stays set on purpose: the 0287 answer to this update reads it to choose
        // the removal callback.
        updateCAPK_Internal(Dictionary{{"objCAPK", platform::ObjectRef(std::move(blank))}});
        return;
    }
    if (name == "DeviceResult_CAPK_updateCAPK_0x0287") {
        const auto de = tlv.text("DE");
        // An update answer without DE counts as done.
        record.set(kEmvDevice3_Wrapper_BoolStatus1, de ? getBoolTagValue_DF35_DE(de.value()) : true);
        // Read before it is cleared on the next line; in the other order each removal would be
        // reported as a plain update.
        const bool isRemoval = option.updateCAPKOption_isRemoveCAPK();
        option.setUpdateCAPKOption_isRemoveCAPK(false);
        postCallbackWithDelay(isRemoval ? "PS_onReturnRemoveCAPKResult:" : "PS_onReturnUpdateCAPKResult:",
                              std::move(record));
        return;
    }
    if (name == "DeviceResult_CAPK_getEmvReportList_0x0289") {
        record.set(kEmvDevice3_Wrapper_DictData, ok ? EmvReportUtility_getEmvReportDict(payload) : Dictionary{});
        postCallbackWithDelay("PS_onReturnEmvReportList:", std::move(record));
        return;
    }
    if (name == "DeviceResult_CAPK_getEmvReport_0x028B") {
        // The report is handed over as raw hex, and a failure shows as an empty text.
        record.set(kEmvDevice3_Wrapper_StringData1, ok ? payload : std::string());
        postCallbackWithDelay("PS_onReturnEmvReport:", std::move(record));
    }
}

}  // namespace trovix
