// Verification, chip card, RUVAZ, encryption and key-injection commands: the
// host's answer to the reader's identity check, power and APDU exchange with
// the inserted chip card, APDU exchange with the RUVAZ module (one at a time
// or as a batch), PIN and data encryption by the reader, and the injection
// of session keys and master keys (an enciphered key, a prepared key block,
// or the four steps of the key bundle). Runs on the caller's thread; the
// follow-up sends of a batch and of the four steps run on the thread that
// decoded the reader's answer.
//
// PIN digits, the PAN, APDUs and keys reach no debug line and no error text;
// the local buffers that held them in the clear are wiped once the command
// is built (the pending-command record keeps the payload for resends until
// the next command replaces it).
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InjectMasterKeyUtility.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include <algorithm>
#include <cstdio>

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kVerifyID = "HostResult_VerifyID_0x822C";
constexpr const char* kPowerOnIcc = "HostCmd_APDU_PowerOnIcc_0x8250";
constexpr const char* kPowerOffIcc = "HostCmd_APDU_PowerOfIcc_0x8252";
constexpr const char* kApdu = "HostCmd_APDU_ExchangeCommand_0x8254";
constexpr const char* kEncryptPin = "HostCmd_EncryptPin_0x8236";
constexpr const char* kEncryptData = "HostCmd_EncryptData_0x810E";
constexpr const char* kRuvaz = "HostCmd_ruvazExchangeApdu_0x8234";
constexpr const char* kSessionKey = "HostCmd_InjectSessionKey_0x8306";
constexpr const char* kSessionKeyThreeKeys = "HostCmd_InjectSessionKeyWithThreeEncKey_0x8046";
constexpr const char* kDisableMk = "HostCmd_DisableInjectMK_0x8040";
constexpr const char* kEncMkAndKcv = "HostCmd_InjectMasterKeyWithEncMkAndKcv_0x8044";
constexpr const char* kInjectKey = "HostCmd_InjectKey_0x8036";
constexpr const char* kSetTSK = "HostCmd_InjectMasterKey_SetTSK_0x8C32";
constexpr const char* kSetTKEK = "HostCmd_InjectMasterKey_SetTKEK_0x8C36";
constexpr const char* kSetTCMACK = "HostCmd_InjectMasterKey_SetTCMACK_0x8C3A";
constexpr const char* kInjectKeybundle = "HostCmd_InjectMasterKey_InjectKeybundle_0x8C3E";

constexpr const char* kFormat = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: ";
constexpr const char* kInput = "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: ";
constexpr const char* kShortFormat = "ErrorType_InvalidInput_InvalidDataFormat: ";
constexpr const char* kBatchInput = "ERROR_INVALID_INPUT_DATA: ";

using Utility = EmvDevice3_InjectMasterKeyUtility;

// Clears secrets held by one call when it returns, whichever way it returns.
struct WipeOnExit {
    std::vector<std::string*> texts;
    std::vector<Bytes*> buffers;
    std::vector<Dictionary*> records = {};
    ~WipeOnExit() {
        for (std::string* t : texts) Utility::wipe(*t);
        for (Bytes* b : buffers) Utility::wipe(*b);
        for (Dictionary* d : records) Utility::wipe(*d);
    }
};

std::string withoutBlanks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' ||
                                                                             c == '\n'; }),
               text.end());
    return text;
}

bool isDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An even number of hex digits and nothing else; the bytes in `out`.
bool strictHex(const std::string& text, Bytes& out) {
    out.clear();
    if (text.size() % 2 != 0) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return platform::hexDigitValue(c) >= 0; })) return false;
    return platform::bytesFromHex(text, out);
}

bool isStrictHex(const std::string& text) {
    Bytes scratch;
    const bool ok = strictHex(text, scratch);
    Utility::wipe(scratch);
    return ok;
}

// The record a request packs under kEmvDevice3_Wrapper_DictData (empty when
// the request carried none).
Dictionary packed(const Value& input) {
    const Dictionary* d = input.ifDictionary();
    return Dictionary{{kEmvDevice3_Wrapper_DictData, d ? *d : Dictionary{}}};
}

// One copy, which the caller may wipe.
Dictionary unpacked(const std::optional<Dictionary>& input) {
    const Value* v = input ? input->get(kEmvDevice3_Wrapper_DictData) : nullptr;
    const Dictionary* d = v ? v->ifDictionary() : nullptr;
    return d ? *d : Dictionary{};
}

