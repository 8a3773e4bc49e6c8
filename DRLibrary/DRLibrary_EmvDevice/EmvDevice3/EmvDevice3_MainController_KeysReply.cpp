// Key, encryption and integrity replies: key exchange and key injection, the
// four-step master-key chain (each step's success sends the next step at
// once; the first failure or the last step's answer ends it), the integrity
// check, and the reader's PIN and data encryption. Each result leaves as one
// callback record, 0.12 s after decoding. Runs on the thread that decoded
// the message.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// Decodes reader text sent as hex digits, two per character: "4F4B" becomes "OK". The branches
// below use it for the message in DF827F.
std::string ascii(const std::string& hex) { return CH3_UtilityController::sharedController().hexStringToAscii(hex); }

// A status tag: "00" is success.
std::optional<bool> statusOf(const Dictionary& tlv) {
    // A missing DE stays distinct from a failure, so each branch decides what it means: key
    // exchange and the 0x0037 injection count it as success, the integrity check as failure, and
    // data encryption leaves the status out of its record.
    const auto de = tlv.text("DE");
    if (!de) return std::nullopt;
    return C::getBoolTagValue_DF35_DE(de.value());
}

// One step of the master-key chain: its next step (none for the last) and the
// text of its failure.
struct ChainStep {
    const char* reply;
    // Null marks the end of the chain; handleReply_InjectMasterKeyStep tests it before calling
    // through it.
    void (C::*next)(const std::optional<Dictionary>&);
    const char* failure;
};

// Rows are looked up by reply name, so each row pairs the step that answered with the step to send
// after it. The failure text names the step that answered: a refused SetTKEK reports "Failed to
// set TKEK." and never reaches SetTCMACK.
const ChainStep kChain[] = {
    {"DeviceResult_InjectMasterKey_SetTSK_0x0C33", &C::injectMasterKey_SetTKEK_Internal, "Failed to set TSK."},
    {"DeviceResult_InjectMasterKey_SetTKEK_0x0C37", &C::injectMasterKey_SetTCMACK_Internal, "Failed to set TKEK."},
    {"DeviceResult_InjectMasterKey_SetTCMACK_0x0C3B", &C::injectMasterKey_InjectKeybundle_Internal,
     "Failed to set TCMACK."},
    {"DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F", nullptr, "Failed to inject key bundle."},
};

}  // namespace

