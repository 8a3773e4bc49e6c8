// The reader's replies during an update and the two link events. Each reply
// ends its step in one of three ways: done (the step sequencer is told), the
// next block of a transfer is asked for, or the operation ends with a result
// and a text. A reply that fits no running step is left alone: the step
// keeps waiting for its reply or its timer.
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_DecodedHexClass.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAResult.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"
#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Logging/Log.h"

#include <cstdio>

namespace trovix {

namespace {

using platform::Array;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

derovOTA_UtilityController& util() { return derovOTA_UtilityController::sharedInstance(); }

// Zero-padded to two digits, so block 3 is stored as "03" and block 12 as "12". Storing, joining
// and the missing-block search all build their keys here, so the format can change in this one
// place.
std::string blockKey(int index) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", index);
    return buffer;
}

// The third part of an action code split at "_" ("" when it has fewer).
std::string thirdPartOf(const std::string& code) {
    // Each pass moves start past one "_". "kOtaAction_FirmwareCmd_GetCACert" gives "GetCACert",
    // while "kOtaAction_ZR0FwCmd_KeyInjection_CheckTSKKCV" gives just "KeyInjection", because a
    // further "_" ends the part.
    std::size_t start = 0;
    for (int part = 0; part < 2; ++part) {
        const auto next = code.find('_', start);
        if (next == std::string::npos) return "";
        start = next + 1;
    }
    // Without a further "_" find returns npos, and the length is still larger than what is left,
    // so substr runs to the end of the text.
    return code.substr(start, code.find('_', start) - start);
}

// Indexed by the slot that handleReceivedData_ZR0 derives from the command byte: 0x8E, 0x8F, 0x9F
// and 0xA0 give 0 to 3. The names also form the endings of the injection action codes, so a
// changed name no longer matches its step. kSlotFailure must keep the same order.
constexpr const char* kSlotNames[4] = {"PIN", "Data", "Track", "MAC"};
constexpr const char* kSlotFailure[4] = {"Failed to inject PIN key.", "Failed to inject data key.",
                                         "Failed to inject track key.", "Failed to inject MAC key."};

}  // namespace

// ---------------------------------------------------------------- step completion

void ZAZezovaOTAController::setStepCompletedObserver(StepCompletedObserver observer) {
    // Posted as the replies are, so the new observer takes its turn behind work already waiting.
    // The lambda is mutable because the observer is moved out of it.
    post([this, observer = std::move(observer)]() mutable { stepCompletedObserver_ = std::move(observer); });
}

// ---------------------------------------------------------------- routing

void ZAZezovaOTAController::receiveOTAResponse(const Dictionary& response) {
    // The response is captured by value, because the task may run after the caller's dictionary is
    // gone.
    post([this, response] {
        // Tested when the task runs, not when the reply came in, so a stop that took effect in
        // between also drops the reply.
        if (isCalledStop_) return;
        if (response.empty()) {
            platform::ConsoleOutput::writeLine("OTA Error 0001");
            return;
        }
        const auto action = getActionCode_Current();
        if (!action) return;
        // The device info step accepts nothing but a reply with deviceInfoDict. Other replies end
        // here, and the step goes on waiting.
        if (*action == "getDeviceInfo") {
            if (response.contains("deviceInfoDict")) handleFwCmdData_getDeviceInfo(response);
            return;
        }
        // Tested by presence, not content: a ZR0 entry without bytes must still reach its handler,
        // which reports it as a failure of the running step. When a response carries both forms,
        // this one wins.
        if (response.contains("otaData_ZR0")) return handleReceivedData_ZR0(response);
        if (const auto tlv = response.dictionary("otaDict_EmvDevice").optional()) handleReceivedData_EmvDevice(*tlv);
    });
}