// A number as its fewest big-endian bytes (at least one).
Bytes minimalBigEndian(std::uint64_t n) {
    Bytes out;
    do {
        out.insert(out.begin(), static_cast<std::uint8_t>(n & 0xFF));
        n >>= 8;
    } while (n != 0);
    return out;
}

// A number taken as one unsigned byte.
std::uint8_t byteOf(double n) { return static_cast<std::uint8_t>(static_cast<long long>(n)); }

std::string hexByte(unsigned value) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
    return buf;
}

}  // namespace

void C::reportNotSupported() {
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, "Device not support this function");
}

// ---------------------------------------------------------------- identity verification

void C::sendVerifyIDResult(bool isSuccess) {
    sendVerifyIDResult_Internal(Dictionary{{kEmvDevice3_Wrapper_BoolStatus1, isSuccess}});
}

void C::sendVerifyIDResult_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kVerifyID, "sendVerifyIDResult_Internal", input)) return;
    const bool confirmed = input && input->boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false);
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        forwardToLegacy("sendVerifyIDResult:", Value(confirmed));
        return;
    }
    if (format != 10) return;
    Bytes payload;
    appendTlv(payload, getTagIdByTagName("statusResult"), std::string(confirmed ? "00" : "01"));
    sendHostCommand(kVerifyID, payload);
}

// ---------------------------------------------------------------- chip card

void C::powerOnIcc() { powerOnIcc_Internal(Dictionary{}); }

void C::powerOnIcc(const Value& input) {
    const Dictionary* options = input.ifDictionary();
    powerOnIcc_Internal(options ? *options : Dictionary{});
}

void C::powerOnIcc_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kPowerOnIcc, "powerOnIcc_Internal", input)) return;
    const Value* slot = input ? input->get("samCardSlotNumber") : nullptr;
    std::optional<std::uint64_t> slotNumber;
    if (slot && !slot->isNull()) {
        const auto number = slot->ifBool() ? std::nullopt : slot->toDouble();
        if (!number) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                    "ErrorType_InvalidInput_InvalidDataFormat: samCardSlotNumber should be NSNumber.");
            return;
        }
        if (*number < 0 || *number != static_cast<double>(static_cast<long long>(*number))) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                    "ErrorType_InvalidInput_InputValueOutOfRange: Invalid samCardSlotNumber.");
            return;
        }
        slotNumber = static_cast<std::uint64_t>(*number);
    }
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        forwardToLegacy("powerOnIcc", Value());
        return;
    }
    if (format != 10) return;
    Bytes payload;
    if (slotNumber) appendTlv(payload, "DF8354", minimalBigEndian(*slotNumber));
    sendHostCommand(kPowerOnIcc, payload);
}

void C::powerOffIcc() {
    if (!isAllowToSendCommand(kPowerOffIcc, "powerOffIcc", std::nullopt)) return;
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        forwardToLegacy("powerOffIcc", Value());
        return;
    }
    if (format != 10) return;
    sendHostCommand(kPowerOffIcc, {});
}

void C::sendApdu(const Dictionary& input) { sendApdu_Internal(input); }