// Picks one branch by reply name, completes the record it was given and moves it into the
// callback. Every branch returns, so a name that matches none falls off the end and reports
// nothing.
void C::handleReply_Keys(const std::string& name, const Dictionary& tlv, const Bytes& payload, Dictionary record) {
    for (const ChainStep& step : kChain)
        if (name == step.reply) {
            // The chain steps are judged on the raw payload, so the decoded tags are not passed
            // on.
            handleReply_InjectMasterKeyStep(name, payload, std::move(record));
            return;
        }

    if (name == "DeviceResult_KeyExchange_0x0035" || name == "DeviceResult_InjectKey_0x0037") {
        // The "data" entry is set even when DF827E is missing, while "errorMessage" appears only
        // when DF827F holds text. The app can therefore take the presence of "errorMessage" as
        // meaningful.
        Dictionary result{{"data", tlv.textOr("DF827E")}};
        const std::string message = ascii(tlv.textOr("DF827F"));
        if (!message.empty()) result.set("errorMessage", message);
        // Without DE the answer counts as a success here, unlike in the branches that follow.
        record.set(kEmvDevice3_Wrapper_BoolStatus1, statusOf(tlv).value_or(true));
        record.set(kEmvDevice3_Wrapper_DictData, std::move(result));
        postCallbackWithDelay(name == "DeviceResult_KeyExchange_0x0035" ? "PS_onReturnKeyExchangeResult:"
                                                                         : "PS_onReturnInjectMasterKeyResult:",
                              std::move(record));
        return;
    }

    if (name == "DeviceResult_InjectMasterKeyWithEncMkAndKcv_0x0045" || name == "DeviceResult_DisableInjectMK_0x0041") {
        const bool success = statusOf(tlv).value_or(false);
        record.set(kEmvDevice3_Wrapper_BoolStatus1, success);
        // A success carries an empty dictionary rather than none, so the key is present in both
        // cases.
        record.set(kEmvDevice3_Wrapper_DictData,
                   success ? Dictionary{} : Dictionary{{"errorMessage", ascii(tlv.textOr("DF827F"))}});
        postCallbackWithDelay(name == "DeviceResult_DisableInjectMK_0x0041" ? "PS_onReturnDisableInjectMasterKeyResult:"
                                                                             : "PS_onReturnInjectMasterKeyResult:",
                              std::move(record));
        return;
    }

    if (name == "DeviceResult_InjectSessionKey_0x0307" || name == "DeviceResult_InjectSessionKeyWithThreeEncKey_0x0047") {
        // Kept as an optional because three cases differ below: success, a stated failure, and no
        // status at all. The last two both report false but take their error text from different
        // places.
        const std::optional<bool> status = statusOf(tlv);
        Dictionary result;
        if (status.value_or(false)) {
            result.set("isSuccess", true);
        } else {
            result.set("isSuccess", false);
            // The reader's own text without a status; the fixed text when it
            // says it failed.
            result.set("errorMessage", status ? std::string("Failed to inject session key")
                                              : ascii(tlv.textOr("DF827F")));
        }
        // Passed on whatever the status, so a failed injection can still carry data.
        if (auto data = tlv.text("DF827E")) result.set("data", data.value());
        record.set(kEmvDevice3_Wrapper_BoolStatus1, status.value_or(false));
        record.set(kEmvDevice3_Wrapper_DictData, std::move(result));
        postCallbackWithDelay("PS_onReturnInjectSessionKeyResult:", std::move(record));
        return;
    }

    if (name == "DeviceResult_IntegrityCheck_0x0051") {
        record.set(kEmvDevice3_Wrapper_BoolStatus1, statusOf(tlv).value_or(false));
        postCallbackWithDelay("PS_onReturnIntegrityCheckResult:", std::move(record));
        return;
    }

    // The encryption replies read the reader's error status themselves.
    auto errorMessage = [&]() -> std::optional<std::string> {
        // Gives nullopt when DF822D is missing, and the callers then add no "errorMessage". With
        // DF822D present the entry is added even if decoding yields no message, because textOr
        // supplies its default. DF827C is optional input to the decoding.
        const auto status = tlv.text("DF822D");
        if (!status) return std::nullopt;
        return decodeErrorStatus_DF822D(status.value(), tlv.text("DF827C").optional()).textOr("errorMessage");
    };

    if (name == "DeviceResult_EncryptPin_0x0237") {
        Dictionary result;
        const std::pair<const char*, const char*> fields[] = {
            {"epb", "CE"}, {"ksn", "DF05"}, {"encWorkingKey", "DF5C"}, {"randomNumber", "CA"}};
        for (const auto& [key, tag] : fields)
            if (auto v = tlv.text(tag)) result.set(key, v.value());
        // The PIN block and its serial number go out twice, as plain string entries and inside the
        // dictionary, so a receiver may read either.
        if (auto v = tlv.text("CE")) record.set(kEmvDevice3_Wrapper_StringData1, v.value());
        if (auto v = tlv.text("DF05")) record.set(kEmvDevice3_Wrapper_StringData2, v.value());
        if (auto message = errorMessage()) result.set("errorMessage", *message);
        // Success is judged by a non-empty "epb", not by DE. This has to stay ahead of the next
        // line, which moves the dictionary away.
        record.set(kEmvDevice3_Wrapper_BoolStatus1, !result.textOr("epb").empty());
        record.set(kEmvDevice3_Wrapper_DictData, std::move(result));
        postCallbackWithDelay("PS_onReturnEncryptPinResult:", std::move(record));
        return;
    }

    if (name == "DeviceResult_EncryptData_0x0112") {
        Dictionary result;
        // Without DE neither "isSuccess" nor the record's status is written, and DF822D is not
        // looked at. The data fields below are collected in either case.
        if (const std::optional<bool> status = statusOf(tlv)) {
            result.set("isSuccess", *status);
            record.set(kEmvDevice3_Wrapper_BoolStatus1, *status);
            if (auto message = errorMessage()) result.set("errorMessage", *message);
        }
        const std::pair<const char*, const char*> fields[] = {
            {"encData", "DF1F"}, {"ksn", "DF06"}, {"mac", "DF0B"}, {"randomNumber", "CA"}};
        for (const auto& [key, tag] : fields)
            if (auto v = tlv.text(tag)) result.set(key, v.value());
        if (auto v = tlv.text("DF1F")) record.set(kEmvDevice3_Wrapper_StringData1, v.value());
        if (auto v = tlv.text("DF06")) record.set(kEmvDevice3_Wrapper_StringData2, v.value());
        record.set(kEmvDevice3_Wrapper_DictData, std::move(result));
        postCallbackWithDelay("PS_onReturnEncryptDataResult:", std::move(record));
        return;
    }
}

// Advances or ends the master-key chain. A successful middle step sends the next one and reports
// nothing, so the app gets a single result for the whole chain.
void C::handleReply_InjectMasterKeyStep(const std::string& name, const Bytes& payload, Dictionary record) {
    const ChainStep* step = nullptr;
    for (const ChainStep& s : kChain)
        if (name == s.reply) step = &s;
    // The pointer stays null for a name outside the table; handleReply_Keys has already matched
    // the name before calling.
    if (!step) return;
    // No TLV: the payload is the step's one status byte.
    const bool success = platform::hexFromBytes(payload) == "00";
    // The last step clears the kept inputs on success and on failure, then falls through to the
    // report. A late answer from an earlier step then finds them empty and is dropped.
    if (!step->next) {
        // The chain ends here, whatever the answer.
        data().replaceInjectMasterKeyInputDict({});
    } else if (success) {
        // The inputs saved when the chain began are needed again by each later step, so they are
        // read here but not cleared.
        const Dictionary kept = data().injectMasterKeyInputDict();
        if (kept.empty()) {
            // No chain runs (it ended, or never began): nothing to send next.
            printDebugMessage("Key injection step answer without a running chain, dropped: " + name);
            return;
        }
        (this->*(step->next))(kept);
        return;
    }
    record.set(kEmvDevice3_Wrapper_BoolStatus1, success);
    // Success can be true here only for the last step, since a successful middle step has already
    // returned.
    record.set(kEmvDevice3_Wrapper_DictData, success ? Dictionary{} : Dictionary{{"errorMessage", step->failure}});
    postCallbackWithDelay("PS_onReturnInjectMasterKeyResult:", std::move(record));
}

}  // namespace trovix
