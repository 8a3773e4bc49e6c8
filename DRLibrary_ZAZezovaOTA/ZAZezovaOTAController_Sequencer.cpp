// The step sequencer: told once per completed step, it reports the step's
// progress, disarms the action timer, starts the next step (or ends the
// operation) and arms the timer for the step now running. It keeps nothing
// of its own between calls: every decision reads the operation record and
// the service's stored replies. This file holds the frame, the decisions on
// the reader's device information, the session, the token decision and the
// remote firmware and configuration updates of both reader families; the
// key injection and the target-version operations are in _Flows.cpp, the
// hex image's own steps in _UpdateByHex.cpp.
//
// On the controller's queue, like every other event of an operation.
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"

#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_DataProcessing.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAResult.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_UtilityController.h"

namespace trovix {

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

derovOTA_WebserviceController& ws() { return derovOTA_WebserviceController::sharedInstance(); }
derovOTA_UtilityController& util() { return derovOTA_UtilityController::sharedInstance(); }
// Reads the flag that handleDeviceInfoDecisions stores from the reader's device information, so
// its answer counts only after that call. It separates the TLV readers from the older ZR0 family
// throughout this sequencer.
bool isTlv() { return derovOTA_CmdTempData::sharedInstance().isTlvCommandFormat(); }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The value of a text of decimal digits only; none for any other text. A
// value too large for the decisions is clamped (it is neither 0 nor 2).
std::optional<long> decimalValue(const std::string& text) {
    if (text.empty() || !util().isNumeric(text)) return std::nullopt;
    // Leading zeros are skipped before the length is judged: "007" gives 7, and a text of nothing
    // but zeros gives 0.
    const auto first = text.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    // At most nine significant digits reach stol, and 999999999 fits even a 32-bit long, so the
    // conversion cannot overflow or throw.
    if (text.size() - first > 9) return 1'000'000'000L;
    return std::stol(text.substr(first));
}

Array textPieces(const std::vector<std::string>& pieces) {
    Array out;
    for (const auto& p : pieces) out.push_back(Value(p));
    return out;
}

constexpr const char* kUnrecognisedImage =
    "OTA controller do not recognize server data. Please update OTA controller (FW Type ";

}  // namespace

// ---------------------------------------------------------------- the frame

void ZAZezovaOTAController::handleActionCompleted(const std::optional<std::string>& data) {
    // An installed observer takes the completion over entirely: no progress, no timer change and
    // no next step follow. The data argument goes nowhere else; the steps below read stored
    // replies instead.
    if (stepCompletedObserver_) return stepCompletedObserver_(getActionCode_Current().value_or(""), data);
    // Taken before the next step starts, because that step replaces the current action code. A
    // completion that arrives after a stop, or when no action is recorded, is dropped before it
    // touches progress or timer.
    const auto completed = getActionCode_Current();
    if (isCalledStop_ || !completed) return;
    updateOtaProgress(true, 0, 0);
    stopActionTimer();
    // False means there is nothing for this frame to time: the operation has ended, or the step
    // just started is to run without a timer from here.
    if (!startNextStep(*completed)) return;
    // After an end the record is empty and nothing is armed.
    const auto now = getActionCode_Current();
    // The code is read a second time because the timer belongs to the step now running, not to the
    // one that completed. The kind of timer is chosen by a fragment of that code's text, so
    // renaming an action code can change its timeout. The signing step is left out on purpose and
    // gets no timer here.
    if (!now) return;
    if (contains(*now, "_WebService_")) startActionTimer_WS();
    else if (contains(*now, "_FirmwareCmd_") && *now != "kOtaAction_FirmwareCmd_SignFirmware")
        startActionTimer_FwCmd(*now);
}

void ZAZezovaOTAController::endOperation(unsigned result, const std::string& message) {
    // The operation code is copied first, since the clearing that follows empties the record it is
    // read from and the completion callback still has to name the operation.
    const std::string operationCode = getOperationCode_UserSelected();
    clearAllTempDataAndResetState("endOperation");
    triggerOnReturnOtaCompleted(result, message, operationCode);
}

