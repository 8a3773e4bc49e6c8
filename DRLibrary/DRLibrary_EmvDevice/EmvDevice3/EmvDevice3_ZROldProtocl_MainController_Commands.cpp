// EmvDevice3_ZROldProtocl_MainController: the host commands other than
// amounts and printing. Each passes the send gate with its name, fills the
// command slot with the fixed-position payload and hands it to the send
// engine. Arguments are checked before the gate, so that a refused request
// sends nothing and leaves the exchange in flight as it was.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Logging/Log.h"

namespace trovix {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZROldProtocl_MainController;

namespace {
// Turns each host request into a command name and a byte payload, then sends it. The usual path is
// to check the arguments, pass isPassedCheckingBeforeSendCommand, update the stored state the
// reply will need, and call sendCommand, which fills the slot and starts the send engine. State
// belonging to an exchange is mostly changed after the gate, since an earlier change could disturb
// the one still running. Long data for encryption and CAPK updates is cut into numbered chunks
// kept in data(), and each chunk is then sent by its index. Most payloads start with the host
// byte, but several commands go without it.
constexpr std::uint8_t kHostByte = 0x10;
constexpr std::size_t kChunkDigits = 480;  // 240 bytes
// The chunk count and the chunk index each travel in one byte, so 255 is the highest number that
// fits. With 240 bytes a chunk, a transfer holds at most 61200 bytes.
constexpr std::size_t kMaxChunks = 255;
constexpr int kIdle = EmvDevice3_MainController::kState_Idle;
constexpr const char* kInvalidHex = "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.";

// Hex text as bytes, an odd count read with a leading zero; nothing for text
// that is not hex.
std::optional<Bytes> hexBytes(const std::string& text) {
    Bytes out;
    if (!platform::bytesFromHex(text, out)) return std::nullopt;
    // Whitespace is refused here whatever the parser accepts. Callers judge odd length from the
    // text size, and spaces would make that count differ from the number of digits.
    if (text.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    return out;
}

using oldprotocl::append;

// One BER-TLV item.
Bytes tlvItem(const Bytes& tag, const Bytes& value) {
    // The length takes its shortest form: one byte below 128, 0x81 and one byte up to 255,
    // otherwise 0x82 and two bytes, high byte first. A value of 16 bytes gets 10, one of 200 bytes
    // gets 81 C8, and one of 300 bytes gets 82 01 2C. Two length bytes can express at most 65535.
    Bytes out = tag;
    const std::size_t n = value.size();
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n <= 0xFF) {
        out.push_back(0x81);
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    }
    append(out, value);
    return out;
}
}  // namespace

// The slot must be filled first, because the generate call takes no name or payload and works from
// the stored data. The false marks this as a first send, not a resend.
void C::sendCommand(const std::string& cmdName, const Bytes& payload) {
    setCommandInFlight(cmdName, payload);
    GenerateCommandUsingTempDataWithIsResendStatus(false);
}

// ---------------------------------------------------------------- device and card

void C::getDeviceInfo() {
    const std::string name = "kCmdSet_GetDeviceInfo_0x08";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // History is cleared only after the gate, so a refused request leaves it as it was.
    channel()->clearCommandHistory();
    sendCommand(name, {kHostByte});
}

void C::checkCard(const Dictionary& request) {
    const std::string name = "kCmdSet_CheckCardStatus_0x7A";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    channel()->clearCommandHistory();
    Bytes payload{kHostByte};
    {
        // The block number and the swipe flag change under one lock, which is released at the end
        // of this block, before sendCommand runs.
        std::lock_guard lock(data().mutex());
        data().setCurrCmdBlockNum_OldProtocol(-10000);
        const Value* mode = request.get("checkCardMode");
        // A missing or non-numeric mode becomes an empty optional. That equals none of the modes
        // below, so the payload stays at the host byte alone.
        const auto number = mode && mode->toDouble() ? mode->toSigned() : std::nullopt;
        if (number == EmvDevice3_GlobalEnum_CheckCardMode_Swipe) {
            payload.push_back(0x02);
            data().setIsWaitingForCardInSwipeMode(true);
        } else if (number == EmvDevice3_GlobalEnum_CheckCardMode_Insert) {
            payload.push_back(0x01);
            data().setIsWaitingForCardInSwipeMode(false);
        } else if (number == EmvDevice3_GlobalEnum_CheckCardMode_SwipeOrInsert) {
            // Accepting either kind of card adds no mode byte: the payload is just 10, against 10
            // 02 for swipe and 10 01 for insert.
            data().setIsWaitingForCardInSwipeMode(false);
        }
    }
    sendCommand(name, payload);
}

void C::cancelCheckCard() {
    const std::string name = "kCmdSet_CancelCheckCard_0x7E";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    sendCommand(name, {kHostByte});
}

void C::getEmvCardData() {
    const std::string name = "kCmdSet_getEmvCardData_0x2C";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    channel()->clearCommandHistory();
    data().setCurrCmdBlockNum_OldProtocol(-10000);
    sendCommand(name, {kHostByte});
}

void C::forceDisconnectBTv2_OldCmdFormat() {
    // No gate: the link goes whatever the exchange.
    sendCommand("kCmdSet_ForceDisconnectBT_0x60", {kHostByte});
}

void C::BTv4PowerOff() {
    const std::string name = "kCmdSet_PowerOff_0x34";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // This command carries no payload at all, not even the host byte.
    sendCommand(name, {});
}

// ---------------------------------------------------------------- EMV transaction

void C::startEmvWithData(const Dictionary& request, const Dictionary& tlvDataDict) {
    const std::string name = "kCmdSet_StartEMV_0x86";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    const Value* option = request.get("emvOption");
    // A missing option counts as not forced and sends 0x00 as the second byte.
    const bool forced = option && option->toSigned() == EmvDevice3_GlobalEnum_EmvOption_Option1;
    Bytes payload{kHostByte, static_cast<std::uint8_t>(forced ? 0x01 : 0x00)};
    const auto part = [&](const char* key) {
        // An absent key is skipped without a placeholder. The parts follow each other with no
        // separator, so each must already be encoded when it arrives here.
        if (auto b = tlvDataDict.bytes(key)) append(payload, b.value());
    };
    // Older firmware gets a shorter payload. If neither check passes, only the host byte and the
    // option byte go out. The timeout part comes first, followed by the others in the order of the
    // list below; keep that order, as the payload is built purely by appending.
    if (isZodeRer0FirmwareSupportMoreParameter(3.56f, "start EMV with a timeout")) part("timeoutTlvData");
    if (isZodeRer0FirmwareSupportMoreParameter(3.58f, "start EMV with more data"))
        for (const char* key : {"voidOrRefundTlvData", "transactionTypeTlvData", "amountTlvData", "cardSchemeData"})
            part(key);
    sendCommand(name, payload);
}

void C::selectApplication(long long index) {
    const std::string name = "kCmdSet_SelectApplicationList_0x06";
    // The index counts from 0 and must lie inside the list last stored. The cap of 0xFE keeps
    // index + 1 within one byte. A rejected index sets the state to idle and posts an error
    // without reaching the gate.
    if (index < 0 || index >= data().numOfApplicationList() || index > 0xFE) {
        updateControllerState("selectApplication", kIdle);
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange 06");
        return;
    }
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // Emptying the count makes a second selection fail the range check above until a new list has
    // been stored.
    data().setNumOfApplicationList(0);
    // The reader counts from 1, so index 2 goes out as 0x03. Zero is left free for
    // cancelSelectApplication.
    sendCommand(name, {static_cast<std::uint8_t>(index + 1)});
}

void C::cancelSelectApplication() {
    const std::string name = "kCmdSet_SelectApplicationList_0x06";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    data().setNumOfApplicationList(0);
    // Cancelling uses the same command as selecting, with 0x00 in place of an application number.
    sendCommand(name, {0x00});
}

void C::sendServerConnectivity(bool isConnected) {
    const std::string name = "kCmdSet_RequestCheckOnlineConnectivity_0x0C";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // The value is the reverse of the usual boolean: connected is 0x00 and not connected is 0x01.
    // The final confirmation and the ID check below follow the same pattern.
    sendCommand(name, {static_cast<std::uint8_t>(isConnected ? 0x00 : 0x01)});
}

void C::sendOnlineProcessResult(const std::string& tlv) {
    const auto bytes = hexBytes(tlv);
    // hexBytes accepts an odd digit count by assuming a leading zero, which would shift every
    // following digit of the TLV data. The size is therefore tested separately here, as in the
    // other commands that need whole bytes.
    if (!bytes || tlv.size() % 2 != 0) {
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return;
    }
    const std::string name = "kCmdSet_GetDataFromServer_0x12";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // The server's TLV data goes out as it is, with no host byte before it.
    sendCommand(name, *bytes);
}

void C::sendFinalConfirmResult(bool isConfirmed) {
    const std::string name = "kCmdSet_FinalConfirm_0x24";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    sendCommand(name, {static_cast<std::uint8_t>(isConfirmed ? 0x00 : 0x01)});
}

void C::sendVerifyIDResult(bool isConfirmed) {
    const std::string name = "kCmdSet_VerifyID_0x44";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    sendCommand(name, {static_cast<std::uint8_t>(isConfirmed ? 0x00 : 0x01)});
}

// ---------------------------------------------------------------- PIN

void C::startPinEntry(const Bytes& tlvItems) {
    const std::string name = "kCmdSet_EnteringPinForSwipeCard_0x70";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // The items arrive already encoded as bytes, so they need no hex check and simply follow the
    // host byte.
    Bytes payload{kHostByte};
    append(payload, tlvItems);
    sendCommand(name, payload);
}

void C::bypassPinEntry() {
    const std::string name = "kCmdSet_EnteringPin_0x0A";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // Bypassing and cancelling share one command name and differ only in this byte: 0xFF bypasses,
    // 0xFE cancels.
    sendCommand(name, {0xFF});
}

void C::cancelPinEntry() {
    const std::string name = "kCmdSet_EnteringPin_0x0A";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    sendCommand(name, {0xFE});
}

// ---------------------------------------------------------------- chip card and APDU

void C::powerOnIcc() {
    const std::string name = "kCmdSet_PowerOnIcc_0x26";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    sendCommand(name, {kHostByte});
}

void C::powerOffIcc() {
    const std::string name = "kCmdSet_PowerOffIcc_0x28";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    sendCommand(name, {kHostByte});
}

void C::sendApdu(const std::string& apdu, long long apduLength) {
    data().setIsSendApduWithPkcs7(false);
    const auto bytes = hexBytes(apdu);
    // The length must fit the two-byte field in front of the APDU. It is the caller's own figure
    // and is not compared with the number of bytes in the text.
    if (apduLength < 0 || apduLength > 0xFFFF || apdu.size() % 2 != 0 || !bytes) {
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.");
        return;
    }
    const std::string name = "kCmdSet_APDU_Send_0x78";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // High byte first: a length of 260 becomes 01 04.
    Bytes payload{static_cast<std::uint8_t>(apduLength >> 8), static_cast<std::uint8_t>(apduLength & 0xFF)};
    append(payload, *bytes);
    sendCommand(name, payload);
}

void C::sendApduWithPkcs7Padding(const std::string& apdu) {
    const auto bytes = hexBytes(apdu);
    if (!bytes || apdu.size() % 2 != 0) {
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return;
    }
    const std::string name = "kCmdSet_APDU_Send_0x78";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // Set after the gate, so a refused request does not change how the running exchange is marked,
    // and before the send, so the flag is in place when a reply comes.
    data().setIsSendApduWithPkcs7(true);
    // The two length bytes stay zero in the padded form; no length is taken from the caller.
    Bytes payload{0x00, 0x00};
    append(payload, *bytes);
    sendCommand(name, payload);
}

// ---------------------------------------------------------------- keys

void C::injectSessionKey(const Dictionary& request) {
    // A request with "data" takes this branch and returns from it, so encSK, kcv and index are
    // ignored when both forms are present.
    if (auto text = request.text("data")) {
        const auto value = hexBytes(text.value());
        if (!value || text.value().size() % 2 != 0) {
            postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
            return;
        }
        const std::string name = "kCmdSet_InjectSessionKeyWithData_0xA2";
        if (!isPassedCheckingBeforeSendCommand(name)) return;
        Bytes payload{kHostByte};
        // The key data is wrapped as one TLV item under tag DF827D. For 16 bytes the payload is 10
        // DF 82 7D 10 followed by the data, where the second 10 is the length.
        append(payload, tlvItem({0xDF, 0x82, 0x7D}, *value));
        sendCommand(name, payload);
        return;
    }
    const auto encSK = request.text("encSK");
    const auto kcv = request.text("kcv");
    const auto index = request.signedInteger("index").optional();
    if (!encSK || !kcv || !index) {
        // The three-key form has no payload on this reader.
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
                  "ErrorType_InvalidInput: This reader takes a session key with data, or with encSK, kcv and index.");
        return;
    }
    const auto sk = hexBytes(encSK.value());
    const auto check = hexBytes(kcv.value());
    if (!sk || !check || encSK.value().size() % 2 != 0 || kcv.value().size() % 2 != 0) {
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return;
    }
    // The length covers the index byte, the key and the check value. A 16-byte key with a 3-byte
    // check value gives 16 + 3 + 1 = 20, sent as 0x14. It has to fit one byte, so key and check
    // value together may take at most 254 bytes.
    const std::size_t length = sk->size() + check->size() + 1;
    if (*index < 0 || *index > 0xFF || length > 0xFF) {
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "ErrorType_InvalidInput_InputValueOutOfRange: Invalid session key length or index.");
        return;
    }
    const std::string name = "kCmdSet_InjectSessionKey_0x90";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // The index follows the length byte because it is counted in that length; the key and then the
    // check value come after it.
    Bytes payload{kHostByte, 0xA8, 0x00, 0x01, 0x01, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(*index)};
    append(payload, *sk);
    append(payload, *check);
    sendCommand(name, payload);
}

