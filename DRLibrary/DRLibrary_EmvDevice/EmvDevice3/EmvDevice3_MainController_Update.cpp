// EmvDevice3_MainController: the pass-through by which the reader update
// controller sends its commands without knowing the protocol, the hand-offs
// of the reader's update answers and link events to it, the Bluetooth LE
// write-mode test run before an update on some tablets, and the raw
// Bluetooth classic send to the receipt printer.
//
// Requests run on the caller's thread; the answers on the decoding thread.
// Update data (command bytes, answers) never reaches the debug hook: only
// names, lengths and counts do.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_UtilityController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_TagDecodeUtility.h"

namespace trovix {

using C = EmvDevice3_MainController;
using Link = EmvDevice3_UpdateControllerLink;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kUpdateCommand = "HostCmd_OTA_GenericCmd_0x8300";
constexpr const char* kDeviceInfoCommand = "HostCmd_GetDeviceInfo_0x8000";
constexpr const char* kDeviceInfoTypeKey = "kEmvDevice3_outCmdDictionaryKey_getDeviceInfoType";
constexpr const char* kDeviceInfoDolKey = "kEmvDevice3_outCmdDictionaryKey_getDeviceInfoDOL";
constexpr const char* kResendCountKey = "kEmvDevice3_outCmdDictionaryKey_OTA_resendCount";
constexpr const char* kResendTimeoutKey = "kEmvDevice3_outCmdDictionaryKey_OTA_resendTimeout";
constexpr const char* kSendEncFirmware = "kOtaAction_FirmwareCmd_SendEncFirmware";
// The write-mode test's record (BLEAutoConfigDictionary).
constexpr const char* kIsStarted = "kEmvDevice3_BLEAutoConfigDictionary_IsStarted";
constexpr const char* kIsRunning = "kEmvDevice3_BLEAutoConfigDictionary_IsRunning";
constexpr const char* kIsWithoutResponseWorking = "kEmvDevice3_BLEAutoConfigDictionary_IsWithoutResponseWorking";
constexpr const char* kSuccessCounter = "kEmvDevice3_BLEAutoConfigDictionary_SuccessReceivedCounter";
constexpr const char* kKeptAnswer = "kEmvDevice3_BLEAutoConfigDictionary_ReturnDeviceInfoResultDict";
// The firmware send on the two tablet and chipset pairs that need it.
constexpr int kSlowLinkSendCount = 5;
constexpr double kSlowLinkTimeoutSeconds = 2.0;
constexpr int kPrinterBlockSize = 218;

}  // namespace

// ---------------------------------------------------------------- the update controller

void C::setOTAController(platform::ObjectRef otaController) {
    std::lock_guard lock(data().mutex());
    otaController_ = std::move(otaController);
}

platform::ObjectRef C::getOTAController() const {
    std::lock_guard lock(data().mutex());
    return otaController_;
}

std::shared_ptr<EmvDevice3_UpdateControllerLink> C::updateControllerLink() const {
    return std::dynamic_pointer_cast<Link>(getOTAController());
}

bool C::handToUpdateController(const Dictionary& response) {
    const auto link = updateControllerLink();
    if (!link || !link->answers(Link::Operation::receiveOTAResponse)) return false;
    link->receiveOTAResponse(response);
    return true;
}

void C::instantStopOtaController() {
    const auto link = updateControllerLink();
    if (link && link->answers(Link::Operation::instantStopOtaAction)) link->instantStopOtaAction();
}

void C::OTAController_updateConnectionStatus(const std::string& status) {
    const auto link = updateControllerLink();
    if (link && link->answers(Link::Operation::updateConnectionStatus))
        link->updateConnectionStatus(Dictionary{{"status", status}});
}

// ---------------------------------------------------------------- pass-through

