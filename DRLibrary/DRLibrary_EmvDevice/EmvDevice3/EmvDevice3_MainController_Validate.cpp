// EmvDevice3_MainController: the check every complete received payload
// command passes before it is decoded: size, repetition, session
// deciphering, CRC-8, the status byte (reader refusals, battery) and the
// length field. Runs on the thread that delivered the frame.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_FormatProtocol.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"

#include <algorithm>
#include <cstdio>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// Holds the last unit of six or more bytes exactly as it arrived, before any deciphering;
// validatePayloadCommand compares the next unit with it.
constexpr const char* kPreviousChannelDataKey = "kEmvDevice3_outCmdDictionaryKey_PreviousChannelData";
// One-shot flag: handleBatteryStatus reads it and sets it back to false at the next unit with a
// low or critical battery; normal units leave it alone.
constexpr const char* kAfterStartEmvKey = "kEmvDevice3_outCmdDictionaryKey_IsAfterStartEmvWithData";
constexpr const char* kPreviousBatteryKey = "kEmvDevice3_currDeviceInfoDictionary_PreviousBatteryStatus";

// For these two IDs the refusals 0xA, 0xB and 0xD start a disconnect instead of an error callback,
// and the unit still goes on to the battery and length checks.
bool isForceDisconnectTraffic(const std::string& id) { return id == "802A" || id == "002B"; }

// With these IDs a critical battery neither raises the battery callback nor stops the unit, so the
// power-off message itself can still be decoded.
bool isPowerOffMessage(const std::string& id) {
    static const char* const ids[] = {"0005", "030E", "0313", "0314", "0310", "0010"};
    return std::any_of(std::begin(ids), std::end(ids), [&](const char* p) { return id == p; });
}

// Messages the reader may send in the clear while a session is up: the Init
// result, and the power, reset, standby and disconnect messages.
bool mayComeInTheClear(const std::string& id) {
    static const char* const ids[] = {"5001", "0005", "002B", "030A", "030C", "030E", "0310", "0313", "0314"};
    return std::any_of(std::begin(ids), std::end(ids), [&](const char* p) { return id == p; });
}

// The reader messages of a running transaction, whose battery flag is
// reported only right after a start-EMV command.
bool isTransactionFlowMessage(const std::string& id) {
    // Each row is reduced to its ID before the comparison, so a new row has to keep the name form
    // that extractCommandIDFromCommandIDName reads.
    static const char* const names[] = {
        "DeviceCmd_DeviceRequestCard_0x023E",       "DeviceCmd_RequestClearDisplay_0x0006",
        "DeviceCmd_RequestDisplayText_0x0008",      "DeviceCmd_ReturnAmountResult_0x0204",
        "DeviceCmd_ReturnAmountConfirmResult_0x0208", "DeviceCmd_RequestSetAmount_0x0240",
        "DeviceAck_SetAmount_0x0207",               "DeviceCmd_RequestTerminalTime_0x0110",
        "DeviceAck_sendTerminalTime_0x0115",        "DeviceCmd_RequestSelectApplication_0x020A",
        "DeviceAck_SelectApplication_0x020D",       "DeviceCmd_RequestPinEntry_0x0212",
        "DeviceAck_sendPinEntryResult_0x0215",      "DeviceAck_StartPinEntry_0x0105",
        "DeviceResult_ReturnPinEntryResult_0x0106", "DeviceResult_ReturnPinEntryResult_0x0210",
        "DeviceCmd_RequestFinalConfirm_0x0228",     "DeviceAck_finalConfirm_0x022B",
        "DeviceCmd_RequestVerifyID_0x0232",         "DeviceAck_VerifyID_0x022D",
        "DeviceCmd_LargeEmvData_0x0248",            "DeviceAck_sendOnlineProcessResult_0x0219",
        "DeviceCmd_ReturnTransactionResult_0x0226", "DeviceCmd_RequestPanConfirm_0x004C",
        "DeviceCmd_RequestPanConfirmResult_0x004E", "DeviceResult_GenericCancel_0x0011",
    };
    return std::any_of(std::begin(names), std::end(names), [&](const char* name) {
        return EmvDevice3_FormatProtocol::extractCommandIDFromCommandIDName(name) == id;
    });
}