void C::sendApdu_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kApdu, "sendApdu_Internal", input)) return;
    const Dictionary in = input.value_or(Dictionary{});
    std::string apdu = in.textOr(kEmvDevice3_Wrapper_StringData1);
    Bytes apduBytes, payload;
    WipeOnExit wiped{{&apdu}, {&apduBytes, &payload}};
    if (!strictHex(apdu, apduBytes)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
        return;
    }
    const bool padded =
        in.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0) == EmvDevice3_GlobalEnum_ApduMode_Pkcs7Padded;
    const long long length = in.signedInteger(kEmvDevice3_Wrapper_IntValue1).valueOr(0);
    if (!padded && (length < 0 || length > 0xFFFF)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                "ErrorType_InvalidInput_InputValueOutOfRange: Invalid apduLength.");
        return;
    }
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        if (padded)
            forwardToLegacy("sendApduWithPkcs7Padding:", Value(apdu));
        else
            forwardToLegacy("sendApdu:apduLength:", Value(Dictionary{{"apdu", apdu}, {"apduLength", length}}));
        return;
    }
    if (format != 10) return;
    if (padded) {
        appendTlv(payload, "DF44", std::string("01"));
    } else {
        appendTlv(payload, "DF44", std::string("00"));
        appendTlv(payload, "DF43", Bytes{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    }
    appendTlv(payload, "DF14", apduBytes);
    sendHostCommand(kApdu, payload);
}

// ---------------------------------------------------------------- PIN and data encryption

void C::encryptPin(const Value& input) {
    const Dictionary* given = input.ifDictionary();
    std::optional<Dictionary> record = given ? *given : Dictionary{};
    encryptPin_Internal(record);
    Utility::wipe(*record);
}

void C::encryptPinPan(const std::string& pin, const std::string& pan) {
    std::optional<Dictionary> record = Dictionary{{"pin", pin}, {"pan", pan}};
    encryptPin_Internal(record);
    Utility::wipe(*record);
}

void C::encryptPin_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kEncryptPin, "encryptPin_Internal", input)) return;
    Dictionary in = input.value_or(Dictionary{});
    std::string pin = withoutBlanks(in.textOr("pin"));
    std::string pan = withoutBlanks(in.textOr("pan"));
    std::string panHex;
    Bytes digits, payload;
    WipeOnExit wiped{{&pin, &pan, &panHex}, {&digits, &payload}, {&in}};
    if (!isDigits(pin)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kFormat) + "Invalid PIN format.");
        return;
    }
    if (pin.size() < 4 || pin.size() > 12) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kFormat) + "Invalid PIN length.");
        return;
    }
    const int format = getApiCoreFormat();
    if (format == 1) {
        Value cleaned(Dictionary{{"pin", pin}, {"pan", pan}});
        forwardToLegacy("encryptPin:pan:", cleaned);
        Utility::wipe(*cleaned.ifDictionary());
        return;
    }
    if (format == 3) {
        reportNotSupported();
        return;
    }
    if (format != 10) return;
    const std::string randomNumber = in.textOr("randomNumber");
    if (!isStrictHex(randomNumber)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kFormat) + "randomNumber is not hex format.");
        return;
    }
    for (char c : pin) digits.push_back(static_cast<std::uint8_t>(c - '0'));
    appendTlv(payload, "DF28", digits);
    if (!pan.empty()) {
        panHex = CH3_UtilityController::sharedController().asciiStringToHexString(pan);
        appendTlv(payload, "DF03", panHex);
    }
    if (!randomNumber.empty()) appendTlv(payload, "CA", randomNumber);
    if (!appendEncryptedKeys(in, payload)) return;
    sendHostCommand(kEncryptPin, payload);
}

void C::encryptDataWithSettings(const Value& input) { encryptDataWithSettings_Internal(packed(input)); }

void C::encryptDataWithSettings_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kEncryptData, "encryptDataWithSettings_Internal", input)) return;
    const Dictionary in = unpacked(input);
    std::string data = withoutBlanks(in.textOr("data"));
    Bytes dataBytes, payload;
    WipeOnExit wiped{{&data}, {&dataBytes, &payload}};
    if (!strictHex(data, dataBytes)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kFormat) + "Data is not hex format.");
        return;
    }
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        forwardToLegacy("encryptData:", Value(data));
        return;
    }
    if (format != 10) return;
    const char* mandatory[] = {"encryptionMethod", "encryptionKeySource", "encryptionPaddingMethod"};
    unsigned settings[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto number = in.number(mandatory[i]);
        if (!number) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                    std::string(kInput) + "Missing " + mandatory[i] + " input.");
            return;
        }
        settings[i] = byteOf(number.value());
    }
    const auto macLength = in.number("macLength");
    // Each value is one byte: 255 plus 1 wraps to 00 rather than growing DF5B to five digits.
    const std::string df5b = hexByte(settings[0] + 1) + hexByte(settings[1] + 1) + hexByte(settings[2] + 1) +
                             hexByte(macLength ? byteOf(macLength.value()) : 8);
    std::string workingKey = in.textOr("encWorkingKey");
    WipeOnExit wipedKey{{&workingKey}, {}};
    for (const char* key : {"encWorkingKey", "kcvOfWorkingKey", "initialVector", "randomNumber"})
        if (!isStrictHex(in.textOr(key))) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                    std::string(kFormat) + key + " is not hex format.");
            return;
        }
    appendTlv(payload, "DF39", std::string("03E8"));
    appendTlv(payload, "DF1E", dataBytes);
    appendTlv(payload, "DF5B", df5b);
    if (in.contains("encWorkingKey")) {
        workingKey += in.textOr("kcvOfWorkingKey");
        appendTlv(payload, "DF5C", workingKey);
    }
    if (auto v = in.text("initialVector")) appendTlv(payload, "DF1D", v.value());
    if (auto v = in.number("keyUsage")) appendTlv(payload, "DF5A", hexByte(byteOf(v.value())));
    if (auto v = in.text("randomNumber")) appendTlv(payload, "CA", v.value());
    sendHostCommand(kEncryptData, payload);
}