void ZAZezovaOTAController::handleFwCmdData_getDeviceInfo(const Dictionary& response) {
    if (isCalledStop_) return;
    const Dictionary info = response.dictionary("deviceInfoDict").valueOr({});
    if (debugLogEnabled_)
        platform::logDebug("🔵ZAZezovaOTAController - receiveOTAResponse: - deviceInfoDict: " +
                           ZAZezovaController::describe(Value(info)));
    completeActionDataDict_.set("FwData_deviceInfoDict", Value(info));
    const auto raw = response.dictionary("deviceInfoDict_RawTLV").optional();
    if (raw) completeActionDataDict_.set("FwData_deviceInfoDict_RawTLV", Value(*raw));
    if (isOtaOperation_UpdateByHex()) {
        // The reader's UID makes the key that wraps the image's keys.
        const bool prepared = getHexFileFromBundle(rawHexFileString_);
        // Cleared before the result is looked at, so the image text is not kept whether the
        // preparation worked or not. On failure the decoded parts are dropped too and
        // handleDeviceInfoDecisions is not reached.
        rawHexFileString_.clear();
        if (!prepared) return multipleDecodedHexArray_.clear();
    }
    // Written before the decisions are taken, and as empty text when the reply has no raw TLV or
    // no DF8629 in it, so the entry exists either way.
    completeActionDataDict_.set("FwData_McuInfo", Value(raw ? raw->text("DF8629").valueOr("") : std::string()));
    handleDeviceInfoDecisions(response.boolean("isTlvCommandFormat").valueOr(false));
}

// ---------------------------------------------------------------- TLV replies

