// The small helpers the device facade reads (communication mode, session
// state) and the generic function record it forwards. Runs on the caller's
// thread.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Dictionary;

void C::genericEmvDeviceFunction(const Dictionary& genericFunctionDict) {
    const std::string name = genericFunctionDict.textOr(kEmvDevice3_Wrapper_FunctionName);
    if (name == "sendApdu") {
        sendApdu(genericFunctionDict);
        return;
    }
    printDebugMessage("genericEmvDeviceFunction: unknown function dropped");
}

int C::getCurrentCommMode() const { return EmvDevice3_CommModeController::sharedController().getCurrentCommMode(); }

bool C::isSessionInitialized() const { return EmvDevice3_SessionTokenUtility::sharedInstance().isSessionInitialized(); }

}  // namespace trovix
