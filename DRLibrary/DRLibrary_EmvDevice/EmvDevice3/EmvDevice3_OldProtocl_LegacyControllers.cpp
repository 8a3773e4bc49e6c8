#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InjectMasterKeyUtility.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"
#include "Platform/Crypto/SecureWipe.h"
#include "Platform/Logging/Log.h"

#include <functional>
#include <utility>
#include <vector>

namespace trovix {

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

bool C::performZodeRer0(const std::string& operation, const Value& input) {
    auto zr = EmvDevice3_ZROldProtocl_MainController::sharedController();
    if (operation == "setDelegate:") {
        zr->setDelegate(input.objectAs<EmvDevice3_ZROldProtocl_MainControllerDelegate>());
    } else if (operation == "clearCurrDeviceInfoDictionary") {
        zr->clearCurrDeviceInfoDictionary();
    } else if (operation == "updateControllerDelegateSetting:") {
        zr->updateControllerDelegateSetting(static_cast<int>(input.toSigned().value_or(0)));
    } else {
        reportNotAvailable(operation);
    }
    return false;
}

namespace {
std::string textOf(const Value& v) { return v.ifText() ? *v.ifText() : std::string(); }
platform::Dictionary dictionaryOf(const Value& v) { return v.ifDictionary() ? *v.ifDictionary() : platform::Dictionary(); }
platform::Bytes bytesOf(const Value& v) { return v.ifBytes() ? *v.ifBytes() : platform::Bytes(); }
}  // namespace

bool C::performZodIdiza0(const std::string& operation, const Value& input) {
    using ZI = EmvDevice3_ZIOldProtocl_MainController;
    auto zi = ZI::sharedController();
    if (operation == "setDelegate:") {
        zi->setDelegate(input.objectAs<EmvDevice3_ZIOldProtocl_MainControllerDelegate>());
        return false;
    }
    if (operation == "updateControllerDelegateSetting") {
        zi->updateControllerDelegateSetting();
        return false;
    }
    // One row per forwarded host command; only the amount answers YES or NO.
    static const std::vector<std::pair<std::string, std::function<bool(ZI&, const Value&)>>> rows = {
        {"setAmount:", [](ZI& z, const Value& v) { return z.setAmount(dictionaryOf(v)); }},
        {"cancelSetAmount", [](ZI& z, const Value&) { z.cancelSetAmount(); return false; }},
        {"checkCard:", [](ZI& z, const Value& v) { z.checkCard(dictionaryOf(v)); return false; }},
        {"cancelCheckCard", [](ZI& z, const Value&) { z.cancelCheckCard(); return false; }},
        {"startEmvWithData:", [](ZI& z, const Value& v) { z.startEmvWithData(dictionaryOf(v)); return false; }},
        {"startEmv:", [](ZI& z, const Value& v) { z.startEmv(v.toSigned().value_or(-1)); return false; }},
        {"sendTerminalTime:", [](ZI& z, const Value& v) { z.sendTerminalTime(textOf(v)); return false; }},
        {"selectApplication:", [](ZI& z, const Value& v) { z.selectApplication(v.toSigned().value_or(-1)); return false; }},
        {"cancelSelectApplication", [](ZI& z, const Value&) { z.cancelSelectApplication(); return false; }},
        {"sendPinEntryResult:", [](ZI& z, const Value& v) { z.sendPinEntryResult(textOf(v)); return false; }},
        {"bypassPinEntry", [](ZI& z, const Value&) { z.bypassPinEntry(); return false; }},
        {"cancelPinEntry", [](ZI& z, const Value&) { z.cancelPinEntry(); return false; }},
        {"sendServerConnectivity:", [](ZI& z, const Value& v) { z.sendServerConnectivity(v.ifBool() && *v.ifBool()); return false; }},
        {"sendOnlineProcessResult:", [](ZI& z, const Value& v) { z.sendOnlineProcessResult(textOf(v)); return false; }},
        {"sendFinalConfirmResult:", [](ZI& z, const Value& v) { z.sendFinalConfirmResult(v.ifBool() && *v.ifBool()); return false; }},
        {"sendVerifyIDResult:", [](ZI& z, const Value& v) { z.sendVerifyIDResult(v.ifBool() && *v.ifBool()); return false; }},
        {"isDeviceHere", [](ZI& z, const Value&) { z.isDeviceHere(); return false; }},
        {"getDeviceInfo", [](ZI& z, const Value&) { z.getDeviceInfo(); return false; }},
        {"getKsn", [](ZI& z, const Value&) { z.getKsn(); return false; }},
        {"getEmvCardData", [](ZI& z, const Value&) { z.getEmvCardData(); return false; }},
        {"getEmvCardNumber", [](ZI& z, const Value&) { z.getEmvCardNumber(); return false; }},
        {"readTerminalSetting:", [](ZI& z, const Value& v) { z.readTerminalSetting(textOf(v)); return false; }},
        {"updateTerminalSetting:", [](ZI& z, const Value& v) { z.updateTerminalSetting(textOf(v)); return false; }},
        {"encryptPin:pan:", [](ZI& z, const Value& v) {
             // The clear PIN and PAN are wiped here once the command holds them.
             platform::Dictionary in = dictionaryOf(v);
             std::string pin = in.textOr("pin");
             std::string pan = in.textOr("pan");
             z.encryptPin(pin, pan);
             platform::secureWipe(pin);
             platform::secureWipe(pan);
             EmvDevice3_InjectMasterKeyUtility::wipe(in);
             return false;
         }},
        {"encryptData:", [](ZI& z, const Value& v) { z.encryptData(textOf(v)); return false; }},
        {"powerOnIcc", [](ZI& z, const Value&) { z.powerOnIcc(); return false; }},
        {"powerOffIcc", [](ZI& z, const Value&) { z.powerOffIcc(); return false; }},
        {"sendApdu:apduLength:", [](ZI& z, const Value& v) {
             const platform::Dictionary in = dictionaryOf(v);
             z.sendApdu(in.textOr("apdu"), in.signedInteger("apduLength").valueOr(-1));
             return false;
         }},
        {"sendApduWithPkcs7Padding:", [](ZI& z, const Value& v) { z.sendApduWithPkcs7Padding(textOf(v)); return false; }},
        {"ruvazExchangeApdu:", [](ZI& z, const Value& v) { z.ruvazExchangeApdu(textOf(v)); return false; }},
        {"ruvazBatchExchangeApdu:", [](ZI& z, const Value& v) { z.ruvazBatchExchangeApdu(dictionaryOf(v)); return false; }},
        {"getCAPKList", [](ZI& z, const Value&) { z.getCAPKList(); return false; }},
        {"getCAPKDetail:", [](ZI& z, const Value& v) { z.getCAPKDetail(bytesOf(v)); return false; }},
        {"findCAPKLocation:", [](ZI& z, const Value& v) { z.findCAPKLocation(bytesOf(v)); return false; }},
        {"updateCAPK:", [](ZI& z, const Value& v) { z.updateCAPK(bytesOf(v)); return false; }},
        {"getEmvReportList", [](ZI& z, const Value&) { z.getEmvReportList(); return false; }},
        {"getEmvReport:", [](ZI& z, const Value& v) { z.getEmvReport(bytesOf(v)); return false; }},
    };
    for (const auto& [name, row] : rows)
        if (name == operation) return row(*zi, input);
    reportNotAvailable(operation);
    return false;
}

}  // namespace trovix