void ZAZezovaOTAController::handleReceivedData_EmvDevice(const Dictionary& tlv) {
    if (isCalledStop_) return;
    // DF30 names the command being answered and selects the branch below. A reply without it gets
    // an empty code, matches no branch and ends at the last line of the method.
    const std::string code = tlv.text("DF30").valueOr("");
    // Kept optional so that a missing status stays distinct from a bad one. doneOrFail treats both
    // as failure, but 0CBB and 0CBF give the missing status a meaning of its own.
    const auto de = tlv.text("DE").optional();
    const bool ok = de && *de == "00";
    auto item = [&tlv](const char* tag) { return tlv.text(tag).valueOr(""); };
    auto doneOrFail = [&](const char* failure) {
        if (ok) handleActionCompleted();
        else triggerOnError(ZAZezovaOTAResult_Failed, failure);
    };
    // Both values are checked before either is stored, so the record does not end up with a key
    // whose hash or check value is absent.
    auto storeTwo = [&](const char* keyA, const char* tagA, const char* keyB, const char* tagB, const char* failure) {
        if (item(tagA).empty() || item(tagB).empty()) return triggerOnError(ZAZezovaOTAResult_Failed, failure);
        completeActionDataDict_.set(keyA, Value(item(tagA)));
        completeActionDataDict_.set(keyB, Value(item(tagB)));
        handleActionCompleted();
    };
    const std::string action = getActionCode_Current().value_or("");

    if (code == "0C51") {
        // An empty DF73 has two readings. While changing to acquirer mode it means the reader
        // cannot do OTA, and the web session is logged out as well; in other steps the shared
        // handler below reports an invalid length.
        if (item("DF73").empty() && action == "kOtaAction_FirmwareCmd_ChangeToAcquirerMode") {
            // The token is copied out before the operation is ended, since the logout that follows
            // still needs it.
            const std::string loginToken = derovOTA_WebserviceController::sharedInstance()
                                               .getWsResponseStringByWsMethodCode("Login", "LoginToken");
            triggerOnError(ZAZezovaOTAResult_Failed, "Device cannot support OTA. (0C51)");
            return OtaAction_WebService_Logout(loginToken);
        }
        return handleFwCmdData_ChangeMode("0C51", item("DF73"));
    }
    if (code == "0C91") return handleFwCmdData_GetNumOfCACert("0C91", item("DF74"));
    // The block count is passed as 0 because the TLV form does not use it: there an empty DF6C
    // marks the end of a certificate. DF75 carries the number under which the block is stored.
    if (code == "0C77")
        return handleFwCmdData_GetCACert("0C77", item("DF6C"), static_cast<int>(util().hexStringToInt(item("DF75"))), 0);
    if (code == "0C79")
        return handleFwCmdData_GetTerminalCert("0C79", item("DF6C"),
                                               static_cast<int>(util().hexStringToInt(item("DF75"))), 0);
    if (code == "0C7B") return doneOrFail("Failed to verify K1.");
    if (code == "0C7D") return storeTwo("FwData_EncRKEK", "DF6F", "FwData_EncRKEKHash", "DF72", "Cannot get RKEK.");
    if (code == "0C7F") {
        if (item("DF6F").empty()) return triggerOnError(ZAZezovaOTAResult_Failed, "Cannot get K1.");
        completeActionDataDict_.set("FwData_EncK1", Value(item("DF6F")));
        return handleActionCompleted();
    }
    if (code == "0C81") return doneOrFail("Failed to verify RKEK KCV.");
    if (code == "0C63") return storeTwo("FwData_EncTSK", "DF6F", "FwData_EncTSKKCV", "DF71", "Cannot get TSK.");
    if (code == "0C5D") return storeTwo("FwData_EncTMACK", "DF6F", "FwData_EncTMACKKCV", "DF71", "Cannot get TMACK.");
    if (code == "0C69") return doneOrFail("Failed to sign key.");
    if (code == "0C57") return doneOrFail("Failed to exchange TPEK.");
    if (code == "0C5F") return doneOrFail("Failed to exchange TMACK.");
    if (code == "0CBB") {
        // No status at all is taken as a reader that does not know this command. A status other
        // than "00" means it knows the command but rejects the values.
        if (!de) return triggerOnError(ZAZezovaOTAResult_Failed, "This firmware do not support OTA using hex file.");
        return doneOrFail("Incorrect dekBDK values.");
    }
    if (code == "0CBD") return doneOrFail("Failed to Set MACK.");
    if (code == "0CBF") {
        // Unlike in the other branches, a reply without DE counts as success here. Otherwise
        // DF8322 tells the reason: DE "01" with "09" blames the firmware hex, with "0A" the config
        // hex, and other details are shown inside "Unknown (...)".
        if (!de || ok) return handleActionCompleted();
        const std::string detail = item("DF8322");
        if (detail == "09")
            return triggerOnError(ZAZezovaOTAResult_IncompatibleFirmwareHex,
                                  "The input firmware hex is not compatible with the device. (02)");
        if (detail == "0A")
            return triggerOnError(ZAZezovaOTAResult_IncompatibleConfigHex,
                                  "The input config hex is not compatible with the device. (02)");
        return triggerOnError(ZAZezovaOTAResult_Failed, "Unknown (" + detail + ")");
    }
    if (code == "0C83") return doneOrFail("Failed to erase firmware memory.");
    if (code == "0C85") return sendNextFwBlock(tlv);
    if (code == "0C87") {
        // Firmware and config images end with the same signing reply, so the operation the user
        // started decides which of the two failure texts is right.
        const std::string user = getOperationCode_UserSelected();
        const bool config = user == ota::kOtaOperation_UpdateSetting_UserSelected || user == ota::kOtaOperation_UpdateTlvConfig;
        return doneOrFail(config ? "Failed to sign config." : "Failed to sign firmware.");
    }
    // A code that no branch above knows ends the operation at once instead of leaving the step to
    // its timer.
    triggerOnError(ZAZezovaOTAResult_Failed,
                   "OTA controller do not recognize server data. Please update OTA controller (1).");
}

void ZAZezovaOTAController::sendNextFwBlock(const Dictionary& tlv) {
    // Both reply forms come here after an image block. The older form has already checked its own
    // status byte and passes a made-up DE of "00", so for it the two error exits below are not
    // taken.
    const auto de = tlv.text("DE").optional();
    if (!de) return failFirmwareStep("Error 03");
    const Value* blocks = tempSendBlockDataDict_.get("Array_EncFW");
    const Array* list = blocks ? blocks->ifArray() : nullptr;
    // A missing list counts as zero blocks. The list is reached through a pointer, so the image
    // blocks are not copied for each reply.
    const auto total = static_cast<std::int32_t>(list ? list->size() : 0);
    // The text packs position, total, status and detail: with tempBlockIndex_ 3, 120 blocks, DE
    // "01" and DF8322 "05" it reads "3_120_0105".
    if (*de != "00")
        return failFirmwareStep(std::to_string(tempBlockIndex_) + "_" + std::to_string(total) + "_" + *de +
                                tlv.text("DF8322").valueOr(""));
    // With 3 blocks in the list, a reply at tempBlockIndex_ 1 or 2 leads to another send, and the
    // reply at 3 completes the step.
    if (total == tempBlockIndex_) return handleActionCompleted();
    // The timer is restarted for each block, so it limits the wait for one reply and not the whole
    // transfer. The argument false continues the transfer instead of starting it over.
    stopActionTimer();
    startActionTimer_FwCmd("OtaAction_FirmwareCmd_SendEncFirmware:");
    OtaAction_FirmwareCmd_SendEncFirmware(false);
}