// Maps the completed action code to the step that follows and starts it. True lets
// handleActionCompleted arm a timer for whatever action is then current; false leaves the timer
// off. User is the operation as asked for, current the part of it now running; the two differ
// while an ST update of an older reader writes its configuration.
bool ZAZezovaOTAController::startNextStep(const std::string& completed) {
    const std::string user = getOperationCode_UserSelected();
    const std::string current = getOperationCode_Current().value_or("");
    const bool tlv = isTlv();
    // Recorded action codes are the step's name with a leading k, so the name
    // "OtaAction_WebService_Login" matches "kOtaAction_WebService_Login". The length is compared
    // first, so a longer code that merely begins with the same name does not match.
    // "getDeviceInfo" has no k and is compared directly.
    auto is = [&completed](std::string_view step) {
        return completed.size() == step.size() + 1 && completed[0] == 'k' && completed.compare(1, step.size(), step) == 0;
    };

    // ---- device information and the session
    if (completed == "getDeviceInfo") {
        // A hex image is already in hand, so these operations skip login, session, token and key
        // exchange and go straight to the reader's update mode.
        if (ota::isUpdateByHexOperation(user)) {
            OtaAction_FirmwareCmd_ChangeToAcquirerMode();
            return true;
        }
        loginCounter_ = 1;
        OtaAction_WebService_Login("");
        return true;
    }
    if (is("OtaAction_WebService_Login")) {
        totalOtaProgressPercentage_ = 0;
        OtaAction_WebService_CreateSession();
        return true;
    }
    if (is("OtaAction_WebService_CreateSession")) {
        // Setting one target version and listing several need no token, so they branch off before
        // it is requested. Both return false, and the frame arms no timer for them.
        if (user == ota::kMainOperation_SetTargetVersion_Single) {
            OtaAction_WebService_SetTargetVersion_Single();
            return false;
        }
        if (user == ota::kMainOperation_GetTargetVersion_Multiple) {
            OtaAction_WebService_GetTargetVersion_Multiple();
            return false;
        }
        OtaAction_WebService_GetOtaToken();
        return true;
    }
    if (is("OtaAction_WebService_GetOtaToken")) {
        // Reading a single target version needs nothing beyond the GetToken reply, so the
        // operation finishes here and the reader is not put into update mode.
        if (user == ota::kMainOperation_GetTargetVersion_Single) {
            finishTargetVersionRead();
            return false;
        }
        // The decision may start the update or report an error. Returning true suits both, because
        // the frame looks up the current action again and arms nothing when none is recorded.
        decideOnOtaToken();
        return true;
    }
    if (is("OtaAction_WebService_SetTargetVersion_Single")) {
        finishSetTargetVersion();
        return false;
    }
    if (is("OtaAction_WebService_GetTargetVersion_Multiple")) {
        finishTargetVersionList();
        return false;
    }
    if (is("OtaAction_WebService_Logout")) {
        // Logout is the end of the service's chain: its stored inputs and replies are dropped and
        // no step follows.
        ws().clearInputAndResponseData();
        return false;
    }

    // ---- the reader enters update mode; certificates, authentication and
    // the key exchange
    if (is("OtaAction_FirmwareCmd_ChangeToAcquirerMode")) {
        // An update from a hex image checks its image a moment later.
        if (ota::isUpdateByHexOperation(user)) scheduleCheckEncHexInfoString();
        else OtaAction_FirmwareCmd_GetNumOfCACert();
        // For a hex image the check has only been scheduled, so the current action is still
        // ChangeToAcquirerMode and the reader timer armed now runs during the delay as well.
        return true;
    }
    if (is("OtaAction_FirmwareCmd_GetNumOfCACert")) {
        tempDataIndex_ = 1;
        OtaAction_FirmwareCmd_GetCACert(true);
        return true;
    }
    if (is("OtaAction_FirmwareCmd_GetCACert")) {
        OtaAction_FirmwareCmd_GetTerminalCert(true);
        return true;
    }
    if (is("OtaAction_FirmwareCmd_GetTerminalCert")) {
        OtaAction_WebService_AuthenticateTerminal();
        return true;
    }
    if (is("OtaAction_WebService_AuthenticateTerminal")) {
        // The replies are kept twice: whole in the operation record, and cut with a piece size of
        // 64 in the send-block dictionary. Both must be in place before the sending step below is
        // started.
        const std::string k1 = ws().getWsResponseStringByWsMethodCode("AuthenticateTerminal", "EncK1");
        const std::string hash = ws().getWsResponseStringByWsMethodCode("AuthenticateTerminal", "SignedHashEncK1");
        completeActionDataDict_.set("WsData_EncK1", Value(k1));
        completeActionDataDict_.set("WsData_EncK1Hash", Value(hash));
        tempSendBlockDataDict_.set("WsData_Array_EncK1", Value(textPieces(util().splitHexStringIntoXbyteArray(k1, 64))));
        tempSendBlockDataDict_.set("WsData_Array_EncK1Hash",
                                   Value(textPieces(util().splitHexStringIntoXbyteArray(hash, 64))));
        // The two families part here. TLV readers take the encrypted K1 and its hash in one step
        // and return RKEK and its hash in another. The older readers need six steps for the same
        // exchange: the certificate result, K1, its hash, the hash check, RKEK and the RKEK hash.
        if (tlv) OtaAction_TLVFwCmd_SendEncK1AndEncK1Hash();
        else OtaAction_ZR0FwCmd_SendVerifyTerminalCertSuccessResult();
        return true;
    }
    if (is("OtaAction_ZR0FwCmd_SendVerifyTerminalCertSuccessResult")) {
        OtaAction_ZR0FwCmd_SendEncK1(true);
        return true;
    }
    if (is("OtaAction_ZR0FwCmd_SendEncK1")) {
        OtaAction_ZR0FwCmd_SendEncK1Hash(true);
        return true;
    }
    if (is("OtaAction_ZR0FwCmd_SendEncK1Hash")) {
        OtaAction_ZR0FwCmd_VerifyEncK1Hash();
        return true;
    }
    if (is("OtaAction_ZR0FwCmd_VerifyEncK1Hash")) {
        OtaAction_ZR0FwCmd_GetEncRKEK(true);
        return true;
    }
    if (is("OtaAction_TLVFwCmd_SendEncK1AndEncK1Hash")) {
        OtaAction_TLVFwCmd_GetEncRKEKAndEncRKEKHash();
        return true;
    }
    if (is("OtaAction_ZR0FwCmd_GetEncRKEK")) {
        OtaAction_ZR0FwCmd_GetEncRKEKHash(true);
        return true;
    }
    // The two families meet again here: whichever way the encrypted RKEK and its hash were
    // fetched, the service checks them next.
    if (is("OtaAction_TLVFwCmd_GetEncRKEKAndEncRKEKHash") || is("OtaAction_ZR0FwCmd_GetEncRKEKHash")) {
        OtaAction_WebService_VerifyEncRKEKHash();
        return true;
    }
    if (is("OtaAction_WebService_VerifyEncRKEKHash")) {
        // The older readers must first be told that the RKEK hash was verified; TLV readers go
        // straight on to returning the encrypted K1.
        if (tlv) OtaAction_FirmwareCmd_GetEncK1();
        else OtaAction_ZR0FwCmd_SendVerifyEncRKEKHashSuccessResult();
        return true;
    }
    if (is("OtaAction_ZR0FwCmd_SendVerifyEncRKEKHashSuccessResult")) {
        OtaAction_FirmwareCmd_GetEncK1();
        return true;
    }
    if (is("OtaAction_FirmwareCmd_GetEncK1")) {
        OtaAction_WebService_VerifyEncK1();
        return true;
    }
    if (is("OtaAction_WebService_VerifyEncK1")) {
        // The reply is stored under "ExchangeK1", not under the name of the step that fetched it.
        // Looking it up by the step's name would miss it.
        completeActionDataDict_.set("WsData_RKEKKCV", Value(ws().getWsResponseStringByWsMethodCode("ExchangeK1", "RKEKKCV")));
        OtaAction_FirmwareCmd_SendRKEKKCV();
        return true;
    }
    if (is("OtaAction_FirmwareCmd_SendRKEKKCV")) {
        // A production test stops once the key exchange has been carried through, before an image
        // is downloaded or a key injected. Its presence in the record is what counts, not its
        // value.
        if (completeActionDataDict_.contains(ota::kOtaProductionTest_1)) {
            // The session is left before the record that names it is emptied.
            OtaAction_WebService_QuitSession();
            const std::string operationCode = user;
            clearAllTempDataAndResetState("productionTest");
            triggerOnReturnOTAProgress(100);
            triggerOnReturnOtaCompleted(ZAZezovaOTAResult_Success, "OTA Test Completed", operationCode);
            return false;
        }
        // TLV readers are judged by the operation the user chose. For the older readers
        // handleDeviceInfoDecisions has rewritten the codes to the ZR0 ones, so the current
        // operation is compared instead.
        const bool download =
            tlv ? (user == ota::kOtaOperation_UpdateFirmware_UserSelected ||
                   user == ota::kOtaOperation_UpdateSetting_UserSelected || user == ota::kOtaOperation_UpdateTlvConfig)
                : (current == ota::kOtaOperation_UpdateFirmware_ZR0_K21 ||
                   current == ota::kOtaOperation_UpdateFirmware_ZR0_ST ||
                   current == ota::kOtaOperation_UpdateSetting_ZR0 || current == ota::kOtaOperation_UpdateTlvConfig);
        if (download) OtaAction_WebService_GetEncFirmware();
        else if (user == ota::kOtaOperation_KeyInjection_UserSelected) OtaAction_FirmwareCmd_KeyInjection_GetTSK();
        // Otherwise nothing follows: the reader timer of this step runs out.
        return true;
    }

    // ---- the image: download, keys, erase, blocks, signature
    if (is("OtaAction_WebService_GetEncFirmware")) {
        // What follows depends on the image: its keys are sent, the second image of an ST update
        // is fetched, or an error is reported. Each path sets up its own next action.
        takeDownloadedImage();
        return true;
    }
    if (is("OtaAction_FirmwareCmd_SetTPEK")) {
        OtaAction_FirmwareCmd_SetTMACK();
        return true;
    }
    if (is("OtaAction_FirmwareCmd_SetTMACK")) {
        // Both image keys are in the reader by now and the image was downloaded earlier, so the
        // service session is given up before the long transfer. TLV readers then erase memory
        // first; the older ones go straight to the blocks.
        OtaAction_WebService_QuitSession();
        if (tlv) {
            OtaAction_FirmwareCmd_EraseMemory();
            return true;
        }
        OtaAction_WebService_NotifyTMS_Started();
        // Together with the false below, this leaves the block transfer of the older readers
        // without a timer from the frame.
        stopActionTimer();
        OtaAction_FirmwareCmd_SendEncFirmware(true);
        return false;
    }
    if (is("OtaAction_FirmwareCmd_EraseMemory")) {
        // Downloaded images for TLV readers and hex images both arrive here after the erase, and
        // share the block and signature steps from this point on.
        OtaAction_WebService_NotifyTMS_Started();
        OtaAction_FirmwareCmd_SendEncFirmware(true);
        return true;
    }
    if (is("OtaAction_FirmwareCmd_SendEncFirmware")) {
        OtaAction_FirmwareCmd_SignFirmware();
        return true;
    }
    if (is("OtaAction_FirmwareCmd_SignFirmware")) {
        OtaAction_WebService_NotifyTMS_Finished();
        // An ST update writes two images in turn. After the first signature the current operation
        // becomes the configuration update while the user's operation stays ZR0_ST, and the key,
        // block and signature steps run again. At the second signature current is
        // UpdateSetting_ZR0, so this branch is passed over and the operation ends.
        if (current == ota::kOtaOperation_UpdateFirmware_ZR0_ST) {
            // The main processor's image is written: its configuration next.
            completeActionDataDict_.set(std::string(ota::kKey_CurrentOtaOperationCode),
                                        Value(std::string(ota::kOtaOperation_UpdateSetting_ZR0)));
            OtaAction_FirmwareCmd_SetTPEK();
            return false;
        }
        endOperation(ZAZezovaOTAResult_Success, "Update success");
        return false;
    }

    // ---- the update from a hex image
    if (is("OtaAction_FirmwareCmd_CheckEncHexInfoString")) {
        OtaAction_FirmwareCmd_UpdateByHex_SetPLK();
        return true;
    }
    if (is("OtaAction_FirmwareCmd_UpdateByHex_SetPLK")) {
        OtaAction_FirmwareCmd_UpdateByHex_SetMACK();
        return true;
    }
    if (is("OtaAction_FirmwareCmd_UpdateByHex_SetMACK")) {
        OtaAction_FirmwareCmd_EraseMemory();
        return true;
    }

    // ---- the key injection
    if (is("OtaAction_FirmwareCmd_KeyInjection_GetTSK")) {
        OtaAction_FirmwareCmd_KeyInjection_GetTMACK("02");
        return true;
    }
    if (is("OtaAction_FirmwareCmd_KeyInjection_GetTMACK")) {
        OtaAction_WebService_GetWorkingKey();
        return true;
    }
    if (is("OtaAction_WebService_GetWorkingKey")) {
        takeWorkingKeys();
        return true;
    }
    if (is("OtaAction_ZR0FwCmd_KeyInjection_CheckTSKKCV")) {
        OtaAction_ZR0FwCmd_KeyInjection_CheckTMACKKCV("02");
        return true;
    }
    if (is("OtaAction_ZR0FwCmd_KeyInjection_CheckTMACKKCV")) {
        OtaAction_WebService_NotifyTMS_Started();
        startKeyInjectionCommand();
        return true;
    }
    // The order matters, because the position is the slot number handed to the next step: a
    // completed InjectKSN_Track starts InjectIXEK(2), and its completion starts SignDUKPT(2).
    static constexpr const char* kSlots[4] = {"PIN", "Data", "Track", "MAC"};
    for (int slot = 0; slot < 4; ++slot) {
        const std::string name = kSlots[slot];
        if (is("OtaAction_ZR0FwCmd_KeyInjection_InjectKSN_" + name)) {
            OtaAction_ZR0FwCmd_KeyInjection_InjectIXEK(slot);
            return true;
        }
        if (is("OtaAction_ZR0FwCmd_KeyInjection_InjectIXEK_" + name)) {
            OtaAction_FirmwareCmd_KeyInjection_SignDUKPT(slot);
            return true;
        }
    }
    // NFC and Message appear here and not in the table above, so their signing completions are
    // handled while no KSN or IXEK step of theirs is expected.
    static constexpr const char* kAllSlots[6] = {"PIN", "Data", "Track", "MAC", "NFC", "Message"};
    for (const char* name : kAllSlots) {
        if (!is(std::string("OtaAction_FirmwareCmd_KeyInjection_SignDUKPT_") + name)) continue;
        // The slot is marked done before the next command is requested, so the choice of that
        // command can already see it as finished.
        setBoolValueOfCompleteActionData(std::string("KeyInjectionCompletionStatus_") + name, true, "SignDUKPT");
        sendNextKeyInjectionCommand();
        return true;
    }
    if (is("OtaAction_FirmwareCmd_ChangeToNormalMode_Completed")) {
        endOperation(ZAZezovaOTAResult_Success, "Update success");
        return false;
    }
    // A completion that belongs to no branch starts nothing.
    return true;
}