void C::keyExchange(const Bytes& tlvItems) {
    const std::string name = "kCmdSet_keyExchange_0xA0";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    Bytes payload{kHostByte};
    append(payload, tlvItems);
    sendCommand(name, payload);
}

// ---------------------------------------------------------------- chunked transfers

std::optional<Array> C::splitIntoChunks(const std::string& hex) {
    Array chunks;
    for (std::size_t at = 0; at < hex.size(); at += kChunkDigits) {
        // The limit is tested before a chunk is added, so exactly 255 chunks pass and any digit
        // beyond them makes the whole input fail. Nothing is truncated.
        if (chunks.size() == kMaxChunks) return std::nullopt;
        // substr stops at the end of the text, so the last chunk may be shorter. 1000 digits give
        // chunks of 480, 480 and 40.
        chunks.push_back(hex.substr(at, kChunkDigits));
    }
    return chunks;
}

// Builds one block as host byte, chunk count, chunk number and data. Numbers start at 1: the
// second of three chunks begins 10 03 02. A number outside the list gives an empty payload.
Bytes C::chunkPayload(const Array& chunks, int index) {
    if (index < 1 || static_cast<std::size_t>(index - 1) >= chunks.size()) return {};
    const std::string* text = chunks[static_cast<std::size_t>(index - 1)].ifText();
    Bytes payload{kHostByte, static_cast<std::uint8_t>(chunks.size()), static_cast<std::uint8_t>(index)};
    if (text) append(payload, hexBytes(*text).value_or(Bytes{}));
    return payload;
}