// ---------------------------------------------------------------- replies of both forms

void ZAZezovaOTAController::handleFwCmdData_ChangeMode(const std::string& code, const std::string& mode) {
    // Both reply forms arrive here, one with DF73, the other with its data bytes as hex text. The
    // code serves only this failure text, to show which form answered.
    if (mode.empty())
        return triggerOnError(ZAZezovaOTAResult_Failed, "Failed to change to OTA mode (Invalid data length " + code + ")");
    // In the two real mode changes the reader must report the mode that was asked for: "00" for
    // normal, "01" for acquirer. Another value ends the operation, with a different result code
    // for each direction.
    const std::string action = getActionCode_Current().value_or("");
    if (action == "kOtaAction_FirmwareCmd_ChangeToNormalMode_Completed") {
        if (mode == "00") return handleActionCompleted();
        return triggerOnError(ZAZezovaOTAResult_Failed, "Failed to change to normal mode.");
    }
    if (action == "kOtaAction_FirmwareCmd_ChangeToAcquirerMode") {
        if (mode == "01") return handleActionCompleted();
        return triggerOnError(ZAZezovaOTAResult_DeviceCommError, "Failed to change to acquirer mode.");
    }
    // The answer to a keep-alive sent while a web step runs.
    constexpr std::string_view kSent = "kKeepFwAliveData_IsSentFwAliveCmdAndWaitingResponse";
    // Together with the waiting flag tested below, these two flags let a keep-alive and a web
    // request overlap. The step may complete only when the web answer is in and the reader owes no
    // reply.
    constexpr std::string_view kReceived = "kKeepFwAliveData_IsReceivedWsResponse";
    // Without an outstanding keep-alive this mode reply belongs to nothing and is dropped.
    if (isCalledStop_ || !getBoolValueOfCompleteActionData(kSent)) return;
    setBoolValueOfCompleteActionData(kSent, false, "ChangeMode");
    // The web answer came in while the reader still owed this reply, so completion was left to
    // this point. The flag is cleared first, so the next step does not start with an old answer
    // marked as received. If the web answer is still awaited, another keep-alive goes out instead;
    // if neither flag is set, nothing happens.
    if (getBoolValueOfCompleteActionData(kReceived)) {
        setBoolValueOfCompleteActionData(kReceived, false, "ChangeMode");
        handleActionCompleted();
    } else if (getBoolValueOfCompleteActionData("kKeepFwAliveData_IsWaitingWsResponse")) {
        OtaAction_FirmwareCmd_KeepFwAlive();
    }
}

void ZAZezovaOTAController::handleFwCmdData_GetNumOfCACert(const std::string& /*code*/, const std::string& count) {
    if (getActionCode_Current().value_or("") != "kOtaAction_FirmwareCmd_GetNumOfCACert") return;
    // Text that is empty or not numeric counts as 0 certificates, which also keeps std::stoi from
    // throwing on it. "03" gives 3. handleFwCmdData_GetCACert later compares this number with
    // tempDataIndex_ to know when to stop.
    const int number = util().isNumeric(count) && !count.empty() ? std::stoi(count) : 0;
    completeActionDataDict_.set("FwData_numOfCACert", Value(number));
    handleActionCompleted(count);
}

