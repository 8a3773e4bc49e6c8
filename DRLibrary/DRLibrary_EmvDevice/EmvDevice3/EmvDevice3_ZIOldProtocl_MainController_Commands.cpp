// EmvDevice3_ZIOldProtocl_MainController: the host commands of the ZodIdiza0
// protocol: device information, key serial numbers and terminal settings,
// the card check and card data, the answers to the reader's EMV requests,
// chip power and APDUs, the chunked encrypt-data and CAPK transfers, the
// APDU batch and the CAPK and report requests. Each fills the one command
// slot with its fixed-position payload and hands it to the send engine; the
// commands the host starts open with the phone model's volume byte, the
// answers to reader requests and the plain APDUs carry none.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Crypto/SecureWipe.h"

#include <cmath>

namespace trovix {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_ZIOldProtocl_MainController;

namespace {
// The names end in the command number and are used twice or more: in the check before sending and
// again in the slot. Both places must name the same command, which is why the repeated ones are
// constants.
constexpr const char* kDeviceInfo = "kCmdSet_GetDeviceInfo_0x08";
constexpr const char* kCheckCard = "kCmdSet_CheckCardStatus_0x7A";
constexpr const char* kOnlineResult = "kCmdSet_GetDataFromServer_0x12";
constexpr const char* kExchangeApdu = "kCmdSet_ExchangeApdu_0x76";
constexpr const char* kEncryptData = "kCmdSet_encryptData_0x42";
constexpr const char* kUpdateCapk = "kCmdSet_CAPK_updateCAPK_0x68";
// Counted in hex characters, so a chunk holds 240 bytes. The number must stay even, or a byte
// would be split between two chunks.
constexpr std::size_t kChunkCharacters = 480;
// The total and the chunk number each travel in one byte. 255 chunks of 480 characters make 122400
// characters, or 61200 bytes, the longest transfer.
constexpr std::size_t kMaxChunks = 255;
// Zero means yes on the wire, the reverse of a C++ bool, so a flag must be mapped through these
// two and not cast.
constexpr std::uint8_t kYes = 0x00;
constexpr std::uint8_t kNo = 0x01;

Bytes hexBytes(const std::string& text) { return CH3_GenericChannelController::sharedController()->hexStringToBytes(text); }

using oldprotocl::append;

// High byte first: 60 becomes 00 3C. Only the low 16 bits are kept, so checkCard and sendApdu test
// for 0 to 65535 before calling.
void appendTwoBytes(Bytes& out, long long value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// A length byte and the bytes of a hex text, or the single byte 00 without one.
void appendCountedHex(Bytes& out, const std::string& hex) {
    const Bytes bytes = hexBytes(hex);
    // The length counts bytes, not hex characters: "A1B2C3" goes out as 03 A1 B2 C3.
    out.push_back(static_cast<std::uint8_t>(bytes.size()));
    append(out, bytes);
}

// A whole number of an entry: the default when absent, nullopt when it is
// not a whole number.
std::optional<long long> wholeNumber(const Dictionary& d, const char* key, long long fallback) {
    const Value* v = d.get(key);
    if (!v || v->isNull()) return fallback;
    const auto n = d.number(key);
    // NaN fails the floor comparison because it never equals itself, and infinity fails the bound.
    // The bound also keeps the cast to long long in range. 60 passes, 60.5 does not.
    if (!n || std::floor(n.value()) != n.value() || std::abs(n.value()) > 1e15) return std::nullopt;
    return static_cast<long long>(n.value());
}

// Digits padded on the right with "0" to `digits`, as BCD bytes.
Bytes paddedDigits(const std::string& text, std::size_t digits) {
    // Works on a copy that is wiped after the conversion, because it can hold a PIN or PAN. "1234"
    // padded to 12 digits becomes "123400000000", six bytes. Longer text is not cut.
    std::string padded = text;
    if (padded.size() < digits) padded.append(digits - padded.size(), '0');
    Bytes out = hexBytes(padded);
    platform::secureWipe(padded);
    return out;
}
}  // namespace

// ---------------------------------------------------------------- common steps

std::uint8_t C::volumeByte() { return CH3_UtilityController::getVolumeByteByIPhoneModelNumber(); }

// The optional byte and the command name are not read: the volume byte is appended whatever the
// caller passes.
void C::appendAdditionalDataByte(Bytes& payload, std::optional<std::uint8_t>, const std::string&) const {
    payload.push_back(volumeByte());
}

// The slot must be filled first, because the generating call takes no name or payload of its own.
// The false marks a first send, not a resend.
void C::sendInSlot(const std::string& cmdName, const Bytes& payload) {
    setCommandInFlight(cmdName, payload);
    GenerateCommandUsingTempDataWithIsResendStatus(false);
}

// The state returns to idle before the error is posted, so a command turned down after its check
// leaves no exchange open. Callers must return straight after it.
void C::refuse(int errorType, const std::string& errorMessage) {
    updateControllerState("refuse", EmvDevice3_MainController::kState_Idle);
    postError(errorType, errorMessage);
}

// The task is found by its target and name, so the text must match the name it was posted under. A
// null queue is skipped.
void C::cancelPendingOnlineResultAgain() {
    // It waits on the decoding thread; a command may come from any thread.
    for (const auto& queue : {channel()->sendAndDecodeThread(), platform::Scheduler::current()->currentQueue()})
        if (queue) queue->cancelDelayedTask(this, "sendOnlineProcessResultAgain");
}

// The delayed resend is cancelled before the text is cleared; otherwise it could wake up and send
// an empty answer to the reader.
void C::resetOnlineResultState() {
    cancelPendingOnlineResultAgain();
    std::lock_guard lock(data().mutex());
    data().setTempOnlineProcessResult("");
    data().setIgnoreCmdArray({});
}

// Turns each pair of digits into one byte holding its plain value, not BCD: "251231235959" gives
// 19 0C 1F 17 3B 3B in hex. Only the length and the digits are checked, so a month of 99 passes.
std::optional<Bytes> C::terminalTimeBytes(const std::string& terminalTime) {
    if (terminalTime.size() != 12 || !CH3_UtilityController::isNumeric(terminalTime)) return std::nullopt;
    Bytes out;
    for (std::size_t i = 0; i < 12; i += 2)
        out.push_back(static_cast<std::uint8_t>((terminalTime[i] - '0') * 10 + (terminalTime[i + 1] - '0')));
    return out;
}

// ---------------------------------------------------------------- device, key and setting commands

void C::getDeviceInfo() { sendDeviceInfoCommand(); }

// The result tells whether the command went out; isDeviceHere needs it to take its flag back after
// a refusal.
bool C::sendDeviceInfoCommand() {
    testStateWithTimer();
    if (!isPassedCheckingBeforeSendCommand(kDeviceInfo)) return false;
    // Cleared only once the check has passed, so a refused request leaves the history of the
    // running exchange alone.
    channel()->clearCommandHistory();
    Bytes payload;
    appendAdditionalDataByte(payload, std::nullopt, kDeviceInfo);
    sendInSlot(kDeviceInfo, payload);
    return true;
}

void C::isDeviceHere() {
    // Set before sending, because decodeDeviceInfo reads the flag when the reply comes and then
    // chooses between the device-here callback and the full device information.
    data().setGetDeviceInfoFlag_isDeviceHere(true);
    // A refused probe leaves no probe pending.
    if (!sendDeviceInfoCommand()) data().setGetDeviceInfoFlag_isDeviceHere(false);
}

// Called by the host, and also by decodeDeviceInfo when the device information came without key
// serial numbers. The request is the same; a flag tells decodeKsn which of the two results to
// deliver.
void C::getKsn() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_getKsn_0x2A")) return;
    sendInSlot("kCmdSet_getKsn_0x2A", Bytes{volumeByte()});
}

void C::readTerminalSetting(const std::string& tagHex) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_ReadTerminalSetting_0x48")) return;
    channel()->clearCommandHistory();
    Bytes payload{volumeByte()};
    append(payload, hexBytes(tagHex));
    sendInSlot("kCmdSet_ReadTerminalSetting_0x48", payload);
}

