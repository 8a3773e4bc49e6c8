// Requests the device facade forwards whose command builders this
// controller does not have yet: each reports CommandNotAvailable (60) once
// through the error callback and sends nothing; the printer command builders
// answer empty data. Also the small helpers the facade reads (communication
// mode, session state, the generic function record). Runs on the caller's
// thread.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"

namespace trovix {

using C = EmvDevice3_MainController;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

const std::vector<const char*> kUnavailable = {
    "enableInputAmount", "disableInputAmount", "startNfcDetection", "stopNfcDetection", "nfcDataExchange",
    "controlLED", "startGetPhoneNumber", "cancelGetPhoneNumber", "enableAccountSelection",
    "disableAccountSelection",
    "startPrinting", "sendPrintData",
};

}  // namespace

const std::vector<const char*>& C::unavailableOperationNames() { return kUnavailable; }

#define TROVIX_UNAVAILABLE(name) \
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, std::string(name) + " is not available")

void C::enableInputAmount(const Dictionary&) { TROVIX_UNAVAILABLE("enableInputAmount"); }
void C::disableInputAmount() { TROVIX_UNAVAILABLE("disableInputAmount"); }
void C::startNfcDetection(const Dictionary&) { TROVIX_UNAVAILABLE("startNfcDetection"); }
void C::stopNfcDetection(const Value&) { TROVIX_UNAVAILABLE("stopNfcDetection"); }
void C::nfcDataExchange(const Value&) { TROVIX_UNAVAILABLE("nfcDataExchange"); }
void C::controlLED(const Dictionary&) { TROVIX_UNAVAILABLE("controlLED"); }
void C::startGetPhoneNumber() { TROVIX_UNAVAILABLE("startGetPhoneNumber"); }
void C::cancelGetPhoneNumber() { TROVIX_UNAVAILABLE("cancelGetPhoneNumber"); }
void C::enableAccountSelection(const Value&) { TROVIX_UNAVAILABLE("enableAccountSelection"); }
void C::disableAccountSelection() { TROVIX_UNAVAILABLE("disableAccountSelection"); }

void C::startPrinting(int, int) { TROVIX_UNAVAILABLE("startPrinting"); }
void C::sendPrintData(const Value&) { TROVIX_UNAVAILABLE("sendPrintData"); }

#undef TROVIX_UNAVAILABLE

Bytes C::getBarcodeCommand(const Value&) const { return {}; }
Bytes C::getImageCommand(const Value&) const { return {}; }
Bytes C::getUnicodeCommand(const Value&) const { return {}; }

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