void C::sendOTACommand(const Value& otaCommandDict) {
    const Dictionary* record = otaCommandDict.ifDictionary();
    if (!record) {
        printDebugMessage("sendOTACommand: no command record, nothing sent");
        return;
    }
    if (record->contains("function")) {
        const std::string dol = record->textOr("getDeviceInfoDOL");
        if (mayTakeDeviceInfoType())
            data().updateOutCmdDictionary([&](Dictionary& d) {
                d.set(kDeviceInfoTypeKey, "getDeviceInfo_OTA");
                d.set(kDeviceInfoDolKey, dol);
            });
        getDeviceInfo_Internal();
        return;
    }
    if (const Value* legacy = record->get("otaData_ZR0")) {
        auto controllers = legacyControllers();
        if (!controllers) {
            printDebugMessage("No legacy controller for zodeRer0Ota:, dropped");
            return;
        }
        controllers->perform(3, "zodeRer0Ota:", *legacy);
        return;
    }
    if (record->contains("otaData_EmvDevice")) {
        OTA_Generic_Internal(*record);
        return;
    }
    printDebugMessage("sendOTACommand: none of function, otaData_ZR0, otaData_EmvDevice; nothing sent");
}

void C::OTA_Generic_Internal(const std::optional<Dictionary>& otaCommandDict) {
    if (!isAllowToSendCommand(kUpdateCommand, "OTA_Generic_Internal:", otaCommandDict)) return;
    // The update controller uses the ZodeRer form on old firmware.
    if (getApiCoreFormat() != 10) return;
    const Dictionary record = otaCommandDict.value_or(Dictionary{});
    const auto updateData = record.bytes("otaData_EmvDevice");
    if (!updateData) {
        printDebugMessage("Error 8300");
        return;
    }
    const std::string action = record.textOr("otaAction");
    Dictionary timing;
    if (action == kSendEncFirmware && (is501ToshibaAndIpadPro() || is503ToshibaAndIpadPro())) {
        timing.set(kResendCountKey, kSlowLinkSendCount);
        timing.set(kResendTimeoutKey, kSlowLinkTimeoutSeconds);
    } else {
        // A count or time-out out of range is left out, as if not given: the
        // command then keeps the timer's own, so it still ends.
        constexpr double kMostSends = 1000;
        if (const auto count = record.get("otaData_resendCount")) {
            std::optional<double> n;
            if (const auto i = count->toSigned()) n = static_cast<double>(*i);
            else n = count->toDouble();
            if (n && *n >= 0 && *n <= kMostSends) timing.set(kResendCountKey, static_cast<int>(*n));
        }
        constexpr double kLongestWaitSeconds = 3600;
        if (const auto timeout = record.get("otaData_resendTimeout"))
            if (const auto d = timeout->toDouble(); d && *d >= 0 && *d <= kLongestWaitSeconds)
                timing.set(kResendTimeoutKey, *d);
    }
    printDebugMessage("Update command " + (action.empty() ? std::string("(no action)") : action));
    std::lock_guard lock(data().mutex());
    // The timing of an earlier update command is not this one's.
    data().updateOutCmdDictionary([](Dictionary& d) {
        d.remove(kResendCountKey);
        d.remove(kResendTimeoutKey);
    });
    sendHostCommand(kUpdateCommand, updateData.value(), timing);
}

// ---------------------------------------------------------------- the update's answers

void C::handleDeviceInfoAnswer_OTA(const Dictionary& tlv) {
    const Dictionary info = EmvDevice3_TagDecodeUtility::decodeDeviceInfoTlv(tlv);
    if (!updateControllerLink()) return;
    const Dictionary response{{"deviceInfoDict", info}, {"deviceInfoDict_RawTLV", tlv}, {"isTlvCommandFormat", true}};
    if (is503ToshibaAndIpadPro()) {
        {
            std::lock_guard lock(data().mutex());
            Dictionary d = data().BLEAutoConfigDictionary();
            d.set(kKeptAnswer, response);
            data().setBLEAutoConfigDictionary(d);
        }
        startBLEAutoConfig();
        return;
    }
    handToUpdateController(response);
}

// ---------------------------------------------------------------- Bluetooth LE write-mode test

void C::startBLEAutoConfig() {
    {
        std::lock_guard lock(data().mutex());
        Dictionary d = data().BLEAutoConfigDictionary();
        d.set(kIsStarted, true);
        d.set(kIsWithoutResponseWorking, true);
        d.set(kIsRunning, true);
        d.set(kSuccessCounter, 0);
        data().setBLEAutoConfigDictionary(d);
    }
    printDebugMessage("Bluetooth LE write-mode test started");
    BLEAutoConfig_SendCommand();
}

