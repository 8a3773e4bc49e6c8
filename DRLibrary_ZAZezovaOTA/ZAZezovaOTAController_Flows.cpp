// The ends of the key injection's web step and of the three target-version
// operations, which the step sequencer (_Sequencer.cpp) hands over to: the
// working keys and their check values, and the successful answers of the
// target-version reads, which go to the delegate with data of their own.
//
// On the controller's queue; the delegate is called on the main queue.
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAResult.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

#include <cctype>

namespace trovix {

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using Callback = ZAZezovaOTAControllerDelegate::Operation;

derovOTA_WebserviceController& ws() { return derovOTA_WebserviceController::sharedInstance(); }

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A copy of a list element whose member names start in lower case.
Value lowerFirstLetters(const Value& element) {
    const Dictionary* object = element.ifDictionary();
    if (!object) return element;
    Dictionary out;
    for (const std::string& key : object->keys()) {
        std::string name = key;
        if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        out.set(name, *object->get(key));
    }
    return Value(std::move(out));
}

}  // namespace

// ---------------------------------------------------------------- key injection

void ZAZezovaOTAController::takeWorkingKeys() {
    const bool tlv = derovOTA_CmdTempData::sharedInstance().isTlvCommandFormat();
    const std::string method = tlv ? "InjectWorkingKey3" : "InjectWorkingKey";
    completeActionDataDict_.set("WsData_Array_KeyBundle",
                                Value(ws().getWsResponseArrayByWsMethodCode(method, "KeyBundle").value_or(Array{})));
    const std::string tmackKcv = ws().getWsResponseStringByWsMethodCode(method, "TMACKKCV");
    const std::string tskKcv = ws().getWsResponseStringByWsMethodCode(method, "TSKKCV");
    if (!tlv) {
        // The older reader checks them itself.
        completeActionDataDict_.set("WsData_TMACKKCV", Value(tmackKcv));
        completeActionDataDict_.set("WsData_TSKKCV", Value(tskKcv));
        return OtaAction_ZR0FwCmd_KeyInjection_CheckTSKKCV();
    }
    // The reader's values are its own hex text; only the service's are
    // brought to upper case.
    if (recordText("FwData_EncTMACKKCV") != upper(tmackKcv) || recordText("FwData_EncTSKKCV") != upper(tskKcv))
        return triggerOnError(ZAZezovaOTAResult_Failed, "Incorrect KCV 10");
    OtaAction_WebService_NotifyTMS_Started();
    startKeyInjectionCommand();
}

// ---------------------------------------------------------------- target versions

void ZAZezovaOTAController::finishTargetVersionRead() {
    stopActionTimer();
    OtaAction_WebService_QuitSession();
    auto member = [](const char* name) { return Value(ws().getWsResponseStringByWsMethodCode("GetToken", name)); };
    // A ZodeRer 1 reader carries two processors with versions of their own.
    const std::string product = deviceInfoDict().text("productID").valueOr("");
    Dictionary result;
    if (product.size() >= 4 && product.compare(0, 4, "0300") == 0) {
        result.set("coprocessorVersion", member("CoprocessorVersion"));
        result.set("mainProcessorVersion", member("MainProcessorVersion"));
    } else {
        result.set("firmwareVersion", member("FirmwareVersion"));
    }
    result.set("terminalSettingVersion", member("TerminalSettingVersion"));
    result.set("deviceSettingVersion", member("DeviceSettingVersion"));
    clearAllTempDataAndResetState("finishTargetVersionRead");
    platform::Scheduler::current()->mainQueue().post([self = shared_from_this(), result] {
        const auto d = self->delegate();
        if (self->debugLogEnabled_)
            platform::logDebug("🔴ZAZezovaOTAController - onReturnTargetVersionResult:data: - data: " +
                               ZAZezovaController::describe(Value(result)));
        if (d && d->answers(Callback::onReturnTargetVersionResult_data_))
            d->onReturnTargetVersionResult(ZAZezovaOTAResult_Success, result);
    });
}

void ZAZezovaOTAController::finishSetTargetVersion() {
    stopActionTimer();
    OtaAction_WebService_QuitSession();
    const std::string message = ws().getWsResponseStringByWsMethodCode("SetTargetVersion", "ResponseMessage");
    endOperation(ZAZezovaOTAResult_Success, message);
}

void ZAZezovaOTAController::finishTargetVersionList() {
    stopActionTimer();
    OtaAction_WebService_QuitSession();
    const std::string message = ws().getWsResponseStringByWsMethodCode("GetTargetVersionList", "ResponseMessage");
    auto list = ws().getWsResponseArrayByWsMethodCode("GetTargetVersionList", "TargetFirmwareList");
    if (!list) list = ws().getWsResponseArrayByWsMethodCode("GetTargetVersionList", "TargetConfigList");
    Array out;
    for (const Value& element : list.value_or(Array{})) out.push_back(lowerFirstLetters(element));
    clearAllTempDataAndResetState("finishTargetVersionList");
    platform::Scheduler::current()->mainQueue().post([self = shared_from_this(), out, message] {
        if (self->debugLogEnabled_)
            platform::logDebug("🔴ZAZezovaOTAController - onReturnTargetVersionListResult:list:responseMessage: - "
                               "ZAZezovaOTAResult: Success, list: " +
                               ZAZezovaController::describe(Value(out)) + ", responseMessage: " + message);
        const auto d = self->delegate();
        if (d && d->answers(Callback::onReturnTargetVersionListResult_list_responseMessage_))
            d->onReturnTargetVersionListResult(ZAZezovaOTAResult_Success, out, message);
    });
}

}  // namespace trovix