void C::encryptData(const std::string& hex) {
    // An odd digit count is accepted here. Full chunks have an even number of digits, so only the
    // last one can be odd, and its bytes are read with a leading zero: a final chunk "A" is sent
    // as 0A.
    if (!hexBytes(hex)) {
        updateControllerState("encryptData", kIdle);
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return;
    }
    const auto chunks = splitIntoChunks(hex);
    if (!chunks) {
        updateControllerState("encryptData", kIdle);
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "ErrorType_InvalidInput_InvalidDataFormat: Data is too long.");
        return;
    }
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_encryptData_0x42")) return;
    {
        // The result buffer, the current index and the chunk list describe one transfer, so they
        // change together under the lock. Another thread that takes the same lock cannot see a new
        // list with an old index.
        std::lock_guard lock(data().mutex());
        data().setTempEncryptDataResult("");
        data().setCurrSendEncryptDataIndex(1);
        data().setTempEncryptDataInputArray(*chunks);
    }
    sendCommand_encryptData(1);
}

void C::sendCommand_encryptData(int index) {
    // Works on the stored list, so a block can be sent by number alone. There is no gate here:
    // encryptData passed it once for the whole transfer. A number past the end sends nothing.
    const Array chunks = data().tempEncryptDataInputArray();
    if (index < 1 || static_cast<std::size_t>(index - 1) >= chunks.size()) return;
    sendCommand("kCmdSet_encryptData_0x42", chunkPayload(chunks, index));
}

