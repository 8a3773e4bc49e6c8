// PIN and data encryption by the reader and the injection of session keys
// and master keys (an enciphered key, a prepared key block, or the four
// steps of the key bundle). Runs on the caller's thread; the later steps of
// the four run on the thread that decoded the reader's answer.
//
// PIN digits, the PAN and every key reach no debug line and no error text;
// the local buffers that held them in the clear are wiped once the command
// is built (the pending-command record keeps the payload for resends until
// the next command replaces it).
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController_KeyInput.h"

namespace trovix {

using C = EmvDevice3_MainController;
using namespace keyinput;

namespace {

// Each name goes both to the send gate and to sendHostCommand. One request must use the same name
// in both places, which is why they are constants.
constexpr const char* kEncryptPin = "HostCmd_EncryptPin_0x8236";
constexpr const char* kEncryptData = "HostCmd_EncryptData_0x810E";
constexpr const char* kSessionKey = "HostCmd_InjectSessionKey_0x8306";
constexpr const char* kSessionKeyThreeKeys = "HostCmd_InjectSessionKeyWithThreeEncKey_0x8046";
constexpr const char* kDisableMk = "HostCmd_DisableInjectMK_0x8040";
constexpr const char* kEncMkAndKcv = "HostCmd_InjectMasterKeyWithEncMkAndKcv_0x8044";
constexpr const char* kInjectKey = "HostCmd_InjectKey_0x8036";
// These four are sent in this order, one per reader answer, with the key bundle last.
constexpr const char* kSetTSK = "HostCmd_InjectMasterKey_SetTSK_0x8C32";
constexpr const char* kSetTKEK = "HostCmd_InjectMasterKey_SetTKEK_0x8C36";
constexpr const char* kSetTCMACK = "HostCmd_InjectMasterKey_SetTCMACK_0x8C3A";
constexpr const char* kInjectKeybundle = "HostCmd_InjectMasterKey_InjectKeybundle_0x8C3E";

}  // namespace

// The common answer for API core formats that lack a command. Callers return right after it, so
// nothing is sent.
void C::reportNotSupported() {
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, "Device not support this function");
}


// ---------------------------------------------------------------- PIN and data encryption

void C::encryptPin(const Value& input) {
    const Dictionary* given = input.ifDictionary();
    // Input that is not a record becomes an empty one, which is then refused for its PIN length.
    // The working copy is held here so that it can be wiped after the call.
    std::optional<Dictionary> record = given ? *given : Dictionary{};
    encryptPin_Internal(record);
    Utility::wipe(*record);
}

void C::encryptPinPan(const std::string& pin, const std::string& pan) {
    // Builds the same record as encryptPin with just these two entries, so the random number is
    // left out of the payload.
    std::optional<Dictionary> record = Dictionary{{"pin", pin}, {"pan", pan}};
    encryptPin_Internal(record);
    Utility::wipe(*record);
}

