// Verification and chip-card commands: the host's answer to the reader's
// identity check, power and APDU exchange with the inserted chip card
// (optionally a SAM slot), and APDU exchange with the RUVAZ module, one at a
// time or as a batch. Runs on the caller's thread; the follow-up sends of a
// batch run on the thread that decoded the reader's answer. APDUs reach no
// debug line and no error text.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController_KeyInput.h"

namespace trovix {

using C = EmvDevice3_MainController;
using namespace keyinput;

namespace {

// Each method uses the same constant for the permission check and for the send, so the command
// that was checked is the one that goes out.
constexpr const char* kVerifyID = "HostResult_VerifyID_0x822C";
constexpr const char* kPowerOnIcc = "HostCmd_APDU_PowerOnIcc_0x8250";
constexpr const char* kPowerOffIcc = "HostCmd_APDU_PowerOfIcc_0x8252";
constexpr const char* kApdu = "HostCmd_APDU_ExchangeCommand_0x8254";
constexpr const char* kRuvaz = "HostCmd_ruvazExchangeApdu_0x8234";
constexpr const char* kBatchInput = "ERROR_INVALID_INPUT_DATA: ";

}  // namespace

// ---------------------------------------------------------------- identity verification

void C::sendVerifyIDResult(bool isSuccess) {
    sendVerifyIDResult_Internal(Dictionary{{kEmvDevice3_Wrapper_BoolStatus1, isSuccess}});
}

// Follows the pattern shared by the senders here: ask whether the command may be sent, check the
// input, then branch on the format. Formats 1 and 3 forward to the legacy interface, format 10
// builds a TLV payload, and any other format returns without sending.
void C::sendVerifyIDResult_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kVerifyID, "sendVerifyIDResult_Internal", input)) return;
    // Missing input or a missing flag counts as not confirmed, so success is reported to the
    // reader only when it was stated explicitly.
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
    // A value that is not a dictionary is treated as no options at all and raises no error; the
    // card is then powered on without a slot number.
    const Dictionary* options = input.ifDictionary();
    powerOnIcc_Internal(options ? *options : Dictionary{});
}

void C::powerOnIcc_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kPowerOnIcc, "powerOnIcc_Internal", input)) return;
    // The slot is optional: absent or null means that no slot tag is sent. It is checked before
    // the format is looked at, so a bad value is refused whichever format is in use.
    const Value* slot = input ? input->get("samCardSlotNumber") : nullptr;
    std::optional<std::uint64_t> slotNumber;
    if (slot && !slot->isNull()) {
        // A boolean is turned away explicitly, so that true cannot pass for slot 1.
        const auto number = slot->ifBool() ? std::nullopt : slot->toDouble();
        if (!number) {
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                    "ErrorType_InvalidInput_InvalidDataFormat: samCardSlotNumber should be NSNumber.");
            return;
        }
        // Refuses negative numbers and fractions: 1.5 is cut to 1 by the cast, which no longer
        // equals the input.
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
    // Tests whether a slot was given, not its value, so slot 0 still adds the tag.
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