// ---------------------------------------------------------------- device information

void ZAZezovaOTAController::handleDeviceInfoDecisions(bool isTlvCommandFormat) {
    const Dictionary info = deviceInfoDict();
    // Target-version operations end on the service's replies and do not write to the reader, so a
    // low battery does not stop them.
    if (!ota::isTargetVersionOperation(getOperationCode_UserSelected())) {
        const auto battery = decimalValue(info.text("batteryPercentage").valueOr(""));
        // 49 stops the operation and 50 passes. A missing or non-numeric percentage yields no
        // value and lets the operation go on.
        if (battery && *battery < 50)
            return triggerOnError(ZAZezovaOTAResult_BatteryLowError,
                                  "Please connect to power source. Please charge up the device to 50% or above "
                                  "before doing OTA.");
    }
    // Must be stored before the first step starts, because the steps' isTlv() checks depend on it.
    derovOTA_CmdTempData::sharedInstance().setIsTlvCommandFormat(isTlvCommandFormat);
    if (!isTlvCommandFormat && isOtaOperation_UpdateByHex()) {
        // The older readers cannot take the keys of an image: their key
        // steps would send nothing and wait for a reply that never comes.
        const bool firmware = getOperationCode_UserSelected() == ota::kOtaOperation_UpdateFirmware_UpdateByHex_UserSelected;
        return triggerOnError(firmware ? ZAZezovaOTAResult_IncompatibleFirmwareHex : ZAZezovaOTAResult_IncompatibleConfigHex,
                              std::string("The input ") + (firmware ? "firmware" : "config") +
                                  " hex is not compatible with the device. (01)");
    }
    if (!isTlvCommandFormat) {
        // The older readers update their two processors and their
        // configuration as separate operations.
        std::string code = getOperationCode_UserSelected();
        const bool mapped = code == ota::kOtaOperation_UpdateFirmware_UserSelected ||
                            code == ota::kOtaOperation_UpdateSetting_UserSelected ||
                            code == ota::kOtaOperation_UpdateTlvConfig;
        if (code == ota::kOtaOperation_UpdateFirmware_UserSelected) {
            const Dictionary input = completeActionDataDict_.dictionary(ota::kKey_UserOtaInputDict).valueOr({});
            // The user's firmwareType numbers the processors the other way round from the FWType
            // of a downloaded image: here 1 selects K21 and 0 selects ST, while in
            // takeDownloadedImage type 0 is the K21 image.
            const Value* type = input.get("firmwareType");
            const auto number = type ? type->toDouble() : std::nullopt;
            if (!number) return triggerOnError(ZAZezovaOTAResult_SetupError, "Missing firmwareType input");
            if (*number == 1) code = std::string(ota::kOtaOperation_UpdateFirmware_ZR0_K21);
            else if (*number == 0) code = std::string(ota::kOtaOperation_UpdateFirmware_ZR0_ST);
        } else if (code == ota::kOtaOperation_UpdateSetting_UserSelected) {
            code = std::string(ota::kOtaOperation_UpdateSetting_ZR0);
        }
        // User and current code are both replaced, so later comparisons see the ZR0 operation.
        // Operations outside this group, such as key injection or target versions, keep the code
        // they came with.
        if (mapped) {
            addOrUpdateCompleteActionData(ota::kKey_UserOtaOperationCode, Value(code));
            addOrUpdateCompleteActionData(ota::kKey_CurrentOtaOperationCode, Value(code));
        }
    }
    // The device information counts as the first completed step, and this call sets the sequence
    // going. The error returns above leave without reaching it.
    handleActionCompleted();
}

