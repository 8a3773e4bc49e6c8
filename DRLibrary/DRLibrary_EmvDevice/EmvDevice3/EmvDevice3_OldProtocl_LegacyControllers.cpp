#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZROldProtocl_MainController.h"
#include "Platform/Logging/Log.h"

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