void C::encryptPin_Internal(const std::optional<Dictionary>& input) {
    // The method name and record given to the gate are what the Init replay uses to call this
    // method again if the request has to wait. The text must therefore stay equal to the name the
    // replay table knows.
    if (!isAllowToSendCommand(kEncryptPin, "encryptPin_Internal", input)) return;
    Dictionary in = input.value_or(Dictionary{});
    std::string pin = withoutBlanks(in.textOr("pin"));
    std::string pan = withoutBlanks(in.textOr("pan"));
    std::string panHex;
    Bytes digits, payload;
    // Declared after the buffers it points to, so it is destroyed first and wipes them while they
    // still exist. Moving a buffer below this line would leave a pointer to a destroyed object.
    WipeOnExit wiped{{&pin, &pan, &panHex}, {&digits, &payload}, {&in}};
    // An empty PIN passes this test, since there is no character to object to; the length check
    // below catches it.
    if (!isDigits(pin)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kFormat) + "Invalid PIN format.");
        return;
    }
    // Four to twelve digits are accepted, both ends included, counted after blanks were removed.
    if (pin.size() < 4 || pin.size() > 12) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kFormat) + "Invalid PIN length.");
        return;
    }
    const int format = getApiCoreFormat();
    if (format == 1) {
        // The legacy path gets the PIN and PAN without blanks. This record is one more clear copy,
        // which the guard above does not cover, so it is wiped by hand.
        Value cleaned(Dictionary{{"pin", pin}, {"pan", pan}});
        forwardToLegacy("encryptPin:pan:", cleaned);
        Utility::wipe(*cleaned.ifDictionary());
        return;
    }
    if (format == 3) {
        reportNotSupported();
        return;
    }
    // Any format other than 1, 3 and 10 ends here without a report.
    if (format != 10) return;
    // Optional: an empty text counts as valid hex, passes the check and is then left out of the
    // payload.
    const std::string randomNumber = in.textOr("randomNumber");
    if (!isStrictHex(randomNumber)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kFormat) + "randomNumber is not hex format.");
        return;
    }
    // One byte per digit holding its value, not its character: PIN "1234" becomes 01 02 03 04.
    for (char c : pin) digits.push_back(static_cast<std::uint8_t>(c - '0'));
    appendTlv(payload, "DF28", digits);
    if (!pan.empty()) {
        // Unlike the PIN, the PAN travels as its characters written in hex, so "41" becomes
        // "3431".
        panHex = CH3_UtilityController::sharedController().asciiStringToHexString(pan);
        appendTlv(payload, "DF03", panHex);
    }
    if (!randomNumber.empty()) appendTlv(payload, "CA", randomNumber);
    // Appends the key entries of the request to the same payload. False means that they could not
    // be added, and the command is then not sent.
    if (!appendEncryptedKeys(in, payload)) return;
    sendHostCommand(kEncryptPin, payload);
}

// The settings are packed one level down in the record given to the gate; the internal method
// unpacks them, also when it is replayed after Init.
void C::encryptDataWithSettings(const Value& input) { encryptDataWithSettings_Internal(packed(input)); }

void C::encryptDataWithSettings_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kEncryptData, "encryptDataWithSettings_Internal", input)) return;
    const Dictionary in = unpacked(input);
    std::string data = withoutBlanks(in.textOr("data"));
    Bytes dataBytes, payload;
    WipeOnExit wiped{{&data}, {&dataBytes, &payload}};
    // Refuses an odd number of digits or a character that is not hex. The bytes decoded here are
    // reused for DF1E, so the text is not parsed twice.
    if (!strictHex(data, dataBytes)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kFormat) + "Data is not hex format.");
        return;
    }
    const int format = getApiCoreFormat();
    // The legacy formats take the data alone, so the settings below are neither required nor
    // checked for them.
    if (format == 1 || format == 3) {
        forwardToLegacy("encryptData:", Value(data));
        return;
    }
    if (format != 10) return;
    // The order of these names fixes the order of the first three bytes of DF5B.
    const char* mandatory[] = {"encryptionMethod", "encryptionKeySource", "encryptionPaddingMethod"};
    unsigned settings[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto number = in.number(mandatory[i]);
        if (!number) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    std::string(kInput) + "Missing " + mandatory[i] + " input.");
            return;
        }
        // Fractions are dropped and only the low eight bits stay: 256 becomes 0.
        settings[i] = byteOf(number.value());
    }
    // Optional, 8 when absent, and sent as it is, while the three settings are each raised by one.
    // Settings 0, 1 and 2 without a macLength give "01020308".
    const auto macLength = in.number("macLength");
    // Each value is one byte: 255 plus 1 wraps to 00 rather than growing DF5B to five digits.
    const std::string df5b = hexByte(settings[0] + 1) + hexByte(settings[1] + 1) + hexByte(settings[2] + 1) +
                             hexByte(macLength ? byteOf(macLength.value()) : 8);
    std::string workingKey = in.textOr("encWorkingKey");
    // A second guard is needed because the working key is declared after the first one was built.
    WipeOnExit wipedKey{{&workingKey}, {}};
    // An absent entry reads as empty and passes, so this refuses only values that are present and
    // malformed. It runs before any tag is appended.
    for (const char* key : {"encWorkingKey", "kcvOfWorkingKey", "initialVector", "randomNumber"})
        if (!isStrictHex(in.textOr(key))) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                    std::string(kFormat) + key + " is not hex format.");
            return;
        }
    appendTlv(payload, "DF39", std::string("03E8"));
    appendTlv(payload, "DF1E", dataBytes);
    appendTlv(payload, "DF5B", df5b);
    // Key and check value share one tag, key first: 32 digits and 6 digits give a value of 38. A
    // check value without a key is not sent.
    if (in.contains("encWorkingKey")) {
        workingKey += in.textOr("kcvOfWorkingKey");
        appendTlv(payload, "DF5C", workingKey);
    }
    if (auto v = in.text("initialVector")) appendTlv(payload, "DF1D", v.value());
    // Sent as given, without the plus one that the DF5B settings get.
    if (auto v = in.number("keyUsage")) appendTlv(payload, "DF5A", hexByte(byteOf(v.value())));
    if (auto v = in.text("randomNumber")) appendTlv(payload, "CA", v.value());
    sendHostCommand(kEncryptData, payload);
}

