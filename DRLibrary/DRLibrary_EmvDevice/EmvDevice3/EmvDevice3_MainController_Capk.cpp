// CAPK and EMV report commands (list, detail, find, update and remove keys;
// report list and one report), the key exchange, the integrity check and the
// prompt on the reader's display with its cancel. Old firmware gets the CAPK
// and report requests through the legacy controllers with the same TLV
// bytes. Runs on the caller's thread, except the removal's second step,
// which the decoder sends when the key's location has come.
//
// Key-exchange data never reaches the debug hook: the builder logs names and
// lengths only.
#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kGetList = "HostCmd_CAPK_getCAPKList_0x8280";
constexpr const char* kGetDetail = "HostCmd_CAPK_getCAPKDetail_0x8282";
constexpr const char* kFindLocation = "HostCmd_CAPK_findCAPKLocation_0x8284";
constexpr const char* kUpdate = "HostCmd_CAPK_updateCAPK_0x8286";
constexpr const char* kGetReportList = "HostCmd_CAPK_getEmvReportList_0x8288";
constexpr const char* kGetReport = "HostCmd_CAPK_getEmvReport_0x828A";
constexpr const char* kKeyExchange = "HostCmd_KeyExchange_0x8034";
constexpr const char* kIntegrityCheck = "HostCmd_IntegrityCheck_0x8050";
constexpr const char* kDisplayPrompt = "HostCmd_DisplayPrompt_0x8134";
constexpr const char* kNotSupported = "Device not support this function";
constexpr const char* kInvalid = "ErrorType_InvalidInput: ";
// Whether a key search or update belongs to a removal. The request carries it
// and sets the shared option only once it is sent: a request refused as
// busy must not change how the one in flight is answered, and a deferred
// one keeps it for its replay.
constexpr const char* kIsRemoval = "isRemoveCAPK";

CH3_UtilityController& util() { return CH3_UtilityController::sharedController(); }

bool isLegacy(int format) { return format == 1 || format == 3; }

std::string textOf(const Value* v) {
    const std::string* t = v ? v->ifText() : nullptr;
    return t ? *t : std::string();
}

Dictionary dictionaryOf(const Value& v) {
    const Dictionary* d = v.ifDictionary();
    return d ? *d : Dictionary{};
}

Dictionary withRemoval(Dictionary d, bool isRemoval) {
    d.set(kIsRemoval, isRemoval);
    return d;
}

// A request that is going out says whether it is part of a removal; one
// without the mark (the removal's own second step) leaves the option as it is.
void markRemoval(const Dictionary& input) {
    if (auto isRemoval = input.boolean(kIsRemoval).optional())
        EmvDevice3_InputOption::sharedInstance().setUpdateCAPKOption_isRemoveCAPK(*isRemoval);
}

}  // namespace

// ---------------------------------------------------------------- checks

std::string C::calculateCapkCheckSum(const CAPK& capk) {
    return util().sha1(capk.rid() + capk.index() + capk.modulus() + capk.exponent(), false);
}

bool C::validateCapkInput(const Dictionary& fields) {
    static const std::vector<std::pair<const char*, int>> bytes = {
        {"location", 1}, {"rid", 5}, {"index", 1}, {"size", 2}, {"checksum", 20}};
    for (const auto& [key, value] : fields) {
        const std::string text = textOf(&value);
        if (key == "exponent") {
            if (text.size() != 2 && text.size() != 6) {
                TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                        std::string(kInvalid) +
                                            "Invalid exponent length. Valid length is 1 or 3 bytes hex string.");
                return false;
            }
        } else {
            for (const auto& [name, length] : bytes)
                if (key == name && text.size() != static_cast<std::size_t>(2 * length)) {
                    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                            std::string(kInvalid) + "Invalid " + key + " length. Valid length is " +
                                                std::to_string(length) + " byte hex string.");
                    return false;
                }
        }
        // The right length of something that is not hex would drop out of the request.
        if (!util().isValidHexString(text)) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    std::string(kInvalid) + "Invalid " + key + " input.");
            return false;
        }
    }
    return true;
}

// Old firmware takes the request with the TLV bytes; the current protocol sends them.
void C::sendCapkCommand(const char* cmdName, const std::string& legacyOperation, const Bytes& payload,
                        bool legacyTakesData) {
    const int format = getApiCoreFormat();
    if (isLegacy(format)) {
        forwardToLegacy(legacyOperation, legacyTakesData ? Value(payload) : Value());
        return;
    }
    if (format != 10) return;
    sendHostCommand(cmdName, payload);
}