// ---------------------------------------------------------------- RUVAZ

void C::ruvazExchangeApdu(const Value& input) {
    const std::string* apdu = input.ifText();
    ruvazExchangeApdu_Internal(Dictionary{{kEmvDevice3_Wrapper_StringData1, apdu ? *apdu : std::string()}});
}

void C::ruvazExchangeApdu_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kRuvaz, "ruvazExchangeApdu_Internal", input)) return;
    std::string apdu = input ? input->textOr(kEmvDevice3_Wrapper_StringData1) : std::string();
    Bytes apduBytes, payload;
    WipeOnExit wiped{{&apdu}, {&apduBytes, &payload}};
    if (apdu.empty()) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                std::string(kInput) + "Data cannot be empty.");
        return;
    }
    if (!strictHex(apdu, apduBytes)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kFormat) + "Data is not hex format.");
        return;
    }
    // A single exchange, not part of a batch.
    data().setCurrKeyOfSentBatch(Value());
    const int format = getApiCoreFormat();
    if (format == 1) {
        forwardToLegacy("ruvazExchangeApdu:", Value(apdu));
        return;
    }
    if (format == 3) {
        reportNotSupported();
        return;
    }
    if (format != 10) return;
    appendTlv(payload, "DF2B", apduBytes);
    sendHostCommand(kRuvaz, payload);
}

void C::ruvazBatchExchangeApdu(const Value& input) { ruvazBatchExchangeApdu_Internal(packed(input)); }

void C::ruvazBatchExchangeApdu_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kRuvaz, "ruvazBatchExchangeApdu_Internal", input)) return;
    const Dictionary batch = unpacked(input);
    auto refuse = [&](const std::string& message) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, message);
    };
    if (batch.empty()) {
        refuse(std::string(kInput) + "Data cannot be empty.");
        return;
    }
    for (const auto& [key, value] : batch) {
        const platform::Array* entry = value.ifArray();
        if (!entry || entry->size() != 3) {
            refuse(std::string(kBatchInput) + "Array of dataDict count is not 3.");
            return;
        }
        const std::string* index = (*entry)[0].ifText();
        const std::string* dateTime = (*entry)[1].ifText();
        const std::string* apdu = (*entry)[2].ifText();
        if (!index || !dateTime || !apdu) {
            refuse(std::string(kBatchInput) + "Elements of dataDict must be texts.");
            return;
        }
        if (index->size() > 2) {
            refuse(std::string(kBatchInput) + "Length of encryptKeyIdex is larger than 2.");
            return;
        }
        if (dateTime->size() > 14) {
            refuse(std::string(kBatchInput) + "Length of dateTimeField is invalid.");
            return;
        }
        if (index->empty() || !isStrictHex(index->size() == 1 ? "0" + *index : *index) || !isStrictHex(*dateTime) ||
            !isStrictHex(*apdu)) {
            refuse(std::string(kBatchInput) + "Data is not hex format.");
            return;
        }
    }
    const int format = getApiCoreFormat();
    if (format == 1) {
        forwardToLegacy("ruvazBatchExchangeApdu:", Value(batch));
        return;
    }
    if (format == 3) {
        reportNotSupported();
        return;
    }
    if (format != 10) return;
    {
        std::lock_guard lock(data().mutex());
        data().clearRuvazBatchExApduTempData();
        data().setTotalNumberOfBatch(static_cast<int>(batch.size()));
        data().setBatchDataDict(batch);
    }
    sendOneRuvazBatchApduCommand(kRuvaz);
}

void C::sendOneRuvazBatchApduCommand(const std::string& cmdName) {
    Bytes payload;
    WipeOnExit wiped{{}, {&payload}};
    {
        std::lock_guard lock(data().mutex());
        Dictionary remaining = data().batchDataDict();
        if (remaining.empty()) return;
        const std::string key = remaining.begin()->first;
        const platform::Array* entry = remaining.begin()->second.ifArray();
        auto text = [&](std::size_t i) {
            const std::string* t = entry && entry->size() == 3 ? (*entry)[i].ifText() : nullptr;
            return t ? *t : std::string();
        };
        std::string index = text(0);
        if (index.size() == 1) index = "0" + index;
        appendTlv(payload, "DF2E", index);
        appendTlv(payload, "DF4F", text(1));
        appendTlv(payload, "DF2B", text(2));
        data().setCurrKeyOfSentBatch(Value(key));
        remaining.remove(key);
        data().setBatchDataDict(remaining);
        data().setCurrNumOfSentBatch(data().currNumOfSentBatch() + 1);
    }
    sendHostCommand(cmdName, payload);
}