// DF59 (the command the busy reader runs) -> the callback it waits for.
std::string busyText(const std::string& runningCommandID) {
    static const std::pair<const char*, const char*> table[] = {
        {"8100", "checkCard"},
        {"8104", "startPinEntry"},
        {"810E", "encryptDataWithSettings"},
        {"8130", "enableAccountSelection"},
        {"8202", "enableInputAmount"},
        {"8206", "setAmount"},
        {"823A", "startGetPhoneNumber"},
        {"820E", "onRequestEnablePinEntry"},
        {"0240", "onRequestSetAmount"},
        {"023E", "onWaitingForCard"},
        {"020A", "onRequestSelectApplication"},
        {"0212", "onRequestPinEntry"},
        {"0228", "onRequestFinalConfirm"},
        {"0248", "onRequestOnlineProcess/onReturnBatchData/onReturnReversalData/onReturnTransactionResult"},
    };
    for (const auto& [id, text] : table)
        if (runningCommandID == id) return text;
    return {};
}

// "%02X%02X" of the first two bytes.
std::string commandIdText(const Bytes& payload) {
    // Reads two bytes without a size test, so callers check first. 0x02, 0x3E gives "023E"; the ID
    // lists compare with this upper-case text.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X", payload[0], payload[1]);
    return text;
}

Dictionary sessionErrorRecord(int number, const char* message) {
    return Dictionary{{kEmvDevice3_Wrapper_EnumValue1, number}, {kEmvDevice3_Wrapper_StringData1, message}};
}

}  // namespace

// This key marks a rejection; the dictionary of an accepted unit has apiCommandID, apiCommandData
// and isEqualToPreviousChannelData instead.
Dictionary EmvDevice3_MainController::validationError(const char* which) const {
    return Dictionary{{"ApiCmdValidationError", which}};
}