void C::BLEAutoConfig_SendCommand() {
    // As for the app's own requests: while another answer is awaited the
    // type stays that caller's, and the gate refuses the probe.
    if (mayTakeDeviceInfoType())
        data().updateOutCmdDictionary([](Dictionary& d) { d.set(kDeviceInfoTypeKey, "getDeviceInfo_BLEAutoConfig"); });
    if (!isAllowToSendCommand(kDeviceInfoCommand, "BLEAutoConfig_SendCommand", std::nullopt)) {
        // A probe that cannot go out ends the test as an unanswered one does;
        // left running, it would hold every later command to its one short send.
        finishBLEAutoConfigWithoutResponse();
        return;
    }
    const int format = getApiCoreFormat();
    if (format != 10) {
        TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable,
                                "Device not support this function");
        finishBLEAutoConfigWithoutResponse();
        return;
    }
    Bytes payload;
    appendTlv(payload, "DF0A", Bytes(static_cast<std::size_t>(kBLEAutoConfigProbeBytes), 0xD0));
    sendHostCommand(kDeviceInfoCommand, payload);
}

void C::handleDeviceInfoAnswer_BLEAutoConfig() {
    bool finished = false;
    int counter = 0;
    {
        std::lock_guard lock(data().mutex());
        Dictionary d = data().BLEAutoConfigDictionary();
        counter = static_cast<int>(d.signedInteger(kSuccessCounter).valueOr(0)) + 1;
        d.set(kIsRunning, true);
        d.set(kSuccessCounter, counter);
        if (counter >= kBLEAutoConfigProbeCount) {
            d.set(kIsWithoutResponseWorking, true);
            d.set(kIsRunning, false);
            d.set(kSuccessCounter, 0);
            finished = true;
        }
        data().setBLEAutoConfigDictionary(d);
    }
    printDebugMessage("Bluetooth LE write-mode probe answered: " + std::to_string(counter));
    if (finished)
        handleBLEAutoConfigCompleted();
    else
        BLEAutoConfig_SendCommand();
}

void C::finishBLEAutoConfigWithoutResponse() {
    {
        std::lock_guard lock(data().mutex());
        Dictionary d = data().BLEAutoConfigDictionary();
        d.set(kIsWithoutResponseWorking, false);
        d.set(kIsRunning, false);
        data().setBLEAutoConfigDictionary(d);
    }
    handleBLEAutoConfigCompleted();
}

void C::handleBLEAutoConfigCompleted() {
    const Dictionary d = data().BLEAutoConfigDictionary();
    const Value* kept = d.get(kKeptAnswer);
    printDebugMessage(std::string("Bluetooth LE write-mode test done, write without response ") +
                      (d.boolean(kIsWithoutResponseWorking).valueOr(true) ? "works" : "does not work"));
    if (kept && kept->ifDictionary()) handToUpdateController(*kept->ifDictionary());
}

// ---------------------------------------------------------------- small operations

void C::sendBT2DataWithoutCommandProtocol(const Dictionary& input) {
    if (!input.boolean("isRevazoZudavPro").valueOr(false)) return;
    const auto bytes = input.bytes("data");
    if (!bytes) {
        printDebugMessage("sendBT2DataWithoutCommandProtocol: no data bytes, nothing sent");
        return;
    }
    channel()->sendBTv2Data(Dictionary{{"isSendBT2DataWithoutCommandProtocol", true},
                                       {"apiCommandID", "sendBT2DataWithoutCommandProtocol"},
                                       {"apiCommandName", "sendBT2DataWithoutCommandProtocol"},
                                       {"apiCommandData", bytes.value()},
                                       {"BT2ChannelBlockSize", kPrinterBlockSize},
                                       {"sendNextBlockDelay", -1.0}});
}

void C::checkPaperSignatureRequired(const std::string& tlv) {
    const std::string cvm = decodeTlv(tlv).textOr("9F34");
    if (cvm.size() < 2) return;
    // The CVM performed: bits 1 to 6 of its first byte, 0x1E for a signature.
    const auto first = platform::bytesFromHex(cvm.substr(0, 2));
    if (first.empty()) return;
    printDebugMessage(std::string("Paper signature required: ") + ((first[0] & 0x3F) == 0x1E ? "YES" : "NO"));
}

}  // namespace trovix
