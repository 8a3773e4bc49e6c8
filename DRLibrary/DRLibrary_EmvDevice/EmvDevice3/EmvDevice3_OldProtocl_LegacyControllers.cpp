#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"
#include "Platform/Logging/Log.h"

#include <functional>
#include <map>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;
using platform::Value;
using C = EmvDevice3_OldProtocl_LegacyControllers;

std::shared_ptr<C> C::sharedInstance() {
    static auto* instance = new std::shared_ptr<C>(new C());  // lives until the process ends
    return *instance;
}

void C::reportNotAvailable(const std::string& operation) {
    platform::logDebug("No legacy controller serves " + operation);
    // The link's own disconnect and the update pass-through ask nothing of the app.
    if (operation == "forceDisconnectBTv2_OldCmdFormat" || operation == "zodeRer0Ota:") return;
    EmvDevice3_MainController::sharedController()->TriggerCallback_onError(
        EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, operation.substr(0, operation.find(':')) + " is not available");
}

bool C::perform(int apiCoreFormat, const std::string& operation, const Value& input) {
    if (apiCoreFormat == kApiCoreFormat_ZodeRer0) return performZodeRer0(operation, input);
    if (apiCoreFormat == kApiCoreFormat_ZodIdiza0) return performZodIdiza0(operation, input);
    reportNotAvailable(operation);
    return false;
}

namespace {
using ZR = EmvDevice3_ZROldProtocl_MainController;

// A request that reached the legacy controller without the input it needs.
void reportMissingInput(const std::string& operation) {
    EmvDevice3_MainController::sharedController()->TriggerCallback_onError(
        EmvDevice3_GlobalEnum_ErrorType_InvalidInput,
        "EmvDevice3_GlobalEnum_ErrorType_InvalidInput: Missing input for " + operation.substr(0, operation.find(':')) +
            ".");
}

// The ZodeRer operations by name; each returns NO when its input is not of
// the kind it takes.
using ZROperation = std::function<bool(ZR&, const Value&)>;
const std::map<std::string, ZROperation>& zodeRer0Operations() {
    const auto none = [](void (ZR::*op)()) { return ZROperation([op](ZR& zr, const Value&) { return (zr.*op)(), true; }); };
    const auto bytes = [](void (ZR::*op)(const Bytes&), bool optional) {
        return ZROperation([op, optional](ZR& zr, const Value& in) {
            const Bytes* b = in.ifBytes();
            if (!b && !(optional && in.isNull())) return false;
            (zr.*op)(b ? *b : Bytes{});
            return true;
        });
    };
    const auto text = [](void (ZR::*op)(const std::string&), bool optional) {
        return ZROperation([op, optional](ZR& zr, const Value& in) {
            const std::string* t = in.ifText();
            if (!t && !(optional && in.isNull())) return false;
            (zr.*op)(t ? *t : std::string());
            return true;
        });
    };
    const auto flag = [](void (ZR::*op)(bool)) {
        return ZROperation([op](ZR& zr, const Value& in) {
            const bool* b = in.ifBool();
            const auto n = in.toSigned();
            if (!b && !n) return false;
            (zr.*op)(b ? *b : *n != 0);
            return true;
        });
    };
    const auto dictionary = [](void (ZR::*op)(const Dictionary&)) {
        return ZROperation([op](ZR& zr, const Value& in) {
            const Dictionary* d = in.ifDictionary();
            if (!d) return false;
            (zr.*op)(*d);
            return true;
        });
    };
    static const std::map<std::string, ZROperation> table{
        {"getDeviceInfo", none(&ZR::getDeviceInfo)},
        {"checkCard:", dictionary(&ZR::checkCard)},
        {"cancelCheckCard", none(&ZR::cancelCheckCard)},
        {"getEmvCardData", none(&ZR::getEmvCardData)},
        {"forceDisconnectBTv2_OldCmdFormat", none(&ZR::forceDisconnectBTv2_OldCmdFormat)},
        {"startEmvWithData:tlvDataDict:",
         [](ZR& zr, const Value& in) {
             const Dictionary* d = in.ifDictionary();
             if (!d) return false;
             zr.startEmvWithData(d->dictionary("emvStartDataDict").valueOr(Dictionary{}),
                                 d->dictionary("tlvDataDict").valueOr(Dictionary{}));
             return true;
         }},
        {"selectApplication:",
         [](ZR& zr, const Value& in) {
             const auto index = in.toSigned();
             if (!index) return false;
             zr.selectApplication(*index);
             return true;
         }},
        {"cancelSelectApplication", none(&ZR::cancelSelectApplication)},
        {"sendServerConnectivity:", flag(&ZR::sendServerConnectivity)},
        {"sendOnlineProcessResult:", text(&ZR::sendOnlineProcessResult, true)},
        {"sendFinalConfirmResult:", flag(&ZR::sendFinalConfirmResult)},
        {"sendVerifyIDResult:", flag(&ZR::sendVerifyIDResult)},
        {"startPinEntry:", bytes(&ZR::startPinEntry, true)},
        {"bypassPinEntry", none(&ZR::bypassPinEntry)},
        {"cancelPinEntry", none(&ZR::cancelPinEntry)},
        {"powerOnIcc", none(&ZR::powerOnIcc)},
        {"powerOffIcc", none(&ZR::powerOffIcc)},
        {"sendApdu:apduLength:",
         [](ZR& zr, const Value& in) {
             const Dictionary* d = in.ifDictionary();
             const auto apdu = d ? d->text("apdu").optional() : std::nullopt;
             const auto length = d ? d->signedInteger("apduLength").optional() : std::nullopt;
             if (!apdu || !length) return false;
             zr.sendApdu(*apdu, *length);
             return true;
         }},
        {"sendApduWithPkcs7Padding:", text(&ZR::sendApduWithPkcs7Padding, false)},
        {"injectSessionKey:", dictionary(&ZR::injectSessionKey)},
        {"keyExchange:", bytes(&ZR::keyExchange, true)},
        {"encryptData:", text(&ZR::encryptData, false)},
        {"getCAPKList", none(&ZR::getCAPKList)},
        {"getCAPKDetail:", bytes(&ZR::getCAPKDetail, false)},
        {"findCAPKLocation:", bytes(&ZR::findCAPKLocation, false)},
        {"updateCAPK:", bytes(&ZR::updateCAPK, false)},
        {"getEmvReportList", none(&ZR::getEmvReportList)},
        {"getEmvReport:", bytes(&ZR::getEmvReport, false)},
        {"readTerminalSetting:", text(&ZR::readTerminalSetting, false)},
        {"updateTerminalSetting:", text(&ZR::updateTerminalSetting, true)},
        {"startGetPhoneNumber", none(&ZR::startGetPhoneNumber)},
        {"cancelGetPhoneNumber", none(&ZR::cancelGetPhoneNumber)},
        {"zodeRer0Ota:", text(&ZR::zodeRer0Ota, false)},
        {"cancelSetAmount", none(&ZR::cancelSetAmount)},
        {"enableInputAmount:", dictionary(&ZR::enableInputAmount)},
        {"disableInputAmount", none(&ZR::disableInputAmount)},
        {"ZR0_sendPrintData:",
         [](ZR& zr, const Value& in) {
             zr.ZR0_sendPrintData(in);
             return true;
         }},
    };
    return table;
}
}  // namespace

