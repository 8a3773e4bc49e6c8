/*
 * Creates the one update controller of the process, binds it to a reader facade, keeps the record
 * of the running operation and ends that operation on a stop or a link failure. Settings sit
 * behind settingsMutex_; the record, the block stores and the stop flag belong to the serial
 * queue, which is why stop and instantStopOtaAction post their work there. Steps write their
 * action code into the record, and sendOTACommand_Internal reads it back to label the command it
 * hands to the bound facade. Both endings save the user's operation code, clear the record and
 * report with the saved code.
 */
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_DataProcessing.h"
#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_DecodedHexClass.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAControllerProvider.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Logging/Redaction.h"
#include "Platform/Network/Reachability.h"

#include <array>
#include <chrono>

namespace trovix {

namespace {

using platform::Dictionary;
using platform::Value;

// The end of an operation whose reader link failed (instantStopOtaAction).
constexpr const char* kLinkFailedMessage = "Device communication failed, OTA process has been stopped.";

// The card reader layer finds this controller through the provider.
const ZAZezovaOTAControllerProvider::Registration kRegistration{
    [] { return std::static_pointer_cast<ZAZezovaOTAControllerInterface>(ZAZezovaOTAController::sharedController()); }};

// The host of an "scheme://host[:port][/path]" URL; "" when there is none.
std::string hostOf(const std::string& url) {
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    std::size_t end = url.find_first_of(":/?#", start);
    if (end == std::string::npos) end = url.size();
    return url.substr(start, end - start);
}

}  // namespace

// ---------------------------------------------------------------- instance

ZAZezovaOTAController::ZAZezovaOTAController()
    : queue_(platform::Scheduler::current()->makeSerialQueue("ZAZezovaOTAController")),
      objZAZezovaController_(ZAZezovaOTAControllerFacade::placeholder()) {}

ZAZezovaOTAController::~ZAZezovaOTAController() = default;

// The function-local static makes concurrent first calls wait for one construction. The object
// must be owned by a shared_ptr before anything is posted, because post calls shared_from_this;
// plain new is used since make_shared cannot reach the private constructor.
std::shared_ptr<ZAZezovaOTAController> ZAZezovaOTAController::sharedController() {
    static const std::shared_ptr<ZAZezovaOTAController> instance = [] {
        std::shared_ptr<ZAZezovaOTAController> made(new ZAZezovaOTAController());
        auto& ws = derovOTA_WebserviceController::sharedInstance();
        ws.setTimeoutOfURLRequest(88);
        ws.setDelegate(made);
        return made;
    }();
    return instance;
}

// The queued task holds a strong reference to the controller, so work that captures only a raw
// this stays valid until it has run.
void ZAZezovaOTAController::post(std::function<void()> work) {
    queue_->post([self = shared_from_this(), work = std::move(work)] { work(); });
}

// Returns a copy of the pointer, so callers talk to the facade after the lock is released and a
// rebinding meanwhile cannot destroy the one in use.
std::shared_ptr<ZAZezovaOTAControllerFacade> ZAZezovaOTAController::facade() const {
    std::lock_guard lock(settingsMutex_);
    return objZAZezovaController_;
}

// ---------------------------------------------------------------- binding and settings

void ZAZezovaOTAController::setDelegate(const std::shared_ptr<ZAZezovaOTAControllerDelegate>& delegate) {
    std::lock_guard lock(settingsMutex_);
    delegate_ = delegate;
}

// Gives null once the delegate's owner has released it, since only a weak reference is kept.
std::shared_ptr<ZAZezovaOTAControllerDelegate> ZAZezovaOTAController::delegate() const {
    std::lock_guard lock(settingsMutex_);
    return delegate_.lock();
}

bool ZAZezovaOTAController::setZAZezovaController(const std::shared_ptr<ZAZezovaController>& facade) {
    return setZAZezovaController(ZAZezovaOTAControllerFacade::of(facade));
}

bool ZAZezovaOTAController::setZAZezovaController(const std::shared_ptr<ZAZezovaOTAControllerFacade>& facade) {
    logOperation("setZAZezovaController:");
    using Op = ZAZezovaOTAControllerFacade::Operation;
    // Both operations are checked before either is called, so a refused facade is never handed
    // this controller and the previous binding stays in place.
    if (!facade || !facade->answers(Op::validateZAZezovaController) || !facade->answers(Op::setOTAController))
        return false;
    if (!facade->validateZAZezovaController(Dictionary{{"otaControllerName", Value("ZAZezovaOTAController_1.0.0")}}))
        return false;
    facade->setOTAController(std::static_pointer_cast<EmvDevice3_UpdateControllerLink>(shared_from_this()));
    // Locked only for the assignment. The mutex is not recursive, so a facade that called back
    // into delegate() or a binding method from the calls above would deadlock if it were already
    // held.
    std::lock_guard lock(settingsMutex_);
    objZAZezovaController_ = facade;
    return true;
}

void ZAZezovaOTAController::setOTAServerURL(const std::optional<std::string>& url) { setOTAServerURLWithResult(url); }

bool ZAZezovaOTAController::setOTAServerURLWithResult(const std::optional<std::string>& url) {
    if (!url) return false;
    // The URL itself is not secret; a query could carry credentials.
    logOperation("setOTAServerURL:", " - url: " + platform::Redaction::redactText(*url));
    derovOTA_WebserviceController::sharedInstance().setObjUrl(url);
    return true;
}

void ZAZezovaOTAController::setDebugLogEnabled(bool enabled) { debugLogEnabled_ = enabled; }

bool ZAZezovaOTAController::isDebugLogEnabled() const { return debugLogEnabled_; }

// The state is atomic, so it can be read from any thread without going through the queue.
ZAZezovaOTAState ZAZezovaOTAController::getZAZezovaOTAState() const {
    logOperation("getZAZezovaOTAState");
    return static_cast<ZAZezovaOTAState>(objZAZezovaOTAState_.load());
}

// The result code is the index into the table, so the order of the texts must follow the result
// values: 6 gives "Stopped", while 11 is past the end and gives "11".
std::string ZAZezovaOTAController::getZAZezovaOTAResultString(unsigned result) {
    static constexpr std::array<const char*, 11> kTexts{
        "Success", "SetupError", "BatteryLowError", "DeviceCommError", "ServerCommError", "Failed",
        "Stopped", "NoUpdateRequired", "InvalidControllerStateError", "IncompatibleFirmwareHex",
        "IncompatibleConfigHex"};
    return result < kTexts.size() ? kTexts[result] : std::to_string(result);
}

std::string ZAZezovaOTAController::getStateString(std::uint64_t state) {
    if (state == ZAZezovaOTAState_Idle) return "Idle";
    if (state == ZAZezovaOTAState_Busy) return "Busy";
    return "";
}

// The detail is logged as it comes, so callers must redact it beforehand, as
// setOTAServerURLWithResult does.
void ZAZezovaOTAController::logOperation(std::string_view name, const std::string& detail) const {
    if (!debugLogEnabled_) return;
    platform::logDebug("🔵ZAZezovaOTAController - " + std::string(name) + detail);
}

// ---------------------------------------------------------------- the operation record

void ZAZezovaOTAController::addOrUpdateCompleteActionData(std::string_view key, const std::optional<Value>& data) {
    // Absent or null data leaves an earlier value under the key untouched; it does not erase it.
    if (!data || data->isNull()) return;
    completeActionDataDict_.set(std::string(key), *data);
    // Storing the user's operation code marks the start of a new operation, which ends the stopped
    // condition left by an earlier stop.
    if (key == ota::kKey_UserOtaOperationCode) isCalledStop_ = false;
}

bool ZAZezovaOTAController::getBoolValueOfCompleteActionData(std::string_view key) const {
    return completeActionDataDict_.boolean(key).valueOr(false);
}

void ZAZezovaOTAController::setBoolValueOfCompleteActionData(std::string_view key, bool value,
                                                            std::string_view /*callFrom*/) {
    completeActionDataDict_.set(std::string(key), Value(value));
}

// An empty text stands for no running operation; stop and instantStopOtaAction rely on this to
// decide whether there is anyone to report to.
std::string ZAZezovaOTAController::getOperationCode_UserSelected() const {
    return completeActionDataDict_.text(ota::kKey_UserOtaOperationCode).valueOr("");
}

std::optional<std::string> ZAZezovaOTAController::getOperationCode_Current() const {
    return completeActionDataDict_.text(ota::kKey_CurrentOtaOperationCode).optional();
}

std::optional<std::string> ZAZezovaOTAController::getActionCode_Current() const {
    return completeActionDataDict_.text(ota::kKey_CurrentOtaActionCode).optional();
}

// "k" and the step's name up to its first colon.
static std::string actionCodeOf(std::string_view stepName) {
    // "OtaAction_FirmwareCmd_GetCACert:" becomes "kOtaAction_FirmwareCmd_GetCACert"; without a
    // colon, find returns npos and substr takes the whole name.
    return "k" + std::string(stepName.substr(0, stepName.find(':')));
}

void ZAZezovaOTAController::updateCurrentOtaActionCode(std::string_view stepName) {
    // "getDeviceInfo" is the one action code stored without the "k" prefix, so comparisons with it
    // must use the bare name.
    completeActionDataDict_.set(std::string(ota::kKey_CurrentOtaActionCode),
                                Value(stepName == "getDeviceInfo" ? std::string(stepName) : actionCodeOf(stepName)));
}

void ZAZezovaOTAController::updateCurrent2ndPipelineActionCode(std::string_view stepName) {
    completeActionDataDict_.set(std::string(ota::kKey_Current2ndPipelineActionCode), Value(actionCodeOf(stepName)));
}

Dictionary ZAZezovaOTAController::completeActionDataDict() const { return completeActionDataDict_; }

// Runs on the controller's queue and leaves isCalledStop_ alone, so a stop remains visible until
// the next operation code is stored. Callers must first copy whatever they still need from the
// record.
void ZAZezovaOTAController::clearAllTempDataAndResetState(std::string_view /*callFrom*/) {
    stopActionTimer();
    // A hex image's check step still waiting belongs to the operation that
    // ends here, not to the next one.
    cancelPendingCheckEncHexInfoString();
    objZAZezovaOTAState_ = ZAZezovaOTAState_Idle;
    // The base key is wiped through a pointer to the stored value, not a copy, and before clear(),
    // after which the entry could no longer be reached.
    if (Value* input = completeActionDataDict_.get(ota::kKey_UserOtaInputDict))
        if (Dictionary* d = input->ifDictionary()) ota::wipeBaseKey(*d);
    completeActionDataDict_.clear();
    tempSendBlockDataDict_.clear();
    tempReceivedBlockDataDict_.clear();
    derovOTA_WebserviceController::sharedInstance().clearInputAndResponseData();
}

// ---------------------------------------------------------------- facade calls

void ZAZezovaOTAController::sendOTACommand_Internal(Dictionary command) {
    // The command is a by-value copy, so these additions never show in the caller's dictionary.
    // Without a current action code, "otaAction" is left as the caller set it.
    if (const auto action = getActionCode_Current()) command.set("otaAction", Value(*action));
    // The count alone decides: a command bringing its own count keeps it, and its timeout is not
    // filled in; one without a count gets both defaults, replacing a timeout it may have set.
    if (!command.contains("otaData_resendCount")) {
        command.set("otaData_resendCount", Value(4));
        command.set("otaData_resendTimeout", Value(8.0));
    }
    const auto f = facade();
    if (f->answers(ZAZezovaOTAControllerFacade::Operation::sendOTACommand)) f->sendOTACommand(Value(std::move(command)));
}

void ZAZezovaOTAController::forceDisconnectBT() {
    const auto f = facade();
    if (f->answers(ZAZezovaOTAControllerFacade::Operation::forceDisconnectBT)) f->forceDisconnectBT();
}

bool ZAZezovaOTAController::hasInternetConnection() const {
    // Asked for the service's host; without a URL the start-up check that
    // follows refuses the request, so no network failure is made up here.
    const auto url = derovOTA_WebserviceController::sharedInstance().objUrl();
    if (!url) return true;
    return platform::Reachability::current()->flagsForHostName(hostOf(*url)).reachable;
}

// ---------------------------------------------------------------- steps started here

// ---------------------------------------------------------------- stop

void ZAZezovaOTAController::stop() {
    logOperation("stop");
    post([this] {
        stopActionTimer();
        // The abort notice has to go out before the clean-up, which empties the record and the web
        // service's input and response data.
        OtaAction_WebService_NotifyTMS_Aborted();
        tempOperationCode_UserSelected_ = getOperationCode_UserSelected();
        // Set even when nothing is running; the clean-up below does not reset it.
        isCalledStop_ = true;
        clearAllTempDataAndResetState("stop");
        // The code was read before the clean-up, so empty here means the controller was idle and
        // no callback is due.
        if (tempOperationCode_UserSelected_.empty()) return;
        // Each stopped operation gets its own report: a second stop within the
        // second (of a request started meanwhile) must not cancel the first.
        const std::string code = tempOperationCode_UserSelected_;
        // The state is already Idle during this second, so a new request may begin before the
        // report arrives. The task outlives the posted work, hence its own strong reference and
        // its own copy of the code.
        platform::Scheduler::current()->mainQueue().postAfter(std::chrono::seconds(1), [self = shared_from_this(), code] {
            self->deliverCompletion(ZAZezovaOTAResult_Stopped, "Stopped", code);
        });
    });
}

void ZAZezovaOTAController::instantStopOtaAction() {
    post([this] {
        // Saved first because the clean-up empties the record. A second link failure then finds an
        // empty code and reports nothing, which keeps it to one completion per operation.
        const std::string operationCode = getOperationCode_UserSelected();
        clearAllTempDataAndResetState("instantStopOtaAction");
        if (!operationCode.empty())
            triggerOnReturnOtaCompleted(ZAZezovaOTAResult_DeviceCommError, kLinkFailedMessage, operationCode);
    });
}

// ---------------------------------------------------------------- reader and link entries

}  // namespace trovix