// Laid out like the read command, with the TLV bytes in place of the tag. Both replies go through
// decodeTerminalSetting, which tells them apart by the received name.
void C::updateTerminalSetting(const std::string& tlvHex) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_UpdateTerminalSetting_0x46")) return;
    channel()->clearCommandHistory();
    Bytes payload{volumeByte()};
    append(payload, hexBytes(tlvHex));
    sendInSlot("kCmdSet_UpdateTerminalSetting_0x46", payload);
}

void C::encryptPin(const std::string& pin, const std::string& pan) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_encryptPin_0x40")) return;
    // The reader takes the PIN and PAN in the clear: they live only in these
    // buffers and the command slot, and reach no log line.
    Bytes panBytes = paddedDigits(pan, 20);
    // Twelve digits make six bytes, as the 20 digits of the PAN make ten. With inputs no longer
    // than that, both fields have a fixed width and the payload is 19 bytes: volume, length, 10,
    // length, 6.
    Bytes pinBytes = paddedDigits(pin, 12);
    // The length byte is the digit count before padding, so the padding zeros can be told from
    // real digits. A PAN of 16 digits gives 10 hex.
    Bytes payload{volumeByte(), static_cast<std::uint8_t>(pan.size())};
    append(payload, panBytes);
    payload.push_back(static_cast<std::uint8_t>(pin.size()));
    append(payload, pinBytes);
    // The three guards run when the method returns, after the send. The copy in the command slot
    // outlives them and is wiped by decodeEncryptPin when the reply arrives.
    platform::WipeOnExit<Bytes> wipePan(panBytes), wipePin(pinBytes), wipePayload(payload);
    sendInSlot("kCmdSet_encryptPin_0x40", payload);
}