// Sends one APDU in one of two modes. In padded mode the APDU goes alone; otherwise the caller's
// length goes with it and must fit in two bytes.
void C::sendApdu_Internal(const std::optional<Dictionary>& input) {
    if (!isAllowToSendCommand(kApdu, "sendApdu_Internal", input)) return;
    const Dictionary in = input.value_or(Dictionary{});
    std::string apdu = in.textOr(kEmvDevice3_Wrapper_StringData1);
    Bytes apduBytes, payload;
    // Declared after the buffers it points to, so it is destroyed before them and they still exist
    // when it runs. It also covers the early returns, which is why no path here wipes by hand.
    WipeOnExit wiped{{&apdu}, {&apduBytes, &payload}};
    if (!strictHex(apdu, apduBytes)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                                "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
        return;
    }
    // Only the exact padded value selects padding; a missing mode is read as 0.
    const bool padded =
        in.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0) == EmvDevice3_GlobalEnum_ApduMode_Pkcs7Padded;
    const long long length = in.signedInteger(kEmvDevice3_Wrapper_IntValue1).valueOr(0);
    // The limit comes from the two-byte DF43 field, which holds 0 to 65535. In padded mode the
    // length is not used and so not checked.
    if (!padded && (length < 0 || length > 0xFFFF)) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                                "ErrorType_InvalidInput_InputValueOutOfRange: Invalid apduLength.");
        return;
    }
    const int format = getApiCoreFormat();
    if (format == 1 || format == 3) {
        // The legacy interface has a separate call for each mode, and only the unpadded one takes
        // a length.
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
        // The high byte goes first: a length of 300 is 0x012C and is sent as 01 2C.
        appendTlv(payload, "DF43", Bytes{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    }
    appendTlv(payload, "DF14", apduBytes);
    sendHostCommand(kApdu, payload);
}

// ---------------------------------------------------------------- RUVAZ

void C::ruvazExchangeApdu(const Value& input) {
    const std::string* apdu = input.ifText();
    // Input that is not text is passed on as an empty string, so it ends in the "Data cannot be
    // empty." error.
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
    // Unlike the chip-card commands, only format 1 is forwarded here; format 3 reports that the
    // exchange is not supported.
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

// Checks the whole batch, stores it and sends its first entry; each later entry needs another call
// of sendOneRuvazBatchApduCommand.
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
    // All entries are checked before anything is stored or sent, so one bad entry refuses the
    // whole batch. An entry is an array of three texts in fixed order: key index, date and time,
    // APDU.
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
        // A one-digit index is tested in the form in which it will be sent, so "5" is tested as
        // "05". An empty index is refused here because the length check above lets it through.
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
        // Reset, total and entries change under one lock, so another thread that takes the same
        // mutex sees either the old batch or the complete new one. The reset comes first so that
        // it cannot undo the two values set after it. The lock ends with this block, before the
        // send function takes it again.
        std::lock_guard lock(data().mutex());
        data().clearRuvazBatchExApduTempData();
        data().setTotalNumberOfBatch(static_cast<int>(batch.size()));
        data().setBatchDataDict(batch);
    }
    sendOneRuvazBatchApduCommand(kRuvaz);
}

// Takes the first remaining entry out of the stored batch and sends it. With three entries stored,
// one call leaves two and raises the sent counter by one. Once the batch is empty it returns
// without sending, so an extra call does no harm.
void C::sendOneRuvazBatchApduCommand(const std::string& cmdName) {
    Bytes payload;
    WipeOnExit wiped{{}, {&payload}};
    {
        std::lock_guard lock(data().mutex());
        Dictionary remaining = data().batchDataDict();
        if (remaining.empty()) return;
        // Copied, because the entry that owns this key is removed from the dictionary below while
        // the key is still in use.
        const std::string key = remaining.begin()->first;
        const platform::Array* entry = remaining.begin()->second.ifArray();
        auto text = [&](std::size_t i) {
            // Yields empty text if the stored entry does not have the expected three texts,
            // instead of reading past its end.
            const std::string* t = entry && entry->size() == 3 ? (*entry)[i].ifText() : nullptr;
            return t ? *t : std::string();
        };
        std::string index = text(0);
        if (index.size() == 1) index = "0" + index;
        appendTlv(payload, "DF2E", index);
        appendTlv(payload, "DF4F", text(1));
        appendTlv(payload, "DF2B", text(2));
        data().setCurrKeyOfSentBatch(Value(key));
        // Comes after the tags are appended, because entry points into this dictionary and is no
        // longer valid once its item is removed.
        remaining.remove(key);
        data().setBatchDataDict(remaining);
        data().setCurrNumOfSentBatch(data().currNumOfSentBatch() + 1);
    }
    // Sent after the lock is released, so the mutex is not held during the send. The key, the
    // remaining entries and the counter are already stored, so an answer decoded on another thread
    // finds them up to date.
    sendHostCommand(cmdName, payload);
}

}  // namespace trovix