// ---------------------------------------------------------------- CAPK list and detail

void C::getCAPKList() { getCAPKList_Internal(Dictionary{{"index", "00"}}); }

void C::getCAPKList_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kGetList, "getCAPKList_Internal", input)) return;
    // A new list starts empty once its first request goes out; a request
    // refused as busy leaves the pages gathered so far to the list in flight.
    if (!input || input->textOr("index", "00") == "00") {
        std::lock_guard lock(data().mutex());
        data().setTempGetCapkListResultArray({});
    }
    Bytes payload;
    // Over USB the reader answers in pages, each from a start location.
    if (EmvDevice3_CommModeController::sharedController().isUsbMode())
        appendTlv(payload, getTagIdByTagName("CAPK_location"), input ? input->textOr("index", "00") : "00");
    sendCapkCommand(kGetList, "getCAPKList", payload, false);
}

void C::getCAPKDetail(const Dictionary& input) { getCAPKDetail_Internal(input); }

void C::getCAPKDetail_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kGetDetail, "getCAPKDetail_Internal", input)) return;
    const Value* location = input ? input->get("location") : nullptr;
    if (!location || !location->ifText()) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                std::string(kInvalid) + "Invalid location input.");
        return;
    }
    if (!validateCapkInput(Dictionary{{"location", *location}})) return;
    Bytes payload;
    appendTlv(payload, getTagIdByTagName("CAPK_location"), textOf(location));
    sendCapkCommand(kGetDetail, "getCAPKDetail:", payload, true);
}

// ---------------------------------------------------------------- find, update, remove

void C::findCAPKLocation(const Value& input) {
    // A plain search: its answer is reported, never taken for a removal.
    findCAPKLocation_Internal(withRemoval(dictionaryOf(input), false));
}

void C::findCAPKLocation_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kFindLocation, "findCAPKLocation_Internal", input)) return;
    const Dictionary in = input.value_or(Dictionary{});
    for (const char* key : {"rid", "index"})
        if (!in.text(key)) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    std::string(kInvalid) + "Invalid " + key + " input.");
            return;
        }
    if (!validateCapkInput(Dictionary{{"rid", in.textOr("rid")}, {"index", in.textOr("index")}})) return;
    markRemoval(in);
    Bytes payload;
    appendTlv(payload, getTagIdByTagName("CAPK_rid"), in.textOr("rid"));
    appendTlv(payload, getTagIdByTagName("CAPK_index"), in.textOr("index"));
    sendCapkCommand(kFindLocation, "findCAPKLocation:", payload, true);
}

void C::removeCAPK(const Value& input) { findCAPKLocation_Internal(withRemoval(dictionaryOf(input), true)); }

void C::updateCAPK(const Value& capk) { updateCAPK_Internal(Dictionary{{"objCAPK", capk}, {kIsRemoval, false}}); }

void C::updateCAPK_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kUpdate, "updateCAPK_Internal", input)) return;
    const Value* object = input ? input->get("objCAPK") : nullptr;
    const auto capk = object ? object->objectAs<CAPK>() : nullptr;
    if (!capk) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                std::string(kInvalid) + "Invalid objCAPK input.");
        return;
    }
    if (capk->checksum().empty()) capk->setChecksum(calculateCapkCheckSum(*capk));
    if (!validateCapkInput(Dictionary{{"location", capk->location()},
                                      {"rid", capk->rid()},
                                      {"exponent", capk->exponent()},
                                      {"checksum", capk->checksum()},
                                      {"size", capk->size()},
                                      {"index", capk->index()}}))
        return;
    // A modulus that is not hex would leave the key without one.
    if (capk->modulus().empty() || !util().isValidHexString(capk->modulus())) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                std::string(kInvalid) + "Invalid modulus input.");
        return;
    }
    if (calculateCapkCheckSum(*capk) != capk->checksum()) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                std::string(kInvalid) + "Invalid checksum value.");
        return;
    }
    if (input) markRemoval(*input);
    Bytes payload;
    appendTlv(payload, getTagIdByTagName("CAPK_location"), capk->location());
    appendTlv(payload, getTagIdByTagName("CAPK_rid"), capk->rid());
    appendTlv(payload, getTagIdByTagName("CAPK_exponent"), capk->exponent());
    appendTlv(payload, getTagIdByTagName("CAPK_modulus"), capk->modulus());
    appendTlv(payload, getTagIdByTagName("CAPK_checksum"), capk->checksum());
    appendTlv(payload, getTagIdByTagName("CAPK_size"), capk->size());
    appendTlv(payload, getTagIdByTagName("CAPK_index"), capk->index());
    sendCapkCommand(kUpdate, "updateCAPK:", payload, true);
}