// ---------------------------------------------------------------- chunked transfers

bool C::prepareChunks(const std::string& hex) {
    if (hex.empty()) {
        // No chunk would go out and nothing would answer.
        refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Data cannot be empty.");
        return false;
    }
    // Built in a local array and stored only when complete, so input that is too long leaves the
    // stored transfer as it was.
    Array chunks;
    // A text of 1000 characters gives chunks of 480, 480 and 40; substr shortens the last one by
    // itself.
    for (std::size_t at = 0; at < hex.size(); at += kChunkCharacters) {
        // Tested before each push, so exactly 122400 characters still pass and one character more
        // is refused.
        if (chunks.size() == kMaxChunks) {
            refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                   "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.");
            return false;
        }
        chunks.push_back(Value(hex.substr(at, kChunkCharacters)));
    }
    // Result, awaited index and pieces change under one lock, so the decoding thread does not see
    // a new index with old pieces.
    std::lock_guard lock(data().mutex());
    data().setTempEncryptDataResult("");
    // Chunks are counted from 1. This is the number of the reply that decodeEncryptData will
    // accept next.
    data().setCurrSendEncryptDataIndex(1);
    data().setTempEncryptDataInputArray(std::move(chunks));
    return true;
}

void C::sendChunk(const std::string& cmdName, int chunkNumber) {
    const Array chunks = data().tempEncryptDataInputArray();
    // A number outside the stored chunks sends nothing and reports nothing. decodeEncryptData
    // relies on this: after the reply to chunk 3 of 3 it asks for chunk 4, and the transfer ends
    // here.
    if (chunkNumber < 1 || static_cast<std::size_t>(chunkNumber - 1) >= chunks.size()) return;
    const std::string* chunk = chunks[static_cast<std::size_t>(chunkNumber - 1)].ifText();
    // The total comes before the number: the second of three chunks starts with the volume byte,
    // 03, 02.
    Bytes payload{volumeByte(), static_cast<std::uint8_t>(chunks.size()), static_cast<std::uint8_t>(chunkNumber)};
    if (chunk) append(payload, hexBytes(*chunk));
    sendInSlot(cmdName, payload);
}