void C::updateCAPK(const Bytes& tlvItems) {
    // Going through hex lets the CAPK data use the same splitting as encryption. Each byte becomes
    // two digits, so a chunk never ends in the middle of a byte.
    const auto chunks = splitIntoChunks(platform::hexFromBytes(tlvItems));
    if (!chunks) {
        updateControllerState("updateCAPK", kIdle);
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.");
        return;
    }
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CAPK_updateCAPK_0x68")) return;
    {
        std::lock_guard lock(data().mutex());
        data().setTempEncryptDataResult("");
        data().setCurrSendEncryptDataIndex(1);
        // CAPK updates share the chunk list, index and result buffer with encryptData. Starting
        // either one overwrites what the other stored, so the two transfers cannot run side by
        // side.
        data().setTempEncryptDataInputArray(*chunks);
    }
    sendCommand_updateCAPK(1);
}

void C::sendCommand_updateCAPK(int index) {
    const Array chunks = data().tempEncryptDataInputArray();
    if (index < 1 || static_cast<std::size_t>(index - 1) >= chunks.size()) return;
    sendCommand("kCmdSet_CAPK_updateCAPK_0x68", chunkPayload(chunks, index));
}

// ---------------------------------------------------------------- CAPKs and EMV reports

void C::getCAPKList() {
    const std::string name = "kCmdSet_CAPK_getCAPKList_0x6E";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // No block of an earlier reply joins this one.
    data().setTempCAPKResult({});
    sendCommand(name, {kHostByte});
}