// ---------------------------------------------------------------- session key

void C::injectSessionKey(const Value& input) { injectSessionKey_Internal(packed(input)); }

void C::injectSessionKey_Internal(const std::optional<Dictionary>& input) {
    const Dictionary in = unpacked(input);
    const bool preparedBlock = in.contains("data");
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
        index = in.signedInteger("index").optional();
        if (!index) {
            refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "ErrorType_InvalidInput: Index cannot be null.");
            return;
        }
        if (*index < 0 || *index > 99) {
            refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                   "ErrorType_InvalidInput_InputValueOutOfRange: Invalid index.");
            return;
        }
    }
    const char* cmdName = threeKeys ? kSessionKeyThreeKeys : kSessionKey;
    if (!isAllowToSendCommand(cmdName, "injectSessionKey_Internal", input)) return;
    const int format = getApiCoreFormat();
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
    sendHostCommand(kDisableMk, {});
}

void C::injectMasterKey(const Value& input) {
    std::optional<Dictionary> record = packed(input);
    injectMasterKey_Internal(record);
    Utility::wipe(*record);
}

namespace {

// The four values of the steps, all present, non-empty and hex; the refusal's
// text otherwise.
std::optional<std::string> fourValueRefusal(const Dictionary& values) {
    for (const char* key : {"tsk", "tkek", "tcmack", "keyBundle"}) {
        const std::string value = values.textOr(key);
        if (value.empty()) return std::string(kShortFormat) + "Missing " + key + ".";
        if (!isStrictHex(value)) return std::string(kShortFormat) + "Invalid " + key + ".";
    }
    return std::nullopt;
}

}  // namespace

void C::injectMasterKey_Internal(const std::optional<Dictionary>& input) {
    Dictionary in = unpacked(input);
    std::string mk = in.textOr("mk");
    WipeOnExit wiped{{&mk}, {}, {&in}};
    auto refuse = [&](const std::string& message) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat, message);
    };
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
        Dictionary clear{{"mk", mk}, {"ksn", *in.get("ksn")}, {"kek", *in.get("kek")}};
        const Dictionary values = EmvDevice3_InjectMasterKeyUtility::sharedInstance().getInjectMasterKeyEncInput(clear);
        Utility::wipe(clear);
        startSteps(values);
        return;
    }
    if (in.contains("data")) {
        // A prepared key block.
        if (!isAllowToSendCommand(kInjectKey, "injectMasterKey_Internal", input)) return;
        const std::string block = in.textOr("data");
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
    if (in.contains("tsk") && in.contains("tkek") && in.contains("tcmack") && in.contains("keyBundle")) {
        startSteps(Dictionary{{"tsk", in.textOr("tsk")},
                              {"tkek", in.textOr("tkek")},
                              {"tcmack", in.textOr("tcmack")},
                              {"keyBundle", in.textOr("keyBundle")}});
        return;
    }
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                            "ErrorType_InvalidInput: Invalid input (injectMasterKey 01).");
}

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
    if (cmdName == std::string(kSetTSK)) data().replaceInjectMasterKeyInputDict(values);
    Bytes payload;
    if (!strictHex(values.textOr(valueKey), payload) || payload.empty()) {
        // Only a kept record that went missing gets here: the first step
        // checked all four values.
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                std::string(kShortFormat) + "Missing " + valueKey + ".");
        return;
    }
    sendHostCommand(cmdName, payload);
}

void C::injectMasterKey_SetTSK_Internal(const std::optional<Dictionary>& input) {
    sendInjectMasterKeyStep(kSetTSK, "injectMasterKey_SetTSK_Internal", "tsk", input);
}

void C::injectMasterKey_SetTKEK_Internal(const std::optional<Dictionary>& input) {
    sendInjectMasterKeyStep(kSetTKEK, "injectMasterKey_SetTKEK_Internal", "tkek", input);
}

void C::injectMasterKey_SetTCMACK_Internal(const std::optional<Dictionary>& input) {
    sendInjectMasterKeyStep(kSetTCMACK, "injectMasterKey_SetTCMACK_Internal", "tcmack", input);
}

void C::injectMasterKey_InjectKeybundle_Internal(const std::optional<Dictionary>& input) {
    sendInjectMasterKeyStep(kInjectKeybundle, "injectMasterKey_InjectKeybundle_Internal", "keyBundle", input);
}

}  // namespace trovix
