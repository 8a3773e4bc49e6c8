// The reader steps: each records its action code, builds one command record
// in the form the reader speaks (TLV items for the generic update command,
// or the older one-byte form as upper-case hex text) and hands it to the
// facade. Replies are decoded in _Replies.cpp.
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"

#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAResult.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"

#include <array>
#include <cstdio>

namespace trovix {

namespace {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

derovOTA_UtilityController& util() { return derovOTA_UtilityController::sharedInstance(); }
// Looked up again for each command and not cached here; it decides which of the two forms a step
// builds.
bool isTlv() { return derovOTA_CmdTempData::sharedInstance().isTlvCommandFormat(); }

// The device-information tags an update reads; the last one is the MCU
// information an update by hex checks the image against.
constexpr const char* kDeviceInfoDOL =
    "D3D4D6D7D8D9DADBDF05DF06DF07DF08DF12DF31DF5EDF5DDF3FDF40DF0FDF10DF11DF25DF8239DF8237DF826EDF8328DF8349"
    "DF834ADF834FDF8363DF5FDF8625DF8626"
    "DF8629";

// Key slots by bundle index.
struct KeySlot {
    const char* name;
    const char* tlvSlot;   // DF74
    const char* zr0Command;  // none for the slots the older form lacks
};
// The row number is the index into the service's key bundle, so rows can't be reordered alone. The
// name becomes part of action codes and record keys: slot 2 gives
// "KeyInjectionCompletionStatus_Track".
constexpr std::array<KeySlot, 6> kKeySlots{{
    {"PIN", "010101", "8E"},
    {"Data", "010202", "8F"},
    {"Track", "010303", "9F"},
    {"MAC", "010404", "A0"},
    {"NFC", "010505", nullptr},
    {"Message", "010606", nullptr},
}};

std::string statusKeyOf(int slot) { return std::string("KeyInjectionCompletionStatus_") + kKeySlots[slot].name; }

// Two hex digits make one byte, so "0A0B0C" counts as 3; a single leftover digit is not counted.
int byteLength(const std::string& hex) { return static_cast<int>(hex.size() / 2); }

// Order is kept, so piece n of the split text is what `pieceOf` later finds under the 1-based
// index n.
Array textArray(const std::vector<std::string>& pieces) {
    Array out;
    for (const auto& p : pieces) out.push_back(Value(p));
    return out;
}

// The image digit of the older form by the current operation; none for
// another operation.
std::optional<int> zr0ImageDigit(const std::optional<std::string>& current) {
    // These digits go into the type byte of the older image and signing commands. Callers turn
    // "none" into 0, the same digit as the K21 image.
    if (!current) return std::nullopt;
    if (*current == ota::kOtaOperation_UpdateFirmware_ZR0_K21) return 0;
    if (*current == ota::kOtaOperation_UpdateSetting_ZR0) return 1;
    if (*current == ota::kOtaOperation_UpdateFirmware_ZR0_ST) return 2;
    if (*current == ota::kOtaOperation_UpdateTlvConfig) return 3;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- building blocks

std::string ZAZezovaOTAController::hexByte(int value) {
    // Two digits and the closing null fill the buffer exactly. The mask keeps the low eight bits,
    // so 19 gives "13" but 256 gives "00"; a length above 255 has to be dealt with before it gets
    // here.
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
    return buffer;
}

// The fields are joined in a fixed order with no separators, one byte each for block count, block
// index and length. ("B0", "00", 1, 1, 1, "01") becomes "B00001010101". The length is not checked
// against `data`, so the caller must pass the number of bytes, not of hex digits.
std::string ZAZezovaOTAController::OTA_GetZR0Command(const std::string& commandID, const std::string& subCommandID,
                                                     int numOfBlock, int blockIndex, int dataLength,
                                                     const std::string& data) {
    return commandID + subCommandID + hexByte(numOfBlock) + hexByte(blockIndex) + hexByte(dataLength) + data;
}

// `resend` pairs a count with a timeout. Without it neither key is set in the record, which leaves
// the choice to whatever handles the command further on.
void ZAZezovaOTAController::sendTlvCommandBytes(Bytes data, std::optional<std::pair<int, float>> resend) {
    Dictionary command{{"otaData_EmvDevice", Value(std::move(data))}};
    if (resend) {
        command.set("otaData_resendCount", Value(resend->first));
        command.set("otaData_resendTimeout", Value(static_cast<double>(resend->second)));
    }
    sendOTACommand_Internal(std::move(command));
}

void ZAZezovaOTAController::sendTlvCommand(std::string_view stepCode,
                                           const std::vector<std::pair<std::string, std::optional<std::string>>>& items,
                                           std::optional<std::pair<int, float>> resend) {
    // A generic command is the DD item, then DF2F with the step code, then the step's own items in
    // the order given. The first two are dereferenced unchecked, so the step code must be text
    // that `getTlvData` can encode.
    Bytes data = *util().getTlvData("DD", "00000000");
    const auto code = util().getTlvData("DF2F", std::string(stepCode));
    data.insert(data.end(), code->begin(), code->end());
    for (const auto& [tag, value] : items) {
        // A value the service did not give is left out; the utility says so
        // on the console.
        const auto item = util().getTlvData(tag, value ? Value(*value) : Value());
        if (item) data.insert(data.end(), item->begin(), item->end());
    }
    sendTlvCommandBytes(std::move(data), resend);
}

void ZAZezovaOTAController::sendZr0Command(const std::string& command) {
    sendOTACommand_Internal(Dictionary{{"otaData_ZR0", Value(command)}});
}

// Returns the value unchanged, or reports the failure and returns none. After none the operation
// has already been ended, so the caller must stop without sending or reporting anything more.
std::optional<std::string> ZAZezovaOTAController::requireZr0Value(std::string_view key,
                                                                  const std::optional<std::string>& value) {
    if (value) return value;
    // The older form has no way to leave a field out: a short field would
    // shift every field after it, so the operation ends here instead.
    triggerOnError(ZAZezovaOTAResult_Failed, "Failed to build device command. (missing " + std::string(key) + ")");
    return std::nullopt;
}

// Makes a missing entry look like an empty one. Steps that must tell the two apart read the record
// with `optional()` instead.
std::string ZAZezovaOTAController::recordText(std::string_view key) const {
    return completeActionDataDict_.text(key).valueOr("");
}

// Looks up one field of the image's own record, which is nested in the action data under a key
// chosen by the operation. None comes back for an operation without an image, for a missing record
// and for a missing field alike.
std::optional<std::string> ZAZezovaOTAController::getDataFromWsFirmwareDataDict(std::string_view key) const {
    // Older readers work on the operation the request was mapped to.
    const std::string current = getOperationCode_Current().value_or(getOperationCode_UserSelected());
    std::string dictKey;
    if (current == ota::kOtaOperation_UpdateFirmware_UserSelected ||
        current == ota::kOtaOperation_UpdateSetting_UserSelected) {
        // Both user-selected operations share this one record; the older readers' operations have
        // one record per kind of image.
        dictKey = "kWsData_EncFwDict_CmdP1_FWorSetting";
    } else {
        if (current == ota::kOtaOperation_UpdateFirmware_ZR0_K21) dictKey = "kWsData_EncFwDict_CmdP0_K21FW";
        else if (current == ota::kOtaOperation_UpdateSetting_ZR0) dictKey = "kWsData_EncFwDict_CmdP0_STSetting";
        else if (current == ota::kOtaOperation_UpdateFirmware_ZR0_ST) dictKey = "kWsData_EncFwDict_CmdP0_STFW";
        else if (current == ota::kOtaOperation_UpdateTlvConfig) dictKey = "kWsData_EncFwDict_CmdP0_TlvConfig";
        else return std::nullopt;
    }
    // Read in place: the image's record holds the whole enciphered image.
    const Value* record = completeActionDataDict_.get(dictKey);
    const Dictionary* image = record ? record->ifDictionary() : nullptr;
    if (!image) return std::nullopt;
    return image->text(key).optional();
}

// Block indexes are 1-based. A call with `isFirst` false moves on before the step reads its index,
// so the sequence is 1, 2, 3; using it to repeat a block would skip one instead. Blocks collected
// from the reader are dropped only at the start of a transfer, and only when asked.
void ZAZezovaOTAController::startBlockTransfer(bool isFirst, bool emptiesReceived) {
    if (!isFirst) {
        ++tempBlockIndex_;
        return;
    }
    tempBlockIndex_ = 1;
    if (emptiesReceived) tempReceivedBlockDataDict_.clear();
}

// The two updates by hex have fixed type codes because their image does not come with a service
// record. Otherwise the service's text is read as a decimal number, and missing or non-numeric
// text counts as 0.
std::string ZAZezovaOTAController::getTlvFormatFWType() const {
    const std::string user = getOperationCode_UserSelected();
    if (user == ota::kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected) return "0004";
    if (user == ota::kOtaOperation_UpdateSetting_UpdateByHex_UserSelected) return "0012";
    const std::string type = getDataFromWsFirmwareDataDict("WsData_FWType").value_or("");
    return util().convertIntTo2ByteString(util().isNumeric(type) && !type.empty() ? std::stoi(type) : 0);
}

// ---------------------------------------------------------------- the first step

void ZAZezovaOTAController::startDeviceInfoStep() {
    // State, action code and timer are all set before the command goes out, so that a quick reply
    // or an early failure finds them in place.
    objZAZezovaOTAState_ = ZAZezovaOTAState_Busy;
    triggerOnReturnOTAProgress(1.0f);
    updateCurrentOtaActionCode("getDeviceInfo");
    startActionTimer_FwCmd("getDeviceInfo", 10);
    // This request is a plain function call to the facade with a tag list, not an update command,
    // so it is the same for both reader forms.
    sendOTACommand_Internal(
        Dictionary{{"function", Value("getDeviceInfo")}, {"getDeviceInfoDOL", Value(kDeviceInfoDOL)}});
}

// ---------------------------------------------------------------- mode steps

void ZAZezovaOTAController::OtaAction_FirmwareCmd_ChangeToAcquirerMode() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_ChangeToAcquirerMode");
    // "01" enters the mode and "00" in the same command leaves it again, in both forms.
    if (isTlv()) sendTlvCommand("8C50", {{"DF73", "01"}});
    else sendZr0Command(OTA_GetZR0Command("B0", "00", 1, 1, 1, "01"));
}

// Records no action code of its own, so a reply is still matched to the step that was running. The
// `_Completed` variant below records one first and then sends this same command.
void ZAZezovaOTAController::OtaAction_FirmwareCmd_ChangeToNormalMode() {
    if (isTlv()) sendTlvCommand("8C50", {{"DF73", "00"}});
    else sendZr0Command(OTA_GetZR0Command("B0", "00", 1, 1, 1, "00"));
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_ChangeToNormalMode_Completed() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_ChangeToNormalMode_Completed");
    OtaAction_FirmwareCmd_ChangeToNormalMode();
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_KeepFwAlive() {
    // Keeps the running web step's action code: the reply is told apart by it.
    setBoolValueOfCompleteActionData("kKeepFwAliveData_IsSentFwAliveCmdAndWaitingResponse", true, "KeepFwAlive");
    if (isTlv()) sendTlvCommand("8C50", {{"DF73", "01"}});
    else sendZr0Command(OTA_GetZR0Command("B0", "00", 1, 1, 1, "01"));
}

// ---------------------------------------------------------------- certificates

void ZAZezovaOTAController::OtaAction_FirmwareCmd_GetNumOfCACert() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_GetNumOfCACert");
    if (isTlv()) sendTlvCommand("8C90", {});
    else sendZr0Command(OTA_GetZR0Command("99", "04", 0, 0, 0, ""));
}

// Two indexes are at work: `tempDataIndex_` picks the certificate and `tempBlockIndex_` the block
// within it. Certificate 2, block 3 in the older form is "990601030102". This method moves only
// the block index, so the certificate index must be set before the call.
void ZAZezovaOTAController::OtaAction_FirmwareCmd_GetCACert(bool isFirst) {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_GetCACert:");
    startBlockTransfer(isFirst, true);
    if (isTlv())
        sendTlvCommand("8C76", {{"DF74", hexByte(tempDataIndex_)},
                                {"DF75", util().convertIntTo2ByteString(tempBlockIndex_)}});
    else sendZr0Command(OTA_GetZR0Command("99", "06", 1, tempBlockIndex_, 1, hexByte(tempDataIndex_)));
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_GetTerminalCert(bool isFirst) {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_GetTerminalCert:");
    // There is no certificate index here, so the block number alone goes into the request; the
    // first one in the older form is "9900000100".
    startBlockTransfer(isFirst, true);
    if (isTlv()) sendTlvCommand("8C78", {{"DF75", util().convertIntTo2ByteString(tempBlockIndex_)}});
    else sendZr0Command(OTA_GetZR0Command("99", "00", 0, tempBlockIndex_, 0, ""));
}

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_SendVerifyTerminalCertSuccessResult() {
    updateCurrentOtaActionCode("OtaAction_ZR0FwCmd_SendVerifyTerminalCertSuccessResult");
    // With the TLV form nothing is sent; the step only records its action code.
    if (!isTlv()) sendZr0Command(OTA_GetZR0Command("99", "02", 1, 1, 1, "00"));
}

// ---------------------------------------------------------------- K1 and RKEK

void ZAZezovaOTAController::OtaAction_TLVFwCmd_SendEncK1AndEncK1Hash() {
    // The TLV form carries the key and its hash in one command. The older form spreads the same
    // exchange over SendEncK1, SendEncK1Hash and VerifyEncK1Hash.
    updateCurrentOtaActionCode("OtaAction_TLVFwCmd_SendEncK1AndEncK1Hash");
    if (isTlv())
        sendTlvCommand("8C7A", {{"DF6F", completeActionDataDict_.text("WsData_EncK1").optional()},
                                {"DF72", completeActionDataDict_.text("WsData_EncK1Hash").optional()}});
}

namespace {
// Piece `index` (1-based) of a list of texts; none past its end.
// The list is read where it is kept: an image's blocks are not copied per block.
const Array* listOf(const Dictionary& dict, std::string_view key) {
    // The pointer leads into `dict` itself, so it must not be kept across a change to that
    // dictionary.
    const Value* v = dict.get(key);
    return v ? v->ifArray() : nullptr;
}

// A missing list and an entry that is not a list both count as 0, so callers need only one check
// for "nothing to send".
std::size_t countOf(const Dictionary& dict, std::string_view key) {
    const Array* list = listOf(dict, key);
    return list ? list->size() : 0;
}

std::optional<std::string> pieceOf(const Dictionary& dict, std::string_view key, int index) {
    const Array* list = listOf(dict, key);
    // Index 0, an index past the end and a missing list all give none. With two pieces, index 2
    // reads element 1 and index 3 gives none.
    if (!list || index < 1 || static_cast<std::size_t>(index) > list->size()) return std::nullopt;
    const auto* text = (*list)[static_cast<std::size_t>(index - 1)].ifText();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}
}  // namespace

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_SendEncK1(bool isFirst) {
    updateCurrentOtaActionCode("OtaAction_ZR0FwCmd_SendEncK1:");
    // Blocks received so far are kept, because this transfer only sends.
    startBlockTransfer(isFirst, false);
    const auto piece = requireZr0Value("WsData_Array_EncK1", pieceOf(tempSendBlockDataDict_, "WsData_Array_EncK1",
                                                                      tempBlockIndex_));
    // Key and hash share one numbering of 8 blocks: the key starts at 1 and the hash at 5, so the
    // key may use no more than four.
    if (piece) sendZr0Command(OTA_GetZR0Command("9A", "00", 8, tempBlockIndex_, byteLength(*piece), *piece));
}

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_SendEncK1Hash(bool isFirst) {
    updateCurrentOtaActionCode("OtaAction_ZR0FwCmd_SendEncK1Hash:");
    startBlockTransfer(isFirst, false);
    const auto piece = requireZr0Value("WsData_Array_EncK1Hash", pieceOf(tempSendBlockDataDict_,
                                                                          "WsData_Array_EncK1Hash", tempBlockIndex_));
    // The piece is looked up by its own index but sent four higher: the first hash piece goes out
    // as block 5.
    if (piece) sendZr0Command(OTA_GetZR0Command("9A", "00", 8, tempBlockIndex_ + 4, byteLength(*piece), *piece));
}

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_VerifyEncK1Hash() {
    updateCurrentOtaActionCode("OtaAction_ZR0FwCmd_VerifyEncK1Hash");
    // Carries no data: it follows the eight blocks sent under the same "9A" command and uses
    // sub-command "02".
    sendZr0Command(OTA_GetZR0Command("9A", "02", 0, 0, 0, ""));
}

void ZAZezovaOTAController::OtaAction_TLVFwCmd_GetEncRKEKAndEncRKEKHash() {
    updateCurrentOtaActionCode("OtaAction_TLVFwCmd_GetEncRKEKAndEncRKEKHash");
    if (isTlv()) sendTlvCommand("8C7C", {});
}

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_GetEncRKEK(bool isFirst) {
    updateCurrentOtaActionCode("OtaAction_ZR0FwCmd_GetEncRKEK:");
    startBlockTransfer(isFirst, true);
    sendZr0Command(OTA_GetZR0Command("9C", "00", 0, tempBlockIndex_, 0, ""));
}

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_GetEncRKEKHash(bool isFirst) {
    updateCurrentOtaActionCode("OtaAction_ZR0FwCmd_GetEncRKEKHash:");
    startBlockTransfer(isFirst, true);
    // As with K1, the hash blocks follow the key blocks in one numbering, so hash block 1 is
    // requested as 5. The received blocks are emptied again here, so the key's blocks must have
    // been taken out before the hash transfer starts.
    sendZr0Command(OTA_GetZR0Command("9C", "00", 0, tempBlockIndex_ + 4, 0, ""));
}

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_SendVerifyEncRKEKHashSuccessResult() {
    updateCurrentOtaActionCode("OtaAction_ZR0FwCmd_SendVerifyEncRKEKHashSuccessResult");
    sendZr0Command(OTA_GetZR0Command("9C", "02", 1, 1, 1, "00"));
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_GetEncK1() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_GetEncK1");
    // Neither form needs a parameter; the older one writes zero for block count, index and length.
    if (isTlv()) sendTlvCommand("8C7E", {});
    else sendZr0Command(OTA_GetZR0Command("9D", "00", 0, 0, 0, ""));
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_SendRKEKKCV() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_SendRKEKKCV");
    const auto kcv = completeActionDataDict_.text("WsData_RKEKKCV").optional();
    if (isTlv()) return sendTlvCommand("8C80", {{"DF71", kcv}});
    // The length is fixed at 3, so the check value must be exactly six hex digits.
    if (requireZr0Value("WsData_RKEKKCV", kcv)) sendZr0Command(OTA_GetZR0Command("9E", "00", 1, 1, 3, *kcv));
}

// ---------------------------------------------------------------- image keys

void ZAZezovaOTAController::OtaAction_FirmwareCmd_SetTPEK() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_SetTPEK");
    const auto key = getDataFromWsFirmwareDataDict("WsData_EncTPEK");
    const auto kcv = getDataFromWsFirmwareDataDict("WsData_TPEKKCV");
    if (isTlv()) return sendTlvCommand("8C56", {{"DF6F", key}, {"DF71", kcv}});
    // The fixed length 19 covers key and check value together, for instance 16 + 3 bytes. `&&`
    // stops at the first missing value, so the error is reported once even when both are absent.
    if (requireZr0Value("WsData_EncTPEK", key) && requireZr0Value("WsData_TPEKKCV", kcv))
        sendZr0Command(OTA_GetZR0Command("A3", "00", 1, 1, 19, *key + *kcv));
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_SetTMACK() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_SetTMACK");
    // These come from the image's record. The key injection steps read a "WsData_TMACKKCV" too,
    // but from the top level of the action data, so the two are separate entries.
    const auto key = getDataFromWsFirmwareDataDict("WsData_EncTMACK");
    const auto kcv = getDataFromWsFirmwareDataDict("WsData_TMACKKCV");
    if (isTlv()) return sendTlvCommand("8C5E", {{"DF6F", key}, {"DF71", kcv}});
    if (requireZr0Value("WsData_EncTMACK", key) && requireZr0Value("WsData_TMACKKCV", kcv))
        sendZr0Command(OTA_GetZR0Command("A4", "00", 1, 1, 19, *key + *kcv));
}

// ---------------------------------------------------------------- the image

void ZAZezovaOTAController::OtaAction_FirmwareCmd_EraseMemory() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_EraseMemory");
    // The resend pair allows 2 resends with a timeout of 30. In the older form the step records
    // its action code and sends nothing.
    if (isTlv()) sendTlvCommand("8C82", {{"DF6B", getTlvFormatFWType()}}, std::pair{2, 30.0f});
}

void ZAZezovaOTAController::failFirmwareStep(const std::string& detail) {
    triggerOnError(ZAZezovaOTAResult_Failed, "Failed to send encrypted firmware to device. (" + detail + ")");
}

// Sends one block per call, the first with `isFirst` true and the following ones with false. The
// block lists and the byte offset live in `tempSendBlockDataDict_` between calls. The caller has
// to stop after the last block, as one call more finds no piece and ends the operation with an
// error.
void ZAZezovaOTAController::OtaAction_FirmwareCmd_SendEncFirmware(bool isFirst) {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_SendEncFirmware:");
    const bool tlv = isTlv();
    startBlockTransfer(isFirst, true);
    if (isFirst) {
        tempSendBlockDataDict_.set("previousEncFwSentByte", Value(0));
        // An update by hex in TLV form is left out: its blocks and MACs must already be in the
        // dictionary when the step starts. In the other cases the service's image is split here,
        // into 512-byte blocks for TLV and 256-byte ones for the older form.
        if (!tlv || !ota::isUpdateByHexOperation(getOperationCode_UserSelected())) {
            const std::string image = getDataFromWsFirmwareDataDict("WsData_EncFW").value_or("");
            tempSendBlockDataDict_.set("Array_EncFW",
                                       Value(textArray(util().splitHexStringIntoXbyteArray(image, tlv ? 512 : 256))));
            if (tlv) {
                // One 8-byte MAC belongs to each 512-byte block, so a 1024-byte image needs 16
                // bytes of MACs.
                const std::string macs = getDataFromWsFirmwareDataDict("WsData_FWBlockMAC").value_or("");
                tempSendBlockDataDict_.set("Array_FWBlockMAC",
                                           Value(textArray(util().splitHexStringIntoXbyteArray(macs, 8))));
            }
        }
    }
    const std::size_t blockCount = countOf(tempSendBlockDataDict_, "Array_EncFW");
    // Without blocks there is nothing the reader could answer: the step ends
    // here, in both forms, instead of waiting for its timer.
    if (blockCount == 0) return failFirmwareStep("ArrayCountError 01");
    const auto total = static_cast<std::int32_t>(blockCount);
    // The piece is a copy, so it stays valid when the dictionary is changed further down.
    const auto block = pieceOf(tempSendBlockDataDict_, "Array_EncFW", tempBlockIndex_);
    if (!block) return failFirmwareStep("ArrayCountError 01");
    // The offset of this block is the number of bytes sent before it: 0 for the first 512-byte
    // block, 512 for the second.
    const auto sent = static_cast<int>(tempSendBlockDataDict_.number("previousEncFwSentByte").valueOr(0));
    const int n = byteLength(*block);

    if (tlv) {
        // Blocks and MACs are paired by index, so a differing count would leave a block without
        // its MAC. This is checked before the offset moves or anything is sent.
        if (countOf(tempSendBlockDataDict_, "Array_FWBlockMAC") != blockCount)
            return failFirmwareStep("ArrayCountError 02");
        const auto mac = pieceOf(tempSendBlockDataDict_, "Array_FWBlockMAC", tempBlockIndex_);
        tempSendBlockDataDict_.set("previousEncFwSentByte", Value(sent + n));
        updateOtaProgress(false, tempBlockIndex_, total);
        sendTlvCommand("8C84", {{"DF6B", getTlvFormatFWType()},
                                {"DF69", util().convertIntTo4ByteString(sent)},
                                {"DF6C", block},
                                {"DF6D", mac}});
        return;
    }

    const int digit = zr0ImageDigit(getOperationCode_Current()).value_or(0);
    // The data is one type byte, two address bytes and the block. Its length field holds a single
    // byte, so from 256 on the length is sent less 256 and bit 0x10 of the type byte stands for
    // the rest. A full 256-byte block of image 2 has 259 bytes and goes out with length "03" and
    // type "12"; 200 bytes give "CB" and "02".
    const bool folded = n + 3 > 255;
    const std::string typeByte = hexByte((folded ? 0x10 : 0x00) | digit);
    const int dataLength = folded ? n + 3 - 256 : n + 3;
    const auto start = getDataFromWsFirmwareDataDict("WsData_FWStartAddress");
    if (!requireZr0Value("WsData_FWStartAddress", start)) return;
    // The address is sent in units of 16 bytes so that it fits two bytes. Start 0x8000 with 256
    // bytes sent gives 0x8100, sent as 0x0810. The low four bits are lost, so start and offset
    // must add up to a multiple of 16; full 256-byte blocks keep it so.
    const auto address = static_cast<int>((static_cast<std::uint32_t>(sent) + util().hexStringToInt(*start)) >> 4);
    tempSendBlockDataDict_.set("previousEncFwSentByte", Value(sent + n));
    updateOtaProgress(false, tempBlockIndex_, total);
    // Block count and index stay at 1 for every block, since the address already tells the reader
    // where the data belongs.
    sendZr0Command(OTA_GetZR0Command("A5", "00", 1, 1, dataLength,
                                     typeByte + util().convertIntTo2ByteString(address) + *block));
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_SignFirmware() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_SignFirmware");
    // 490 is just above the 8 x 60 = 480 of the resend pair used below, so a change to one calls
    // for a look at the other.
    startActionTimer_FwCmd("OtaAction_FirmwareCmd_SignFirmware", 490);
    if (isTlv() && ota::isUpdateByHexOperation(getOperationCode_UserSelected())) {
        // The image was re-encrypted here: its size and MAC are ours, under
        // the MACK the reader was given.
        const auto blocks = static_cast<int>(countOf(tempSendBlockDataDict_, "Array_EncFW"));
        const std::string type = getTlvFormatFWType();
        // Every block counts as a full 512 bytes, so three blocks give 1536 whatever the length of
        // the last one.
        const std::string size = util().convertIntTo4ByteString(blocks * 512);
        const std::string mack = finalOTAByHexUtility_ ? finalOTAByHexUtility_->MACK() : std::string();
        // The MAC covers the type and size exactly as they are sent in DF6B and DF6E, so these
        // strings must be built once and used for both.
        const std::string mac = util().ANSI_X9_19("0000" + type + size + recordText("macForSignFWString"), mack);
        return sendTlvCommand("8C86",
                              {{"DF6B", type}, {"DF6E", size}, {"DF72", mac}, {"DF8600", recordText("macFromHexFile")}},
                              std::pair{8, 60.0f});
    }
    const auto size = getDataFromWsFirmwareDataDict("WsData_FWSize");
    const auto mac = getDataFromWsFirmwareDataDict("WsData_FWMAC");
    if (isTlv())
        return sendTlvCommand("8C86", {{"DF6B", getTlvFormatFWType()}, {"DF6E", size}, {"DF72", mac}},
                              std::pair{8, 60.0f});
    if (!requireZr0Value("WsData_FWMAC", mac) || !requireZr0Value("WsData_FWSize", size)) return;
    const int digit = zr0ImageDigit(getOperationCode_Current()).value_or(0);
    // The length 13 is one byte of image digit plus 12 for MAC and size, for instance 8 + 4. Here
    // the digit is sent without the 0x10 bit used for blocks.
    sendZr0Command(OTA_GetZR0Command("A6", "00", 1, 1, 13, hexByte(digit) + *mac + *size));
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_Reboot_ZR0() {
    // Recorded before the link is dropped, so that the disconnect is met with this step as the
    // current one. No command is sent.
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_Reboot_ZR0");
    forceDisconnectBT();
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_UpdateByHex_SetPLK() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_UpdateByHex_SetPLK");
    if (!isTlv()) return;
    const auto& keys = finalOTAByHexUtility_;
    // Without the by-hex key holder both values are none, and the command goes out with the step
    // code alone.
    sendTlvCommand("8CBA", {{"DF6F", keys ? std::optional(keys->getEncPLK()) : std::nullopt},
                            {"DF71", keys ? std::optional(keys->getKcvOfEncPLK()) : std::nullopt}});
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_UpdateByHex_SetMACK() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_UpdateByHex_SetMACK");
    // This step exists in the TLV form only. The MACK given to the reader here comes from the same
    // holder whose `MACK()` later signs the image, so the holder must not be replaced in between.
    if (!isTlv()) return;
    const auto& keys = finalOTAByHexUtility_;
    sendTlvCommand("8CBC", {{"DF6F", keys ? std::optional(keys->getEncMACK()) : std::nullopt},
                            {"DF71", keys ? std::optional(keys->getKcvOfEncMACK()) : std::nullopt}});
}

// ---------------------------------------------------------------- key injection

void ZAZezovaOTAController::OtaAction_FirmwareCmd_KeyInjection_GetTSK() {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_KeyInjection_GetTSK");
    if (isTlv()) sendTlvCommand("8C62", {});
    else sendZr0Command(OTA_GetZR0Command("8D", "00", 0, 0, 0, ""));
}

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_KeyInjection_CheckTSKKCV() {
    updateCurrentOtaActionCode("OtaAction_ZR0FwCmd_KeyInjection_CheckTSKKCV");
    const auto kcv = requireZr0Value("WsData_TSKKCV", completeActionDataDict_.text("WsData_TSKKCV").optional());
    // Here the length is worked out from the value, unlike the fixed lengths of the RKEK and image
    // key steps.
    if (kcv) sendZr0Command(OTA_GetZR0Command("8D", "02", 1, 1, byteLength(*kcv), *kcv));
}

// `keyType` matters to the older form only, where it is sent as one byte and so must be two hex
// digits. The TLV command asks without it.
void ZAZezovaOTAController::OtaAction_FirmwareCmd_KeyInjection_GetTMACK(const std::string& keyType) {
    updateCurrentOtaActionCode("OtaAction_FirmwareCmd_KeyInjection_GetTMACK:");
    if (isTlv()) sendTlvCommand("8C5C", {});
    else sendZr0Command(OTA_GetZR0Command("85", "00", 1, 1, 1, keyType));
}

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_KeyInjection_CheckTMACKKCV(const std::string& keyType) {
    updateCurrentOtaActionCode("OtaAction_ZR0FwCmd_KeyInjection_CheckTMACKKCV:");
    const auto kcv = requireZr0Value("WsData_TMACKKCV", completeActionDataDict_.text("WsData_TMACKKCV").optional());
    // The key type leads the data and counts towards its length: one byte plus a 3-byte check
    // value gives "04".
    if (kcv) sendZr0Command(OTA_GetZR0Command("85", "02", 1, 1, byteLength(keyType + *kcv), keyType + *kcv));
}

namespace {
// A missing bundle, a slot outside it and an entry of another kind all give an empty record, so
// the caller sees each field as missing instead of having to check the bundle itself.
Dictionary bundleEntry(const Dictionary& record, int slot) {
    const auto bundle = record.array("WsData_Array_KeyBundle").optional();
    if (!bundle || slot < 0 || static_cast<std::size_t>(slot) >= bundle->size()) return {};
    const auto* entry = (*bundle)[static_cast<std::size_t>(slot)].ifDictionary();
    return entry ? *entry : Dictionary{};
}
}  // namespace

// Decides whether a slot takes part in the injection. Type "000000" rules it out whatever else it
// holds; otherwise one non-empty field among the four is enough. An entry without a type is not
// ruled out.
bool ZAZezovaOTAController::isRetrievedKsnFromWS(int slot) const {
    const auto bundle = completeActionDataDict_.array("WsData_Array_KeyBundle").optional();
    if (!bundle || slot < 0 || static_cast<std::size_t>(slot) >= bundle->size()) return false;
    const Dictionary entry = bundleEntry(completeActionDataDict_, slot);
    if (entry.text("Type").valueOr("") == "000000") return false;
    for (const char* key : {"EncIPEK", "EncKSN", "KCV", "MAC"})
        if (!entry.text(key).valueOr("").empty()) return true;
    return false;
}

// Builds the complete command in the layout of `sendTlvCommand`: DD, then DF2F, then the items.
// Fields the bundle lacks are left out. The slot indexes the key table unchecked, so it must be 0
// to 5.
Bytes ZAZezovaOTAController::getTlvFormatKeyInjectionData(int slot) const {
    const Dictionary entry = bundleEntry(completeActionDataDict_, slot);
    Bytes data = *util().getTlvData("DD", "00000000");
    auto append = [&data](const std::string& tag, const std::optional<std::string>& value) {
        const auto item = util().getTlvData(tag, value ? Value(*value) : Value());
        if (item) data.insert(data.end(), item->begin(), item->end());
    };
    append("DF2F", "8C68");
    append("DF74", kKeySlots[static_cast<std::size_t>(slot)].tlvSlot);
    append("DF70", entry.text("EncKSN").optional());
    append("DF6F", entry.text("EncIPEK").optional());
    append("DF71", entry.text("KCV").optional());
    append("DF72", entry.text("MAC").optional());
    return data;
}

void ZAZezovaOTAController::OtaAction_FirmwareCmd_KeyInjection_SignDUKPT(int slot) {
    const KeySlot& s = kKeySlots[static_cast<std::size_t>(slot)];
    updateCurrentOtaActionCode(std::string("OtaAction_FirmwareCmd_KeyInjection_SignDUKPT_") + s.name);
    // In the TLV form this one command carries the serial number, key, check value and MAC
    // together. The older form spreads them over three commands per slot, with sub-commands "00",
    // "02" and "04"; this is the "04" one.
    if (isTlv()) return sendTlvCommandBytes(getTlvFormatKeyInjectionData(slot));
    if (!s.zr0Command) return;
    const auto mac = requireZr0Value("MAC", bundleEntry(completeActionDataDict_, slot).text("MAC").optional());
    if (mac) sendZr0Command(OTA_GetZR0Command(s.zr0Command, "04", 1, 1, byteLength(*mac), *mac));
}

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_KeyInjection_InjectKSN(int slot) {
    const KeySlot& s = kKeySlots[static_cast<std::size_t>(slot)];
    updateCurrentOtaActionCode(std::string("OtaAction_ZR0FwCmd_KeyInjection_InjectKSN_") + s.name);
    // For a slot without an older command the action code has been recorded but nothing goes out,
    // so no reply follows. `sendNextKeyInjectionCommand` passes such slots over before getting
    // here.
    if (!s.zr0Command) return;
    const auto ksn = requireZr0Value("EncKSN", bundleEntry(completeActionDataDict_, slot).text("EncKSN").optional());
    if (ksn) sendZr0Command(OTA_GetZR0Command(s.zr0Command, "00", 1, 1, byteLength(*ksn), *ksn));
}

void ZAZezovaOTAController::OtaAction_ZR0FwCmd_KeyInjection_InjectIXEK(int slot) {
    const KeySlot& s = kKeySlots[static_cast<std::size_t>(slot)];
    updateCurrentOtaActionCode(std::string("OtaAction_ZR0FwCmd_KeyInjection_InjectIXEK_") + s.name);
    if (!s.zr0Command) return;
    const Dictionary entry = bundleEntry(completeActionDataDict_, slot);
    const auto key = requireZr0Value("EncIPEK", entry.text("EncIPEK").optional());
    // Stopping at the missing key keeps a missing check value from reporting a second error for
    // the same operation.
    if (!key) return;
    const auto kcv = requireZr0Value("KCV", entry.text("KCV").optional());
    if (kcv) sendZr0Command(OTA_GetZR0Command(s.zr0Command, "02", 1, 1, byteLength(*key + *kcv), *key + *kcv));
}

void ZAZezovaOTAController::startKeyInjectionCommand() {
    // Marks each slot that has data as pending. A slot without data gets no status here, which is
    // how the next step knows to leave it out.
    for (int slot = 5; slot >= 0; --slot)
        if (isRetrievedKsnFromWS(slot)) setBoolValueOfCompleteActionData(statusKeyOf(slot), false, "startKeyInjection");
    sendNextKeyInjectionCommand();
}

// Sends one command per call, for the highest pending slot. A status of false means pending, true
// means done and none means not taking part. With slots 0 and 2 pending, the first call starts
// Track, the next PIN and the third finishes. A slot must be set to true before the next call, or
// it is started again.
void ZAZezovaOTAController::sendNextKeyInjectionCommand() {
    const bool tlv = isTlv();
    for (int slot = 5; slot >= 0; --slot) {
        const auto status = completeActionDataDict_.boolean(statusKeyOf(slot)).optional();
        if (!status || *status) continue;
        // The older form has no command for these slots: they are passed
        // over rather than left waiting for a reply that cannot come.
        if (!tlv && !kKeySlots[static_cast<std::size_t>(slot)].zr0Command) continue;
        if (tlv) OtaAction_FirmwareCmd_KeyInjection_SignDUKPT(slot);
        else OtaAction_ZR0FwCmd_KeyInjection_InjectKSN(slot);
        return;
    }
    // Reached when no slot is left to send, also when the bundle held nothing. The timer is
    // stopped first so that it cannot fire for a finished key step; the mode change comes last and
    // records its own action code for the reply.
    stopActionTimer();
    OtaAction_WebService_NotifyTMS_Finished();
    OtaAction_FirmwareCmd_ChangeToNormalMode_Completed();
}

}  // namespace trovix