// ---------------------------------------------------------------- the token decision

bool ZAZezovaOTAController::isSameFirmwareVersion() const {
    // Picks the pair of versions that belongs to the operation and compares the GetToken reply
    // with the reader's device information. Operations without a firmware version of their own
    // give false, which means an update is not ruled out.
    const std::string user = getOperationCode_UserSelected();
    const char* member = nullptr;
    const char* own = nullptr;
    if (user == ota::kOtaOperation_UpdateFirmware_UserSelected || ota::isTargetVersionOperation(user)) {
        member = "FirmwareVersion";
        own = "firmwareVersion";
    } else if (user == ota::kOtaOperation_UpdateFirmware_ZR0_K21) {
        member = "CoprocessorVersion";
        own = "coprocessorVersion";
    } else if (user == ota::kOtaOperation_UpdateFirmware_ZR0_ST) {
        member = "MainProcessorVersion";
        own = "mainProcessorVersion";
    } else {
        return false;
    }
    const std::string server = ws().getWsResponseStringByWsMethodCode("GetToken", member);
    const std::string reader = deviceInfoDict().text(own).valueOr("");
    // The comparison is of exact text. A version the service did not send counts as different, so
    // an incomplete reply does not suppress an update.
    return !server.empty() && server == reader;
}

bool ZAZezovaOTAController::isSameSettingVersion() const {
    const Dictionary info = deviceInfoDict();
    // Device and terminal settings must both match. One that differs, or that the service left
    // out, is enough to make the result false.
    for (const auto& [member, own] : {std::pair{"DeviceSettingVersion", "deviceSettingVersion"},
                                      std::pair{"TerminalSettingVersion", "terminalSettingVersion"}}) {
        const std::string server = ws().getWsResponseStringByWsMethodCode("GetToken", member);
        if (server.empty() || server != info.text(own).valueOr("")) return false;
    }
    return true;
}