// Joins the waiting blocks in number order, starting at startIndex. A gap gives nullopt, while an
// empty store gives an empty text; callers rely on that difference to tell a lost block from a
// reader that had nothing to send.
std::optional<std::string> ZAZezovaOTAController::getOtaConcatenatedBlockData(int startIndex) {
    std::string joined;
    std::optional<std::string> result = joined;
    // The number of stored blocks fixes the range to check. With "01", "02" and "04" stored and
    // start 1, the loop looks for 1 to 3, finds no "03" and gives up.
    const auto waiting = static_cast<int>(tempReceivedBlockDataDict_.size());
    for (int index = startIndex; index < startIndex + waiting; ++index) {
        const auto block = tempReceivedBlockDataDict_.text(blockKey(index)).optional();
        if (!block) {
            result = std::nullopt;
            break;
        }
        joined += *block;
    }
    // Emptied on success and on a gap alike, so blocks of this transfer cannot be counted into the
    // next one.
    tempReceivedBlockDataDict_.clear();
    if (result) result = joined;
    return result;
}

namespace {
// Names the first number absent from the store: 3 for "01", "02" and "04". Call it before
// getOtaConcatenatedBlockData, which empties the store. For a complete set it names the number
// after the last block, and callers then do not use the text.
std::string missingBlockText(int startIndex, const Dictionary& store) {
    int index = startIndex;
    while (store.contains(blockKey(index))) ++index;
    return "Device response error (missing block " + std::to_string(index) + ").";
}
}  // namespace

// Collects one certificate block by block, stores it under its own number, then moves on to the
// next until the count from handleFwCmdData_GetNumOfCACert is reached. tempDataIndex_ is the
// certificate's number, idxOfBlock the block's number within it.
void ZAZezovaOTAController::handleFwCmdData_GetCACert(const std::string& /*code*/, const std::string& block,
                                                      int idxOfBlock, int numOfBlock) {
    const bool tlv = derovOTA_CmdTempData::sharedInstance().isTlvCommandFormat();
    // An empty block is not stored: in the TLV form it is just the end mark, and as an entry it
    // would lengthen the range that the join has to find.
    if (!block.empty()) tempReceivedBlockDataDict_.set(blockKey(idxOfBlock), Value(block));
    // The TLV form sends one more, empty block after the last one; the older form is finished when
    // the block's number equals the announced total.
    const bool finished = tlv ? block.empty() : idxOfBlock == numOfBlock;
    if (!finished) return OtaAction_FirmwareCmd_GetCACert(false);
    const std::string missing = missingBlockText(1, tempReceivedBlockDataDict_);
    const auto certificate = getOtaConcatenatedBlockData(1);
    if (!certificate) return triggerOnError(ZAZezovaOTAResult_DeviceCommError, missing);
    char key[32];
    // Certificate 1 becomes "FwData_CACert_01". It is stored before the checks below decide
    // whether it counts.
    std::snprintf(key, sizeof key, "FwData_CACert_%02d", tempDataIndex_);
    completeActionDataDict_.set(key, Value(*certificate));
    const auto count = static_cast<int>(completeActionDataDict_.number("FwData_numOfCACert").valueOr(0));
    // Every certificate of the TLV form ends with an empty block, so there
    // the certificate itself tells whether the reader had one to give.
    const bool none = tlv ? certificate->empty()
                          : block.empty() && (tempDataIndex_ < count || tempDataIndex_ == 1);
    if (tlv && none) return triggerOnError(ZAZezovaOTAResult_DeviceCommError, "Cannot get CA cert. (Cert number not match)");
    // The position between the two failure checks matters. In the TLV form an empty certificate
    // fails even at the last number, while the older form reaches its check only when the count is
    // not yet met. With a count of 3, numbers 1 and 2 go on and 3 completes the step.
    if (count == tempDataIndex_) return handleActionCompleted();
    if (none) return triggerOnError(ZAZezovaOTAResult_DeviceCommError, "Cannot get CA cert. (Cert number not match)");
    // The number must go up before the request is made. The argument true begins a new
    // certificate, where false above asks for the next block of the same one.
    ++tempDataIndex_;
    OtaAction_FirmwareCmd_GetCACert(true);
}