void C::encryptData(const std::string& dataHex) {
    // The check runs once for the whole transfer. Later chunks are sent from decodeEncryptData
    // through sendCommand_encryptData, which skips it because the exchange is still open.
    if (!isPassedCheckingBeforeSendCommand(kEncryptData)) return;
    if (!prepareChunks(dataHex)) return;
    sendCommand_encryptData(1);
}

void C::sendCommand_encryptData(int chunkNumber) { sendChunk(kEncryptData, chunkNumber); }

void C::updateCAPK(const Bytes& capkTlv) {
    if (!isPassedCheckingBeforeSendCommand(kUpdateCapk)) return;
    // The chunker counts hex characters, so the bytes become text here and are turned back into
    // bytes in sendChunk.
    if (!prepareChunks(channel()->nsDataToHexString(capkTlv))) return;
    sendCommand_updateCAPK(1);
}

void C::sendCommand_updateCAPK(int chunkNumber) { sendChunk(kUpdateCapk, chunkNumber); }

// ---------------------------------------------------------------- card commands

void C::sendCheckCard(const Bytes& payload) {
    // Timers, the delayed online answer and the command history of an earlier transaction are
    // dropped before the new card check goes out, so none of them acts on this one.
    stopTimerInAllThread();
    resetOnlineResultState();
    channel()->clearCommandHistory();
    data().setIsUsingNewCommandFormat(false);
    sendInSlot(kCheckCard, payload);
}

void C::checkCard(const Dictionary& request) {
    if (!isPassedCheckingBeforeSendCommand(kCheckCard)) return;
    const auto timeout = wholeNumber(request, "checkCardTimeout", 60);
    // A negative wait is as far out of range as one above two bytes.
    if (!timeout || *timeout < 0 || *timeout > 65535) {
        refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
               "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange: timeout is out of range.");
        return;
    }
    // Kept for performSelector_onWaitingForCard, which adds ten seconds to it for its own timer.
    data().setTempCheckCardTimeout(static_cast<int>(*timeout));
    const std::string randomNumber = request.textOr("randomNumber");
    const std::string orderID = request.textOr("orderID");
    // An odd number of characters cannot be whole bytes. The 1 at the end of the message means the
    // random number, the 2 below means the order ID.
    if (randomNumber.size() % 2 != 0) {
        refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Invalid hex format 1");
        return;
    }
    if (orderID.size() % 2 != 0) {
        refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Invalid hex format 2");
        return;
    }
    // The order ID goes before the random number, each with its length. A timeout of 60, order ID
    // "A1B2" and no random number give the volume byte, 00 3C, 02 A1 B2, 00.
    Bytes payload{volumeByte()};
    appendTwoBytes(payload, *timeout);
    appendCountedHex(payload, orderID);
    appendCountedHex(payload, randomNumber);
    sendCheckCard(payload);
}

// The short form sends no timeout, order ID or random number. It leaves the stored timeout as it
// was, and the card wait uses that value.
void C::checkCard() {
    if (!isPassedCheckingBeforeSendCommand(kCheckCard)) return;
    sendCheckCard(Bytes{volumeByte()});
}

void C::cancelCheckCard() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CancelCheckCard_0x7E")) return;
    stopTimerInAllThread();
    sendInSlot("kCmdSet_CancelCheckCard_0x7E", Bytes{volumeByte()});
}

void C::sendEmvCardData() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_getEmvCardData_0x2C")) return;
    channel()->clearCommandHistory();
    // This command carries no timeout, but the card wait reads the stored one, so 120 seconds is
    // set here and the timer runs for 130.
    data().setTempCheckCardTimeout(120);
    sendInSlot("kCmdSet_getEmvCardData_0x2C", Bytes{volumeByte()});
}