void C::getCAPKDetail(const Bytes& tlvItems) {
    const std::string name = "kCmdSet_CAPK_getCAPKDetail_0x64";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // No block of an earlier reply joins this one.
    data().setTempCAPKResult({});
    Bytes payload{kHostByte};
    append(payload, tlvItems);
    sendCommand(name, payload);
}

void C::findCAPKLocation(const Bytes& tlvItems) {
    const std::string name = "kCmdSet_CAPK_findCAPKLocation_0x66";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    Bytes payload{kHostByte};
    append(payload, tlvItems);
    sendCommand(name, payload);
}

void C::getEmvReportList() {
    const std::string name = "kCmdSet_CAPK_getEmvReportList_0x6A";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // No block of an earlier reply joins this one.
    data().setTempCAPKResult({});
    sendCommand(name, {kHostByte});
}

void C::getEmvReport(const Bytes& tlvItems) {
    const std::string name = "kCmdSet_CAPK_getEmvReport_0x6C";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // No block of an earlier reply joins this one.
    data().setTempCAPKResult({});
    Bytes payload{kHostByte};
    append(payload, tlvItems);
    sendCommand(name, payload);
}

// ---------------------------------------------------------------- settings, phone number, update

void C::readTerminalSetting(const std::string& tag) {
    const auto bytes = hexBytes(tag);
    // An empty tag is refused as well, because the request would otherwise consist of the host
    // byte alone.
    if (!bytes || bytes->empty() || tag.size() % 2 != 0) {
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return;
    }
    const std::string name = "kCmdSet_ReadTerminalSetting_0x48";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    channel()->clearCommandHistory();
    Bytes payload{kHostByte};
    append(payload, *bytes);
    sendCommand(name, payload);
}

void C::updateTerminalSetting(const std::string& tlv) {
    // Tested ahead of the hex check so that empty input is reported as out of range and not as a
    // format error.
    if (tlv.empty()) {
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.");
        return;
    }
    const auto bytes = hexBytes(tlv);
    if (!bytes || tlv.size() % 2 != 0) {
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return;
    }
    const std::string name = "kCmdSet_UpdateTerminalSetting_0x46";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    channel()->clearCommandHistory();
    Bytes payload{kHostByte};
    append(payload, *bytes);
    sendCommand(name, payload);
}

void C::startGetPhoneNumber() {
    const std::string name = "kCmdSet_GetPhoneNumber_0x72";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    channel()->clearCommandHistory();
    // The reader takes this request without the host byte.
    sendCommand(name, {});
}

void C::cancelGetPhoneNumber() {
    const std::string name = "kCmdSet_CancelGetPhoneNumber_0x74";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    // The cancel request carries 0x02 and no host byte.
    sendCommand(name, {0x02});
}

void C::zodeRer0Ota(const std::string& hex) {
    const auto bytes = hexBytes(hex);
    if (!bytes || hex.size() % 2 != 0) {
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return;
    }
    // This name ends in 0x90, as the one for injecting a session key does. sendCommand stores the
    // whole name, so compare names in full and not by that ending.
    const std::string name = "kCmdSet_OTA_0x90";
    if (!isPassedCheckingBeforeSendCommand(name)) return;
    Bytes payload{kHostByte};
    append(payload, *bytes);
    sendCommand(name, payload);
}

}  // namespace trovix