void ZAZezovaOTAController::handleFwCmdData_GetTerminalCert(const std::string& /*code*/, const std::string& block,
                                                            int idxOfBlock, int numOfBlock) {
    // Follows the same block rules as the CA certificates, but there is just one certificate, so
    // the step ends here either way once the last block is in.
    const bool tlv = derovOTA_CmdTempData::sharedInstance().isTlvCommandFormat();
    if (!block.empty()) tempReceivedBlockDataDict_.set(blockKey(idxOfBlock), Value(block));
    const bool finished = tlv ? block.empty() : idxOfBlock == numOfBlock;
    if (!finished) return OtaAction_FirmwareCmd_GetTerminalCert(false);
    const std::string missing = missingBlockText(1, tempReceivedBlockDataDict_);
    const auto certificate = getOtaConcatenatedBlockData(1);
    if (!certificate) return triggerOnError(ZAZezovaOTAResult_DeviceCommError, missing);
    completeActionDataDict_.set("FwData_TerminalCert", Value(*certificate));
    // A join without gaps can still be empty, when the reader ended the transfer without sending a
    // block with content. That counts as a failure, not as a certificate.
    if (!certificate->empty()) return handleActionCompleted();
    triggerOnError(ZAZezovaOTAResult_DeviceCommError, "Cannot get terminal cert.");
}

// ---------------------------------------------------------------- older-form replies