// The order matters: deciphering comes before the CRC, and the CRC before the ID, status or length
// is believed. StopAction ends a unit whose refusal or critical battery was dealt with here;
// Length and Crc come back without an error callback of their own.
Dictionary EmvDevice3_MainController::validatePayloadCommand(const Bytes& received, bool isEnabledChannelEncryption) {
    // Two bytes of ID, one status, two of length and one CRC make the smallest unit, one without
    // data. The test also keeps the fixed indexes and back() below within bounds.
    if (received.size() < 6) return validationError("ApiCmdValidationError_Length");

    bool isEqualToPrevious = false;
    // Comparing and storing share one update, ahead of the later checks, so a unit rejected
    // further down still becomes the one its successor is compared with.
    data().updateOutCmdDictionary([&](Dictionary& d) {
        if (Value* previous = d.get(kPreviousChannelDataKey)) {
            const Bytes* bytes = previous->ifBytes();
            isEqualToPrevious = bytes ? *bytes == received : received.empty();
            *previous = Value(received);
        } else {
            isEqualToPrevious = received.empty();
            d.set(kPreviousChannelDataKey, received);
        }
    });

    auto& session = EmvDevice3_SessionTokenUtility::sharedInstance();
    // The clear payload: the received bytes themselves, or what they decipher to.
    Bytes deciphered;
    // Points at whichever buffer holds the clear bytes, without copying a clear unit; deciphered
    // is declared outside the block because this pointer outlives the block.
    const Bytes* clear = &received;
    if (isEnabledChannelEncryption) {
        // With no session up, an enciphered unit is refused before any attempt to decipher it, and
        // the session error is posted with a delay.
        if (!session.isSessionInitialized()) {
            printDebugMessage("❌ Received encrypted channel data but NOT yet init session");
            postAfterOnCurrentQueue(kCallbackDelaySeconds, "PS_onSessionError:",
                                    Value(sessionErrorRecord(EmvDevice3_GlobalEnum_SessionError_InvalidSession,
                                                             "Invalid session (E02).")));
            return validationError("ApiCmdValidationError_StopAction");
        }
        // A unit that does not decipher to whole, well-padded blocks is as
        // untrustworthy as one with a wrong CRC.
        auto plain = session.getDecryptCommandData_EmvDevice(received);
        if (!plain) return validationError("ApiCmdValidationError_Crc");
        deciphered = std::move(*plain);
        // The deciphered bytes can be fewer than the received ones, so the minimum is tested again
        // before the fixed indexes are used.
        if (deciphered.size() < 6) return validationError("ApiCmdValidationError_Length");
        clear = &deciphered;
    }
    const Bytes& payload = *clear;

    // Covers all bytes but the last, which holds the expected value; for an enciphered unit this
    // is the CRC inside the deciphered bytes.
    if (CH3_getCRC8_CCITT(payload.data(), static_cast<int>(payload.size() - 1)) != payload.back())
        return validationError("ApiCmdValidationError_Crc");

    std::string id = commandIdText(payload);
    const std::uint8_t status = payload[2];
    // The low four bits are the reader's answer, the top two its battery: 0x4F passes the switch
    // as 0xF and counts as a low battery in handleBatteryStatus.
    const int nibble = status & 0x0F;

    // While a session is up the reader enciphers every unit; a clear one is
    // taken only for the messages it sends outside the session and refusals.
    if (!isEnabledChannelEncryption && session.isSessionInitialized() && (nibble == 0x0 || nibble == 0xF) &&
        !mayComeInTheClear(id))
        return validationError("ApiCmdValidationError_Crc");

    switch (nibble) {
    case 0x0:
    case 0xF: break;
    case 0x9:
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_HardwareNotSupported, "Hardware not supported.");
        return validationError("ApiCmdValidationError_StopAction");
    case 0xA:
        if (isForceDisconnectTraffic(id)) {
            disconnectBTv4AndResetState("validatePayloadCommand");
            break;
        }
        postAfterOnCurrentQueue(kCallbackDelaySeconds, "PS_onSessionError:",
                                Value(sessionErrorRecord(EmvDevice3_GlobalEnum_SessionError_InvalidOrMissingSession,
                                                         "Invalid session (E03).")));
        return validationError("ApiCmdValidationError_StopAction");
    case 0xB: {
        if (isForceDisconnectTraffic(id)) {
            disconnectBTv4AndResetState("validatePayloadCommand");
            break;
        }
        // The length field has not been checked against the size yet. If it claims more than is
        // there, decodeChannelPayload gives empty data and, with no DF59 found, the text stays
        // "Device Busy".
        const Dictionary decoded = decodeChannelPayload(payload);
        const Dictionary tlv = CH3_TlvCodec::convertTlvHexStringToDict(decoded.textOr("commandDataString"));
        std::string message = "Device Busy";
        if (auto running = tlv.text("DF59")) {
            printDebugMessage("runningCommandID: " + running.value());
            const std::string text = busyText(running.value());
            if (!text.empty()) message = "Device busy with command or waiting for callback: " + text;
        }
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_DeviceBusy, message);
        return validationError("ApiCmdValidationError_StopAction");
    }
    case 0xC:
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                                "ErrorType_InvalidInput: Data value not support");
        return validationError("ApiCmdValidationError_StopAction");
    case 0xD:
        if (isForceDisconnectTraffic(id)) {
            disconnectBTv4AndResetState("validatePayloadCommand");
            break;
        }
        // Cleared before the error is raised, so code run by the callback no longer finds the
        // acknowledgement pending.
        data().setIsWaitingStopNfcDetectionAck(false);
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                                "ErrorType_CommandNotAvailable: Command not available.");
        return validationError("ApiCmdValidationError_StopAction");
    // Reached by 0x1 to 0x8 and 0xE. The product test decides only whether an error such as
    // "ErrorType_Unknown: Error 0E" is raised; the unit is stopped either way.
    default: {
        if (!isUnknownProduct()) {
            char text[40];
            std::snprintf(text, sizeof text, "ErrorType_Unknown: Error %02X", nibble);
            TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_Unknown, text);
        }
        return validationError("ApiCmdValidationError_StopAction");
    }
    }

    // Runs ahead of the length check, so the battery state is recorded even for a unit that then
    // fails on its length.
    if (handleBatteryStatus(id, status)) return validationError("ApiCmdValidationError_StopAction");

    // High byte first: 0x01, 0x02 means 258 data bytes, so the unit must have exactly 264, with
    // five bytes ahead of the data and the CRC behind it.
    const std::size_t length = static_cast<std::size_t>(payload[3]) * 256 + payload[4];
    if (payload.size() != length + 6) return validationError("ApiCmdValidationError_Length");
    Dictionary valid;
    valid.set("apiCommandID", std::move(id));
    valid.set("apiCommandData", Bytes(payload.begin() + 5, payload.begin() + 5 + static_cast<long>(length)));
    valid.set("isEqualToPreviousChannelData", isEqualToPrevious);
    return valid;
}