void C::getEmvCardData() {
    // Both getters send the same command, so this flag is the one thing that tells a card-data
    // request from a card-number request. It is set before the send, to be in place when the reply
    // comes.
    setIsUsingGetEmvCardNumber(false);
    sendEmvCardData();
}

void C::getEmvCardNumber() {
    setIsUsingGetEmvCardNumber(true);
    sendEmvCardData();
}

// ---------------------------------------------------------------- answers to the reader's EMV requests

void C::selectApplication(long long index) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_SelectApplicationList_0x06")) return;
    // The index counts from 0 and must lie within the list the reader last offered. After an
    // answer the count is 0, so a second answer to the same list is refused here.
    if (index < 0 || index >= data().numOfApplicationList()) {
        refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange,
               "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InputValueOutOfRange");
        return;
    }
    data().setNumOfApplicationList(0);
    // Shifted by one because 0 on the wire means cancel, as cancelSelectApplication sends it: the
    // first application goes out as 01.
    sendInSlot("kCmdSet_SelectApplicationList_0x06", Bytes{static_cast<std::uint8_t>(index + 1)});
}

void C::cancelSelectApplication() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_SelectApplicationList_0x06")) return;
    data().setNumOfApplicationList(0);
    sendInSlot("kCmdSet_SelectApplicationList_0x06", Bytes{0x00});
}

void C::sendPinEntryResult(const std::string& pin) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPin_0x0A")) return;
    Bytes digits;
    // Set up before any digit is stored, so the buffer is wiped however the method is left.
    platform::WipeOnExit<Bytes> wipe(digits);
    // One byte for each digit, holding its value: "1234" becomes 01 02 03 04, with no length in
    // front.
    for (char c : pin) digits.push_back(static_cast<std::uint8_t>(c - '0'));
    sendInSlot("kCmdSet_EnteringPin_0x0A", digits);
}

void C::bypassPinEntry() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPin_0x0A")) return;
    // FF for bypass and FE for cancel share the command with real PINs; they cannot be mistaken
    // for digits, which lie between 0 and 9.
    sendInSlot("kCmdSet_EnteringPin_0x0A", Bytes{0xFF});
}

void C::cancelPinEntry() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPin_0x0A")) return;
    sendInSlot("kCmdSet_EnteringPin_0x0A", Bytes{0xFE});
}

void C::sendServerConnectivity(bool isConnected) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_RequestCheckOnlineConnectivity_0x0C")) return;
    sendInSlot("kCmdSet_RequestCheckOnlineConnectivity_0x0C", Bytes{isConnected ? kYes : kNo});
}

void C::sendOnlineProcessResult(const std::optional<std::string>& tlvHex) {
    if (!isPassedCheckingBeforeSendCommand(kOnlineResult)) return;
    // No result from the server is sent as an empty text, so the reader still gets its answer.
    const std::string text = tlvHex.value_or("");
    {
        // Text and flag are stored together before the send, so that sendOnlineProcessResultAgain
        // can repeat exactly this answer.
        std::lock_guard lock(data().mutex());
        data().setIsCalledSendOnlineProcessResult(true);
        data().setTempOnlineProcessResult(text);
    }
    sendInSlot(kOnlineResult, hexBytes(text));
}

// Runs as a delayed task under this name and repeats the stored answer without the usual check.
// Without an earlier answer it does nothing. The text is copied out so that the lock is not held
// while sending.
void C::sendOnlineProcessResultAgain() {
    std::string text;
    {
        std::lock_guard lock(data().mutex());
        if (!data().isCalledSendOnlineProcessResult()) return;
        text = data().tempOnlineProcessResult();
    }
    performSelector_stopAudioAfterPressedHome(10.0);
    sendInSlot(kOnlineResult, hexBytes(text));
}

void C::sendFinalConfirmResult(bool isConfirmed) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_FinalConfirm_0x24")) return;
    sendInSlot("kCmdSet_FinalConfirm_0x24", Bytes{isConfirmed ? kYes : kNo});
}

void C::sendVerifyIDResult(bool isVerified) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_VerifyID_0x44")) return;
    sendInSlot("kCmdSet_VerifyID_0x44", Bytes{isVerified ? kYes : kNo});
}