// ---------------------------------------------------------------- session key

void C::injectSessionKey(const Value& input) { injectSessionKey_Internal(packed(input)); }

// Accepts three shapes, in this order of precedence: a prepared block under "data", the three-key
// form, or a single key with check value and index. The input is checked before the send gate, so
// a malformed request is refused without being deferred.
void C::injectSessionKey_Internal(const std::optional<Dictionary>& input) {
    const Dictionary in = unpacked(input);
    const bool preparedBlock = in.contains("data");
    // One of the three names is enough to choose this form. Their values are not checked here but
    // in appendEncryptedKeys, once the payload is built.
    const bool threeKeys = !preparedBlock && (in.contains("encPinKey") || in.contains("encDataKey") ||
                                              in.contains("encMacKey"));
    auto refuse = [&](int type, const std::string& message) { TriggerCallback_onError(type, message); };
    std::optional<std::int64_t> index;
    if (preparedBlock) {
        if (!isStrictHex(in.textOr("data"))) {
            refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                   std::string(kShortFormat) + "Invalid data.");
            return;
        }
    } else if (!threeKeys) {
        if (!isStrictHex(in.textOr("encSK"))) {
            refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                   std::string(kShortFormat) + "Invalid encSK.");
            return;
        }
        if (!isStrictHex(in.textOr("kcv"))) {
            refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                   std::string(kShortFormat) + "Invalid kcv.");
            return;
        }
        // Needed by the single-key form alone; for the other two the index stays unset and is not
        // read.
        index = in.signedInteger("index").optional();
        if (!index) {
            refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "ErrorType_InvalidInput: Index cannot be null.");
            return;
        }
        // The index travels as two decimal digits, which limits it to 0 to 99.
        if (*index < 0 || *index > 99) {
            refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                   "ErrorType_InvalidInput_InputValueOutOfRange: Invalid index.");
            return;
        }
    }
    // The prepared block and the single key share one command and differ only in their tags.
    const char* cmdName = threeKeys ? kSessionKeyThreeKeys : kSessionKey;
    if (!isAllowToSendCommand(cmdName, "injectSessionKey_Internal", input)) return;
    const int format = getApiCoreFormat();
    // Format 3 hands the whole unpacked record to the legacy path, whichever of the three shapes
    // it has; format 1 has no such command.
    if (format == 3) {
        forwardToLegacy("injectSessionKey:", Value(in));
        return;
    }
    if (format == 1) {
        reportNotSupported();
        return;
    }
    if (format != 10) return;
    Bytes payload;
    WipeOnExit wiped{{}, {&payload}};
    if (threeKeys) {
        if (!appendEncryptedKeys(in, payload)) return;
    } else if (!preparedBlock) {
        char buf[8];
        // The decimal digits are used directly as hex digits: index 7 gives "07" and index 42
        // gives the byte 0x42, not 0x2A. The range check above keeps the text at two characters.
        std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(*index));
        appendTlv(payload, "DF47", std::string(buf));
        appendTlv(payload, "DF4A", in.textOr("encSK"));
        appendTlv(payload, "DF4B", in.textOr("kcv"));
    } else {
        appendTlv(payload, "DF827D", in.textOr("data"));
    }
    sendHostCommand(cmdName, payload);
}