// Judges the GetToken reply in a fixed order: status, missing information, the token itself, then
// the versions. The first objection is reported and ends the decision; without one, the reader is
// sent into update mode.
void ZAZezovaOTAController::decideOnOtaToken() {
    const Dictionary token = derovOTA_DataProcessing::extractTokenDataByCurrOperation(completeActionDataDict_);
    const std::string statusMessage = token.text("StatusMessage").valueOr("");
    // Status 2 is reported as no update required, other non-zero values as a failure. An absent or
    // non-numeric status is not an error by itself and leaves the verdict to the checks below.
    if (const auto status = decimalValue(token.text("StatusCode").valueOr("")); status && *status != 0)
        return triggerOnError(*status == 2 ? ZAZezovaOTAResult_NoUpdateRequired : ZAZezovaOTAResult_Failed,
                              statusMessage);
    if (const std::string missing = token.text("MissingInfo").valueOr(""); !missing.empty())
        return triggerOnError(ZAZezovaOTAResult_Failed, missing);
    // An ST update also writes the configuration image, so information missing for that
    // configuration has to stop it before the reader is touched.
    if (getOperationCode_Current() == std::optional<std::string>(ota::kOtaOperation_UpdateFirmware_ZR0_ST)) {
        const std::string missing = ws().getWsResponseStringByWsMethodCode("GetToken", "ConfigMissingInfo");
        if (!missing.empty()) return triggerOnError(ZAZezovaOTAResult_Failed, missing);
    }
    if (token.text("Token").valueOr("").empty())
        return triggerOnError(ZAZezovaOTAResult_Failed, "Invalid otaToken (Error 01).");
    const Dictionary input = completeActionDataDict_.dictionary(ota::kKey_UserOtaInputDict).valueOr({});
    // A forced update skips the version comparison alone; the status, missing-information and
    // token checks above still apply.
    if (!ota::truthValueOf(input.get("forceUpdate"))) {
        const std::string user = getOperationCode_UserSelected();
        const char* noUpdate = nullptr;
        if (user == ota::kOtaOperation_UpdateFirmware_UserSelected) {
            if (isSameFirmwareVersion()) noUpdate = "No update is required for the firmware.";
        } else if (user == ota::kOtaOperation_UpdateFirmware_ZR0_K21) {
            if (isSameFirmwareVersion()) noUpdate = "No update is required for K21 firmware.";
        } else if (user == ota::kOtaOperation_UpdateFirmware_ZR0_ST) {
            // Both parts must be up to date before an ST update is refused, since it writes
            // firmware and configuration together. With equal firmware but a different terminal
            // setting, the update goes ahead.
            if (isSameFirmwareVersion() && isSameSettingVersion())
                noUpdate = "No update is required for ST firmware & ST config.";
        } else if (user == ota::kOtaOperation_UpdateSetting_UserSelected || user == ota::kOtaOperation_UpdateSetting_ZR0) {
            if (isSameSettingVersion()) noUpdate = "No update is required for terminal config & device config.";
        }
        if (noUpdate) return triggerOnError(ZAZezovaOTAResult_NoUpdateRequired, noUpdate);
    }
    OtaAction_FirmwareCmd_ChangeToAcquirerMode();
}