void C::sendTerminalTime(const std::string& terminalTime) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_TerminalTime_0x80")) return;
    const auto bytes = terminalTimeBytes(terminalTime);
    if (!bytes) {
        // The protocol controller lets only 12 digits through; anything else
        // would be sent as garbage.
        refuse(EmvDevice3_GlobalEnum_ErrorType_InvalidInput, "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Invalid terminalTime");
        return;
    }
    sendInSlot("kCmdSet_TerminalTime_0x80", *bytes);
}

// ---------------------------------------------------------------- chip card and APDUs

void C::powerOnIcc() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_PowerOnIcc_0x26")) return;
    // The ignore list of an earlier exchange must not carry over into the chip session that starts
    // here.
    data().setIgnoreCmdArray({});
    sendInSlot("kCmdSet_PowerOnIcc_0x26", Bytes{volumeByte()});
}

void C::powerOffIcc() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_PowerOffIcc_0x28")) return;
    sendInSlot("kCmdSet_PowerOffIcc_0x28", Bytes{volumeByte()});
}

void C::sendApdu(const std::string& apduHex, long long apduLength) {
    // Cleared before anything else, because decodeApdu reads the flag to choose between the plain
    // and the padded callback.
    data().setIsSendApduWithPkcs7(false);
    if (apduLength < 0 || apduLength > 65535 || apduHex.size() % 2 != 0) {
        // Uses postError and not refuse: the check before sending has not run yet, so the
        // controller state is left untouched.
        postError(EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "EmvDevice3_GlobalEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.");
        return;
    }
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_APDU_Send_0x78")) return;
    Bytes payload;
    // The length is the caller's number. It is not compared with the count of bytes in apduHex.
    appendTwoBytes(payload, apduLength);
    append(payload, hexBytes(apduHex));
    sendInSlot("kCmdSet_APDU_Send_0x78", payload);
}

void C::sendApduWithPkcs7Padding(const std::string& apduHex) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_APDU_Send_0x78")) return;
    // Set only after the check has passed, so a refused call does not change how the reply to a
    // running APDU is reported.
    data().setIsSendApduWithPkcs7(true);
    // Two zero bytes fill the place where sendApdu puts the length, so the APDU starts at the same
    // offset in both forms.
    Bytes payload{0x00, 0x00};
    append(payload, hexBytes(apduHex));
    sendInSlot("kCmdSet_APDU_Send_0x78", payload);
}

void C::ruvazExchangeApdu(const std::string& apduHex) {
    if (!isPassedCheckingBeforeSendCommand(kExchangeApdu)) return;
    const Bytes apdu = hexBytes(apduHex);
    // The byte 1B comes back as the first byte of the reply, where decodeRuvazExchange uses it to
    // tell a single exchange from a batch, which sends 21.
    Bytes payload{volumeByte(), 0x1B, 0xFF, 0x00, 0x00};
    // The length counts the bytes sent (an odd text gains a leading zero nibble).
    appendTwoBytes(payload, static_cast<long long>(apdu.size()));
    append(payload, apdu);
    sendInSlot(kExchangeApdu, payload);
}

void C::ruvazBatchExchangeApdu(const Dictionary& batch) {
    if (!isPassedCheckingBeforeSendCommand(kExchangeApdu)) return;
    {
        // Old batch values are cleared first and the new ones filled in under the same lock, so
        // the counters and the entries belong together.
        std::lock_guard lock(data().mutex());
        data().clearBatchDataTempValue();
        data().setTotalNumberOfBatch(static_cast<int>(batch.size()));
        data().setCurrNumOfSentBatch(0);
        data().setCurrNumOfReceicedBatch(0);
        data().setBatchDataDict(batch);
    }
    // Sends the first entry only. Each reply that is not the last makes decodeRuvazExchange send
    // the next, so one APDU is under way at a time. An empty batch sends nothing.
    sendOneCommandFromBatch(kExchangeApdu);
}