// ---------------------------------------------------------------- master key

void C::disableInjectMasterKey() {
    if (!isAllowToSendCommand(kDisableMk, "disableInjectMasterKey", std::nullopt)) return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        reportNotSupported();
        return;
    }
    if (format != 10) return;
    // The command carries no data, so the payload is empty.
    sendHostCommand(kDisableMk, {});
}

void C::injectMasterKey(const Value& input) {
    // The packed copy is held here so that it can be wiped once the internal method returns.
    std::optional<Dictionary> record = packed(input);
    injectMasterKey_Internal(record);
    Utility::wipe(*record);
}

namespace {

// The four values of the steps, all present, non-empty and hex; the refusal's
// text otherwise.
std::optional<std::string> fourValueRefusal(const Dictionary& values) {
    // All four are checked before the first step, although each step sends just one. A bad later
    // value is thus refused before the reader has received anything. The first fault in this order
    // decides the message.
    for (const char* key : {"tsk", "tkek", "tcmack", "keyBundle"}) {
        const std::string value = values.textOr(key);
        if (value.empty()) return std::string(kShortFormat) + "Missing " + key + ".";
        if (!isStrictHex(value)) return std::string(kShortFormat) + "Invalid " + key + ".";
    }
    return std::nullopt;
}

}  // namespace

// The length of mk picks the path first: 38 or more characters is an enciphered key, exactly 32 a
// clear one. With any other length, or no mk, a "data" block is tried next, then the four ready
// values. An mk of 34 characters with nothing else ends in the final refusal.
void C::injectMasterKey_Internal(const std::optional<Dictionary>& input) {
    Dictionary in = unpacked(input);
    std::string mk = in.textOr("mk");
    WipeOnExit wiped{{&mk}, {}, {&in}};
    auto refuse = [&](const std::string& message) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat, message);
    };
    // Shared by the clear-key path and the ready-values path. Neither asks the send gate itself,
    // because the first step does.
    auto startSteps = [&](const Dictionary& values) {
        if (auto refusal = fourValueRefusal(values)) {
            refuse(*refusal);
            return;
        }
        injectMasterKey_SetTSK_Internal(values);
    };

    if (mk.size() >= 38) {
        // An enciphered key with its check value.
        if (!isAllowToSendCommand(kEncMkAndKcv, "injectMasterKey_Internal", input)) return;
        Bytes mkBytes;
        // An odd length such as 39 gets past the length test and is refused here.
        if (!strictHex(mk, mkBytes)) {
            refuse(std::string(kShortFormat) + "Invalid mk.");
            return;
        }
        Bytes payload;
        appendTlv(payload, "DF8316", mkBytes);
        sendHostCommand(kEncMkAndKcv, payload);
        return;
    }
    if (mk.size() == 32) {
        // A clear key: the bundle is made here and the reader gets the four steps.
        // Read where they lie: a copy of the KEK would outlive this call unwiped.
        auto given = [&](const char* key) {
            // Tells present and non-empty text from everything else, so an entry of another type
            // counts as missing.
            const Value* v = in.get(key);
            const std::string* text = v ? v->ifText() : nullptr;
            return text && !text->empty();
        };
        if (!given("kek")) {
            refuse(std::string(kShortFormat) + "Missing kek.");
            return;
        }
        if (!given("ksn")) {
            refuse(std::string(kShortFormat) + "Missing ksn.");
            return;
        }
        // Both entries were just shown to exist, so the pointers from get can be dereferenced. The
        // record holds clear copies and is wiped as soon as the bundle has been made.
        Dictionary clear{{"mk", mk}, {"ksn", *in.get("ksn")}, {"kek", *in.get("kek")}};
        // The result is not trusted as complete: startSteps checks it like host input, so an empty
        // tsk is reported as "Missing tsk.".
        const Dictionary values = EmvDevice3_InjectMasterKeyUtility::sharedInstance().getInjectMasterKeyEncInput(clear);
        Utility::wipe(clear);
        startSteps(values);
        return;
    }
    if (in.contains("data")) {
        // A prepared key block.
        if (!isAllowToSendCommand(kInjectKey, "injectMasterKey_Internal", input)) return;
        const std::string block = in.textOr("data");
        // Needs its own test because strictHex accepts an empty text.
        if (block.empty()) {
            refuse(std::string(kShortFormat) + "data cannot be empty.");
            return;
        }
        Bytes blockBytes;
        if (!strictHex(block, blockBytes)) {
            refuse(std::string(kShortFormat) + "Invalid data.");
            return;
        }
        Bytes payload;
        appendTlv(payload, "DF827D", blockBytes);
        sendHostCommand(kInjectKey, payload);
        return;
    }
    // All four names must be present; with three of them the request falls through to the refusal
    // below.
    if (in.contains("tsk") && in.contains("tkek") && in.contains("tcmack") && in.contains("keyBundle")) {
        // Only these four entries are copied, so nothing else from the request reaches the record
        // kept for the later steps.
        startSteps(Dictionary{{"tsk", in.textOr("tsk")},
                              {"tkek", in.textOr("tkek")},
                              {"tcmack", in.textOr("tcmack")},
                              {"keyBundle", in.textOr("keyBundle")}});
        return;
    }
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                            "ErrorType_InvalidInput: Invalid input (injectMasterKey 01).");
}