// Returns true when a critical battery must stop the unit. A low battery stops nothing; it can
// only lead to the PS_onBatteryLow call.
bool EmvDevice3_MainController::handleBatteryStatus(const std::string& id, std::uint8_t status) {
    const int bits = status & 0xC0;
    int n = EmvDevice3_GlobalEnum_BatteryStatus_Normal;
    if (bits == 0x40) n = EmvDevice3_GlobalEnum_BatteryStatus_Low;
    if (bits == 0x80) n = EmvDevice3_GlobalEnum_BatteryStatus_CriticallyLow;
    const auto stored = data().getCurrDeviceInfoDictionaryWithKey(kPreviousBatteryKey);
    int p = EmvDevice3_GlobalEnum_BatteryStatus_Normal;
    if (stored && stored->toSigned()) p = static_cast<int>(*stored->toSigned());
    // Stored before the early return, so a normal unit resets the state and a later low one can be
    // reported again.
    data().setCurrDeviceInfoDictionaryWithKey(kPreviousBatteryKey, n);
    if (bits != 0x40 && bits != 0x80) return false;

    const bool powerOff = isPowerOffMessage(id);
    bool afterStartEmv = false;
    data().updateOutCmdDictionary([&](Dictionary& d) {
        // Read and cleared in one update, so the flag lifts the hold for a single unit.
        afterStartEmv = d.boolean(kAfterStartEmvKey).valueOr(false);
        d.set(kAfterStartEmvKey, false);
    });
    // Only a low battery can be held back. After a normal unit, a low one outside the transaction
    // flow has p normal and n low and is reported; the next low one has p == n and is not, unless
    // the start-EMV flag is set.
    const bool heldBack = bits == 0x40 && (isTransactionFlowMessage(id) || p == n) && !afterStartEmv;
    if (!heldBack && !(bits == 0x80 && powerOff)) PS_onBatteryLow(Dictionary{{kEmvDevice3_Wrapper_EnumValue1, n}});
    // 5001 and 0301 pass despite a critical battery, but unlike the power-off messages they still
    // raise the callback.
    return bits == 0x80 && id != "5001" && id != "0301" && !powerOff;
}

Dictionary EmvDevice3_MainController::decodeChannelPayload(const Bytes& payload) {
    if (payload.size() <= 4) return {};
    const std::size_t length = static_cast<std::size_t>(payload[3]) * 256 + payload[4];
    std::string dataText;
    if (5 + length <= payload.size())
        dataText = platform::hexFromBytes(payload.data() + 5, length);
    // commandLength repeats the length field even when the data did not fit and commandDataString
    // is empty.
    return Dictionary{{"commandID", commandIdText(payload)},
                      {"commandStatus", payload[2] & 0x0F},
                      {"commandLength", static_cast<long long>(length)},
                      {"commandDataString", dataText}};
}

std::string EmvDevice3_MainController::getErrorMessage_UnknownStatus(const std::string&, const std::string& tagValue) {
    return "Received unknown status (" + tagValue + "), please update API.";
}

std::string EmvDevice3_MainController::getErrorMessage_MissingMandatoryTag(const std::string& tag) {
    return "Missing command data (" + tag + "), please update API and firmware.";
}

}  // namespace trovix