void ZAZezovaOTAController::handleReceivedData_ZR0(const Dictionary& response) {
    const Bytes bytes = response.bytes("otaData_ZR0").valueOr({});
    const std::string action = getActionCode_Current().value_or("");
    // No bytes means that the reader refused or could not answer. Two steps have their own text;
    // the others put the third part of their action code into it, so
    // "kOtaAction_FirmwareCmd_GetEncK1" yields "(91-GetEncK1)".
    if (bytes.empty()) {
        if (action == "kOtaAction_FirmwareCmd_ChangeToAcquirerMode")
            return triggerOnError(ZAZezovaOTAResult_Failed,
                                  "Device cannot suppot OTA (0B01) or Cannot start OTA when card inserted.");
        if (action == "kOtaAction_FirmwareCmd_SetTPEK")
            return triggerOnError(ZAZezovaOTAResult_Failed, "Failed to exchange TPEK. (NUL)");
        const std::string part = thirdPartOf(action);
        return triggerOnError(ZAZezovaOTAResult_Failed, "Device response error (91-" + part + "). " +
                                                            (part == "Login" ? "Please remove IC card before starting OTA." : ""));
    }
    // A frame has five header bytes: command, sub-command, block total, block number and data
    // length, then the data. The first test protects the read of bytes[4]. A frame shorter than it
    // announces is dropped and the step keeps waiting; bytes beyond the announced length are
    // ignored.
    if (bytes.size() < 5 || bytes.size() < 5u + bytes[4]) return;
    const int command = bytes[0];
    const int sub = bytes[1];
    const int numOfBlock = bytes[2];
    const int blockIndex = bytes[3];
    const Bytes dataBytes(bytes.begin() + 5, bytes.begin() + 5 + bytes[4]);
    const std::string data = util().nsDataToHexString(dataBytes);
    // The first data byte serves as status, with 0x00 for success, only in replies that carry a
    // status. Replies that carry keys or certificates do not consult ok, since their first byte is
    // content.
    const bool ok = !dataBytes.empty() && dataBytes[0] == 0x00;
    const std::string tag = "(ZR1 " + hexByte(command) + hexByte(sub) + ")";
    auto is = [&action](const char* step) { return action == std::string("kOtaAction_") + step; };
    auto fail = [this, &tag](const std::string& text) { triggerOnError(ZAZezovaOTAResult_Failed, text + " " + tag); };
    auto okOrFail = [&](const std::string& text) {
        if (ok) handleActionCompleted();
        else fail(text);
    };

    switch (command) {
    case 0x85:
        if (is("FirmwareCmd_KeyInjection_GetTMACK") && sub == 0x01) {
            // One type byte and a 16-byte key are needed. In hex text these are characters 0 to 1
            // and 2 to 33, which the substr calls below rely on.
            if (dataBytes.size() < 17) return;
            const std::string type = data.substr(0, 2);
            completeActionDataDict_.set("FwData_EncTMACK_Type", Value(type));
            completeActionDataDict_.set("FwData_EncTMACK", Value(data.substr(2, 32)));
            tempSendBlockDataDict_.set("TypeOfEncTMACK_FromFirmware", Value(type));
            // Takes all that follows the type, while FwData_EncTMACK above keeps exactly 32
            // characters. With 20 data bytes the two hold 38 and 32 characters.
            tempSendBlockDataDict_.set("EncTMACK_FromFirmware", Value(data.substr(2)));
            return handleActionCompleted(data);
        }
        if (is("ZR0FwCmd_KeyInjection_CheckTMACKKCV") && sub == 0x03) return okOrFail("Failed to verify TMACK KCV.");
        return;
    case 0x8D:
        if (is("FirmwareCmd_KeyInjection_GetTSK") && sub == 0x01) {
            completeActionDataDict_.set("FwData_EncTSK", Value(data));
            return handleActionCompleted(data);
        }
        if (is("ZR0FwCmd_KeyInjection_CheckTSKKCV") && sub == 0x03) return okOrFail("Failed to verify TSK KCV.");
        return;
    case 0x8E:
    case 0x8F:
    case 0x9F:
    case 0xA0: {
        const int slot = command == 0x8E ? 0 : command == 0x8F ? 1 : command == 0x9F ? 2 : 3;
        // The status is tested before sub-command and step, so a bad one ends the operation
        // whichever of the slot's three commands it answers.
        if (!ok) return fail(kSlotFailure[slot]);
        const std::string name = kSlotNames[slot];
        // The slot name completes the action code: for 0x9F the sub-command 0x03 fits just
        // "ZR0FwCmd_KeyInjection_InjectIXEK_Track". A good status that does not fit the running
        // step is ignored.
        if ((sub == 0x01 && is(("ZR0FwCmd_KeyInjection_InjectKSN_" + name).c_str())) ||
            (sub == 0x03 && is(("ZR0FwCmd_KeyInjection_InjectIXEK_" + name).c_str())) ||
            (sub == 0x05 && is(("FirmwareCmd_KeyInjection_SignDUKPT_" + name).c_str())))
            handleActionCompleted();
        return;
    }
    case 0x99:
        if (is("FirmwareCmd_GetNumOfCACert") && sub == 0x05) return handleFwCmdData_GetNumOfCACert("9905", data);
        if (is("FirmwareCmd_GetCACert") && sub == 0x07)
            return handleFwCmdData_GetCACert("9907", data, blockIndex, numOfBlock);
        if (is("FirmwareCmd_GetTerminalCert") && sub == 0x01)
            return handleFwCmdData_GetTerminalCert("9901", data, blockIndex, numOfBlock);
        if (is("ZR0FwCmd_SendVerifyTerminalCertSuccessResult") && sub == 0x03) return handleActionCompleted();
        return;
    case 0x9A: {
        // The encrypted K1 and its hash are sent with the same command and get the same reply, so
        // the running step decides which list of pieces is being worked through.
        const bool k1 = is("ZR0FwCmd_SendEncK1");
        if ((k1 || is("ZR0FwCmd_SendEncK1Hash")) && sub == 0x01) {
            if (!ok) return fail("Failed to exchange K1.");
            const auto pieces = tempSendBlockDataDict_.array(k1 ? "WsData_Array_EncK1" : "WsData_Array_EncK1Hash")
                                    .valueOr({});
            // Once tempBlockIndex_ equals the number of pieces, the last one has been
            // acknowledged; until then the next piece is sent.
            if (static_cast<std::int32_t>(pieces.size()) == tempBlockIndex_) return handleActionCompleted();
            return k1 ? OtaAction_ZR0FwCmd_SendEncK1(false) : OtaAction_ZR0FwCmd_SendEncK1Hash(false);
        }
        if (is("ZR0FwCmd_VerifyEncK1Hash") && sub == 0x03) return okOrFail("Failed to exchange K1.");
        return;
    }
    case 0x9C: {
        const bool key = is("ZR0FwCmd_GetEncRKEK");
        if ((key || is("ZR0FwCmd_GetEncRKEKHash")) && sub == 0x01) {
            tempReceivedBlockDataDict_.set(blockKey(blockIndex), Value(data));
            // RKEK and its hash share one block numbering: the key is blocks 1 to 4, the hash
            // starts at 5. The key therefore stops at a fixed count, while the hash runs to the
            // announced total.
            const bool finished = key ? tempBlockIndex_ == 4 : numOfBlock == blockIndex;
            if (!finished) return key ? OtaAction_ZR0FwCmd_GetEncRKEK(false) : OtaAction_ZR0FwCmd_GetEncRKEKHash(false);
            // The key's join has emptied the store, so the hash finds its own blocks alone and
            // must be joined from 5; starting at 1 would report block 1 as missing.
            const int start = key ? 1 : 5;
            const std::string missing = missingBlockText(start, tempReceivedBlockDataDict_);
            const auto joined = getOtaConcatenatedBlockData(start);
            if (!joined) return triggerOnError(ZAZezovaOTAResult_DeviceCommError, missing);
            completeActionDataDict_.set(key ? "FwData_EncRKEK" : "FwData_EncRKEKHash", Value(*joined));
            return handleActionCompleted();
        }
        if (is("ZR0FwCmd_SendVerifyEncRKEKHashSuccessResult") && sub == 0x03) return handleActionCompleted();
        return;
    }
    case 0x9D:
        if (!is("FirmwareCmd_GetEncK1") || sub != 0x01) return;
        if (data.empty())
            return triggerOnError(ZAZezovaOTAResult_Failed,
                                  "Failed to exchange K1. (Invalid data length " + hexByte(command) + hexByte(sub) + ")");
        completeActionDataDict_.set("FwData_EncK1", Value(data));
        return handleActionCompleted();
    case 0x9E:
        // For this command and for 0xA3 to 0xA6 the running step and the status decide; the
        // sub-command is not looked at.
        if (is("FirmwareCmd_SendRKEKKCV")) okOrFail("Failed to exchange RKEK.");
        return;
    case 0xA3:
        if (is("FirmwareCmd_SetTPEK")) okOrFail("Failed to exchange TPEK.");
        return;
    case 0xA4:
        if (is("FirmwareCmd_SetTMACK")) okOrFail("Failed to exchange TMACK.");
        return;
    case 0xA5:
        if (!is("FirmwareCmd_SendEncFirmware")) return;
        if (!ok) return fail("Failed to send encrypted firmware to device.");
        return sendNextFwBlock(Dictionary{{"DE", Value("00")}});
    case 0xA6:
        if (is("FirmwareCmd_SignFirmware")) okOrFail("Failed to sign firmware.");
        return;
    case 0xB0:
        return handleFwCmdData_ChangeMode("B0" + hexByte(sub), data);
    default:
        // Only a command byte outside the list ends the operation here. A known command that does
        // not fit the running step has already returned quietly.
        triggerOnError(ZAZezovaOTAResult_Failed, "Fail with unknown error. (ZR1 UKN " + hexByte(command) + hexByte(sub) + ")");
    }
}