// The body shared by the four steps. The function name is the one under which the gate can have
// the step replayed, and valueKey picks the single entry this step sends.
void C::sendInjectMasterKeyStep(const char* cmdName, const char* functionName, const char* valueKey,
                                const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(cmdName, functionName, input)) return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        reportNotSupported();
        return;
    }
    if (format != 10) return;
    const Dictionary values = input.value_or(Dictionary{});
    // The first step keeps all four values, since the later ones are sent only after the reader
    // has answered. It does so after the gate and format checks, so a refused start does not
    // replace the kept record. The comparison goes through std::string because two char pointers
    // would compare addresses.
    if (cmdName == std::string(kSetTSK)) data().replaceInjectMasterKeyInputDict(values);
    Bytes payload;
    // The value's bytes are the whole payload, with no tag or length around them: "A1B2" is sent
    // as A1 B2.
    if (!strictHex(values.textOr(valueKey), payload) || payload.empty()) {
        // Only a kept record that went missing gets here: the first step
        // checked all four values.
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kShortFormat) + "Missing " + valueKey + ".");
        return;
    }
    sendHostCommand(cmdName, payload);
}

// The entry to the sequence and the one step called from the master key request above. The three
// below follow as the reader answers the step before.
void C::injectMasterKey_SetTSK_Internal(const std::optional<Dictionary>& input) {
    sendInjectMasterKeyStep(kSetTSK, "injectMasterKey_SetTSK_Internal", "tsk", input);
}

void C::injectMasterKey_SetTKEK_Internal(const std::optional<Dictionary>& input) {
    sendInjectMasterKeyStep(kSetTKEK, "injectMasterKey_SetTKEK_Internal", "tkek", input);
}

void C::injectMasterKey_SetTCMACK_Internal(const std::optional<Dictionary>& input) {
    sendInjectMasterKeyStep(kSetTCMACK, "injectMasterKey_SetTCMACK_Internal", "tcmack", input);
}

// The last step, which sends the bundle itself after the three values before it.
void C::injectMasterKey_InjectKeybundle_Internal(const std::optional<Dictionary>& input) {
    sendInjectMasterKeyStep(kInjectKeybundle, "injectMasterKey_InjectKeybundle_Internal", "keyBundle", input);
}

}  // namespace trovix