// ---------------------------------------------------------------- EMV reports

void C::getEmvReportList() { getEmvReportList_Internal(Dictionary{}); }

void C::getEmvReportList_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kGetReportList, "getEmvReportList_Internal", input)) return;
    sendCapkCommand(kGetReportList, "getEmvReportList", {}, false);
}

void C::getEmvReport(const Value& applicationIndex) { getEmvReport_Internal(Dictionary{{"index", applicationIndex}}); }

void C::getEmvReport_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kGetReport, "getEmvReport_Internal", input)) return;
    const Value* index = input ? input->get("index") : nullptr;
    if (!index || !index->ifText()) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                std::string(kInvalid) + "Invalid index input.");
        return;
    }
    if (!validateCapkInput(Dictionary{{"index", *index}})) return;
    Bytes payload;
    appendTlv(payload, getTagIdByTagName("applicationIndex"), textOf(index));
    sendCapkCommand(kGetReport, "getEmvReport:", payload, true);
}

// ---------------------------------------------------------------- key exchange, integrity

void C::keyExchange(const Value& input) { keyExchange_Internal(dictionaryOf(input)); }

void C::keyExchange_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kKeyExchange, "keyExchange_Internal", input)) return;
    const int format = getApiCoreFormat();
    // The ZodIdiza protocol has no key exchange: nothing goes out, and the
    // request ends with the error a reader without the function gives
    // (rather than never ending).
    if (format == 1) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, kNotSupported);
        return;
    }
    const Value* value = input ? input->get("data") : nullptr;
    const std::string hex = textOf(value);
    Bytes payload;
    if (value) appendTlv(payload, "DF827D", hex);
    if (format == 3) {
        forwardToLegacy("keyExchange:", value ? Value(payload) : Value());
        return;
    }
    if (format != 10) return;
    if (!value || !value->ifText() || !util().isValidHexString(hex)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                std::string(kInvalid) + "Invalid data input.");
        return;
    }
    sendHostCommand(kKeyExchange, payload);
}

void C::integrityCheck() { integrityCheck_Internal(Dictionary{}); }

void C::integrityCheck_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kIntegrityCheck, "integrityCheck_Internal", input)) return;
    if (!isCurrentProtocolElseRefused()) return;
    sendHostCommand(kIntegrityCheck, {});
}

// ---------------------------------------------------------------- prompt

void C::displayPrompt(const Dictionary& input) {
    if (!isAllowToSendCommand(kDisplayPrompt, "displayPrompt", input)) return;
    if (!isCurrentProtocolElseRefused()) return;
    Bytes payload;
    if (input.contains("displayPromptTimeout")) {
        const auto timeout = timeoutDigits(input, "displayPromptTimeout");
        if (!timeout) return;
        appendTlv(payload, "DF8521", *timeout);
    }
    if (input.contains("promptData")) {
        const std::string prompt = input.textOr("promptData");
        if (!util().isValidHexString(prompt)) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                    "Invalid promptData");
            return;
        }
        appendTlv(payload, "DF8522", prompt);
    }
    if (input.contains("option")) {
        const long long option = input.signedInteger("option").valueOr(0);
        // Option 0 only displays; the reader then reports no keypad answer.
        if (option == EmvDevice3_GlobalEnum_PromptOption_Option1)
            EmvDevice3_InputOption::sharedInstance().setDisplayPromptOption_isDisplayOnly(false);
        else if (option == EmvDevice3_GlobalEnum_PromptOption_Option0)
            EmvDevice3_InputOption::sharedInstance().setDisplayPromptOption_isDisplayOnly(true);
        appendTlv(payload, "DF8523", option == EmvDevice3_GlobalEnum_PromptOption_Option1 ? "01" : "00");
    }
    sendHostCommand(kDisplayPrompt, payload);
}

void C::cancelDisplayPrompt() {
    genericCancel(Dictionary{{"cmdID", EmvDevice3_FormatProtocol::sharedInstance().commandID(kDisplayPrompt)}});
}

}  // namespace trovix