// ---------------------------------------------------------------- the download

void ZAZezovaOTAController::takeDownloadedImage() {
    // Takes the service's reply apart, checks that the image fits the operation, stores it in the
    // operation record and starts the next step. An ST update passes through here twice, once for
    // each of its images.
    const bool tlv = isTlv();
    const std::string method = tlv ? "UpdateFirmware2" : "UpdateFirmware";
    auto member = [&method](const char* name) { return ws().getWsResponseStringByWsMethodCode(method, name); };
    const std::string type = member("FWType");
    const std::string unrecognised = kUnrecognisedImage + type + ").";

    // TLV readers have one slot for firmware and settings alike. The older readers have a slot for
    // each type, which lets the two images of an ST update lie side by side.
    std::string key = "kWsData_EncFwDict_CmdP1_FWorSetting";
    if (!tlv) {
        if (type == "0") key = "kWsData_EncFwDict_CmdP0_K21FW";
        else if (type == "1") key = "kWsData_EncFwDict_CmdP0_STSetting";
        else if (type == "2") key = "kWsData_EncFwDict_CmdP0_STFW";
        else if (type == "3") key = "kWsData_EncFwDict_CmdP0_TlvConfig";
        else return triggerOnError(ZAZezovaOTAResult_Failed, unrecognised);
    }
    Dictionary image;
    static constexpr std::pair<const char*, const char*> kMembers[] = {
        {"WsData_EncTMACK", "EncTMACK"},   {"WsData_EncTPEK", "EncTPEK"},           {"WsData_TMACKKCV", "TMACKKCV"},
        {"WsData_TPEKKCV", "TPEKKCV"},     {"WsData_FWStartAddress", "FWStartAddress"}, {"WsData_FWType", "FWType"},
        {"WsData_FWSize", "FWSize"},       {"WsData_FWMAC", "FWMAC"}};
    for (const auto& [to, from] : kMembers) image.set(to, Value(member(from)));

    // The image must be what the operation asked for.
    const std::string user = getOperationCode_UserSelected();
    // From the type follows the operation the image may serve; a type with no entry here is
    // refused as unrecognised.
    const auto number = decimalValue(type);
    std::string_view belongsTo;
    if (number && tlv) {
        if (*number == 3 || *number == 5 || *number == 7 || *number == 18)
            belongsTo = ota::kOtaOperation_UpdateSetting_UserSelected;
        else if (*number == 4) belongsTo = ota::kOtaOperation_UpdateFirmware_UserSelected;
    } else if (number) {
        if (*number == 0) belongsTo = ota::kOtaOperation_UpdateFirmware_ZR0_K21;
        else if (*number == 1)
            belongsTo = user == ota::kOtaOperation_UpdateSetting_ZR0 ? ota::kOtaOperation_UpdateSetting_ZR0
                                                                     : ota::kOtaOperation_UpdateFirmware_ZR0_ST;
        else if (*number == 2) belongsTo = ota::kOtaOperation_UpdateFirmware_ZR0_ST;
        else if (*number == 3) belongsTo = ota::kOtaOperation_UpdateTlvConfig;
    }
    if (belongsTo.empty()) return triggerOnError(ZAZezovaOTAResult_Failed, unrecognised);
    if (belongsTo != user) return triggerOnError(ZAZezovaOTAResult_Failed, "otaToken do not match FW type (" + type + ").");

    const std::string encrypted = member("EncFW");
    if (tlv) {
        // The blocks, then the MACs of all blocks.
        const auto bar = encrypted.find('|');
        // Exactly one bar is accepted: "A|B" is split into blocks A and MACs B, while "A" and
        // "A|B|C" are both refused.
        if (bar == std::string::npos || encrypted.find('|', bar + 1) != std::string::npos)
            return triggerOnError(ZAZezovaOTAResult_Failed, "Invalid format of encrypted firmware 01.");
        image.set("WsData_EncFW", Value(encrypted.substr(0, bar)));
        image.set("WsData_FWBlockMAC", Value(encrypted.substr(bar + 1)));
        completeActionDataDict_.set(key, Value(std::move(image)));
        return OtaAction_FirmwareCmd_SetTPEK();
    }
    image.set("WsData_EncFW", Value(encrypted));
    completeActionDataDict_.set(key, Value(std::move(image)));
    const std::string current = getOperationCode_Current().value_or("");
    // The image just received is already stored, so this asks whether its partner is there too.
    // The replies may come in either order: after type 2 alone a second download is started, and
    // once type 1 has joined it the keys are sent.
    if (current == ota::kOtaOperation_UpdateFirmware_ZR0_ST &&
        !(completeActionDataDict_.contains("kWsData_EncFwDict_CmdP0_STFW") &&
          completeActionDataDict_.contains("kWsData_EncFwDict_CmdP0_STSetting")))
        return OtaAction_WebService_GetEncFirmware();  // the other image of the two
    if (current == ota::kOtaOperation_UpdateFirmware_ZR0_ST || current == ota::kOtaOperation_UpdateFirmware_ZR0_K21 ||
        current == ota::kOtaOperation_UpdateSetting_ZR0 || current == ota::kOtaOperation_UpdateTlvConfig)
        OtaAction_FirmwareCmd_SetTPEK();
}

}  // namespace trovix