bool C::performZodeRer0(const std::string& operation, const Value& input) {
    auto zr = EmvDevice3_ZROldProtocl_MainController::sharedController();
    if (operation == "setDelegate:") {
        zr->setDelegate(input.objectAs<EmvDevice3_ZROldProtocl_MainControllerDelegate>());
    } else if (operation == "clearCurrDeviceInfoDictionary") {
        zr->clearCurrDeviceInfoDictionary();
    } else if (operation == "updateControllerDelegateSetting:") {
        zr->updateControllerDelegateSetting(static_cast<int>(input.toSigned().value_or(0)));
    } else if (operation == "setAmount:") {
        // The one request whose caller hears whether it went out.
        if (const Dictionary* d = input.ifDictionary()) return zr->setAmount(*d);
        reportMissingInput(operation);
    } else if (const auto& ops = zodeRer0Operations(); ops.count(operation)) {
        if (!ops.at(operation)(*zr, input)) reportMissingInput(operation);
    } else {
        reportNotAvailable(operation);
    }
    return false;
}

bool C::performZodIdiza0(const std::string& operation, const Value& input) {
    auto zi = EmvDevice3_ZIOldProtocl_MainController::sharedController();
    if (operation == "setDelegate:") {
        zi->setDelegate(input.objectAs<EmvDevice3_ZIOldProtocl_MainControllerDelegate>());
    } else if (operation == "updateControllerDelegateSetting") {
        zi->updateControllerDelegateSetting();
    } else {
        reportNotAvailable(operation);
    }
    return false;
}

}  // namespace trovix