void C::sendOneCommandFromBatch(const std::string& cmdName) {
    Bytes payload{volumeByte(), 0x21, 0xFF, 0x00, 0x00};
    {
        std::lock_guard lock(data().mutex());
        Dictionary batch = data().batchDataDict();
        if (batch.empty()) return;
        // Copied, not referenced, because the entry is removed below and its key is still needed
        // after that.
        const std::string key = batch.begin()->first;
        const Array entry = batch.begin()->second.ifArray() ? *batch.begin()->second.ifArray() : Array{};
        // A missing or non-text element reads as empty text, and an entry that is no array has
        // none at all. Such an entry is still sent and counted, so the number of replies can reach
        // the total.
        auto textAt = [&](std::size_t i) {
            const std::string* t = i < entry.size() ? entry[i].ifText() : nullptr;
            return t ? *t : std::string();
        };
        std::string keyIndex = textAt(0);
        // A single digit needs a leading zero to make a whole byte: "5" becomes "05".
        if (keyIndex.size() == 1) keyIndex = "0" + keyIndex;
        const Bytes apdu = hexBytes(textAt(2));
        // The length is the APDU plus a fixed 8 for the fields before it, not measured from them:
        // an APDU of five bytes is announced as 00 0D.
        appendTwoBytes(payload, static_cast<long long>(apdu.size()) + 8);
        append(payload, hexBytes(keyIndex));
        append(payload, hexBytes(textAt(1)));
        append(payload, apdu);
        // Removed and written back before the send, so the next call finds the next entry at the
        // front.
        batch.remove(key);
        data().setBatchDataDict(std::move(batch));
        // The reply does not name its entry, so the key is kept here for decodeRuvazExchange to
        // file the response under.
        data().setCurrKeyOfSentBatch(key);
        data().setCurrNumOfSentBatch(data().currNumOfSentBatch() + 1);
    }
    sendInSlot(cmdName, payload);
}

// ---------------------------------------------------------------- CAPK and EMV reports

void C::getCAPKList() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CAPK_getCAPKList_0x60")) return;
    data().setTempCAPKResult({});  // no block of an earlier reply joins this one
    sendInSlot("kCmdSet_CAPK_getCAPKList_0x60", Bytes{volumeByte()});
}

void C::getCAPKDetail(const Bytes& locationTlv) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CAPK_getCAPKDetail_0x64")) return;
    data().setTempCAPKResult({});  // no block of an earlier reply joins this one
    Bytes payload{volumeByte()};
    // The location is already raw TLV and goes in unchanged, unlike the terminal settings, which
    // arrive as hex text.
    append(payload, locationTlv);
    sendInSlot("kCmdSet_CAPK_getCAPKDetail_0x64", payload);
}

// Leaves the stored blocks alone, because decodeCapkLocation takes this reply in one piece and
// does not use them.
void C::findCAPKLocation(const Bytes& ridAndIndexTlv) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CAPK_findCAPKLocation_0x66")) return;
    Bytes payload{volumeByte()};
    append(payload, ridAndIndexTlv);
    sendInSlot("kCmdSet_CAPK_findCAPKLocation_0x66", payload);
}

void C::getEmvReportList() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CAPK_getEmvReportList_0x6A")) return;
    data().setTempCAPKResult({});  // no block of an earlier reply joins this one
    sendInSlot("kCmdSet_CAPK_getEmvReportList_0x6A", Bytes{volumeByte()});
}

// The reply comes in blocks that decodeCapkBlocks joins, and the report reaches the delegate as
// the joined hex text, without parsing.
void C::getEmvReport(const Bytes& applicationIndexTlv) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CAPK_getEmvReport_0x6C")) return;
    data().setTempCAPKResult({});  // no block of an earlier reply joins this one
    Bytes payload{volumeByte()};
    append(payload, applicationIndexTlv);
    sendInSlot("kCmdSet_CAPK_getEmvReport_0x6C", payload);
}

}  // namespace trovix
