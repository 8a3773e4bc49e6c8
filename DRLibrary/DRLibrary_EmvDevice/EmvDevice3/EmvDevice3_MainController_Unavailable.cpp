// Requests the device facade forwards whose command builders this
// controller does not have yet: each reports CommandNotAvailable (60) once
// through the error callback and sends nothing. Also the small helpers the facade reads (communication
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

// Answers a group of device requests with an error that names the request, without touching the
// channel or the shared data here. The names exist twice: in this list, handed out by
// unavailableOperationNames, and as a literal in each stub, so a request that gains a real
// implementation must leave both. genericEmvDeviceFunction selects by a name inside its record and
// ends in the same sendApdu stub. The two getters at the end ask shared instances on each call and
// keep no copy.
const std::vector<const char*> kUnavailable = {
    "readTerminalSetting", "updateTerminalSetting", "updateTerminalSettings",
    "readGprsSettings", "updateGprsSettings", "readWiFiSettings", "updateWiFiSettings", "readAID", "updateAID",
    "powerOnIcc", "powerOffIcc", "sendApdu", "sendVerifyIDResult", "encryptPin", "encryptDataWithSettings",
    "injectSessionKey", "injectMasterKey", "disableInjectMasterKey", "keyExchange", "integrityCheck",
    "ruvazExchangeApdu", "ruvazBatchExchangeApdu", "getCAPKList", "getCAPKDetail", "findCAPKLocation",
    "updateCAPK", "removeCAPK", "getEmvReportList", "getEmvReport", "displayPrompt", "cancelDisplayPrompt",
};

}  // namespace

// Returns a reference to a list with static lifetime, so callers may keep it and the names in it.
const std::vector<const char*>& C::unavailableOperationNames() { return kUnavailable; }

// Builds the text from the literal, for example "readAID is not available". The semicolon is left
// to the stub, and the macro is undefined after the last one.
#define TROVIX_UNAVAILABLE(name) \
    TriggerCallback_onError(EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable, std::string(name) + " is not available")

// Parameters of the stubs are unnamed and unread, so an empty or malformed setting gives the same
// error as a valid one.
void C::readTerminalSetting(const Value&) { TROVIX_UNAVAILABLE("readTerminalSetting"); }
void C::updateTerminalSetting(const Value&) { TROVIX_UNAVAILABLE("updateTerminalSetting"); }
void C::updateTerminalSettings(const Value&) { TROVIX_UNAVAILABLE("updateTerminalSettings"); }
void C::readGprsSettings() { TROVIX_UNAVAILABLE("readGprsSettings"); }
void C::updateGprsSettings(const Value&) { TROVIX_UNAVAILABLE("updateGprsSettings"); }
void C::readWiFiSettings() { TROVIX_UNAVAILABLE("readWiFiSettings"); }
void C::updateWiFiSettings(const Value&) { TROVIX_UNAVAILABLE("updateWiFiSettings"); }
void C::readAID(const Value&) { TROVIX_UNAVAILABLE("readAID"); }
void C::updateAID(const Value&) { TROVIX_UNAVAILABLE("updateAID"); }

// Both overloads report one name, which is why the list holds powerOnIcc once.
void C::powerOnIcc() { TROVIX_UNAVAILABLE("powerOnIcc"); }
void C::powerOnIcc(const Value&) { TROVIX_UNAVAILABLE("powerOnIcc"); }
void C::powerOffIcc() { TROVIX_UNAVAILABLE("powerOffIcc"); }
// Reached directly or through genericEmvDeviceFunction; the error is the same either way.
void C::sendApdu(const Dictionary&) { TROVIX_UNAVAILABLE("sendApdu"); }
void C::sendVerifyIDResult(bool) { TROVIX_UNAVAILABLE("sendVerifyIDResult"); }
void C::encryptPin(const Value&) { TROVIX_UNAVAILABLE("encryptPin"); }
// Reports "encryptPin", the name in the list, not its own. Neither string goes into the error
// text.
void C::encryptPinPan(const std::string&, const std::string&) { TROVIX_UNAVAILABLE("encryptPin"); }
void C::encryptDataWithSettings(const Value&) { TROVIX_UNAVAILABLE("encryptDataWithSettings"); }
void C::injectSessionKey(const Value&) { TROVIX_UNAVAILABLE("injectSessionKey"); }
void C::injectMasterKey(const Value&) { TROVIX_UNAVAILABLE("injectMasterKey"); }
void C::disableInjectMasterKey() { TROVIX_UNAVAILABLE("disableInjectMasterKey"); }
void C::keyExchange(const Value&) { TROVIX_UNAVAILABLE("keyExchange"); }
void C::integrityCheck() { TROVIX_UNAVAILABLE("integrityCheck"); }
void C::ruvazExchangeApdu(const Value&) { TROVIX_UNAVAILABLE("ruvazExchangeApdu"); }
void C::ruvazBatchExchangeApdu(const Value&) { TROVIX_UNAVAILABLE("ruvazBatchExchangeApdu"); }

// The timeout table has rows for CAPK and report commands, but these stubs build no command and
// start no timer, so the error comes at once instead of after a wait.
void C::getCAPKList() { TROVIX_UNAVAILABLE("getCAPKList"); }
void C::getCAPKDetail(const Dictionary&) { TROVIX_UNAVAILABLE("getCAPKDetail"); }
void C::findCAPKLocation(const Value&) { TROVIX_UNAVAILABLE("findCAPKLocation"); }
void C::updateCAPK(const Value&) { TROVIX_UNAVAILABLE("updateCAPK"); }
void C::removeCAPK(const Value&) { TROVIX_UNAVAILABLE("removeCAPK"); }
void C::getEmvReportList() { TROVIX_UNAVAILABLE("getEmvReportList"); }
void C::getEmvReport(const Value&) { TROVIX_UNAVAILABLE("getEmvReport"); }
void C::displayPrompt(const Dictionary&) { TROVIX_UNAVAILABLE("displayPrompt"); }
void C::cancelDisplayPrompt() { TROVIX_UNAVAILABLE("cancelDisplayPrompt"); }

#undef TROVIX_UNAVAILABLE

// Dispatches on the function name stored in the record. Only sendApdu is known; another name
// leaves a debug message and raises no error callback.
void C::genericEmvDeviceFunction(const Dictionary& genericFunctionDict) {
    const std::string name = genericFunctionDict.textOr(kEmvDevice3_Wrapper_FunctionName);
    if (name == "sendApdu") {
        // The whole record is passed on, with the function name still in it.
        sendApdu(genericFunctionDict);
        return;
    }
    printDebugMessage("genericEmvDeviceFunction: unknown function dropped");
}

// Asked anew on each call, so a mode change shows at once; the timeout table's USB check consults
// the same shared controller.
int C::getCurrentCommMode() const { return EmvDevice3_CommModeController::sharedController().getCurrentCommMode(); }

// The session state belongs to the token utility, so this answer follows it without any update
// here.
bool C::isSessionInitialized() const { return EmvDevice3_SessionTokenUtility::sharedInstance().isSessionInitialized(); }

}  // namespace trovix