// ---------------------------------------------------------------- link events

void ZAZezovaOTAController::handleSessionError(const Dictionary& /*error*/) {
    post([this] {
        // An idle controller has nothing to stop. The state is read inside the posted task, so it
        // is the state at the time of handling.
        if (objZAZezovaOTAState_ == ZAZezovaOTAState_Busy) stop();
    });
}

void ZAZezovaOTAController::updateConnectionStatus(const Dictionary& status) {
    post([this, status] {
        if (status.text("status").valueOr("") != "onAudioUnplugged") return;
        const auto f = facade();
        // The facade is asked whether it answers the call before the call is made. Only an
        // unplugged reader in communication mode 1 ends the operation here.
        if (!f->answers(ZAZezovaOTAControllerFacade::Operation::getCurrentCommMode) || f->getCurrentCommMode() != 1)
            return;
        // Read before the record is cleared, because the final report below still has to name the
        // operation.
        const std::string operation = getOperationCode_UserSelected();
        if (operation.empty() || isCalledStop_) return;
        // Cleared here, so the protocol controller's immediate stop that
        // follows finds nothing running and reports nothing more.
        clearAllTempDataAndResetState("updateConnectionStatus");
        triggerOnReturnOtaCompleted(ZAZezovaOTAResult_Stopped, "Device unplugged, OTA process has been stopped.",
                                    operation);
    });
}

}  // namespace trovix
