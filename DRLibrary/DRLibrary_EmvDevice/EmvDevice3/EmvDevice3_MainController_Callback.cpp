// EmvDevice3_MainController: the callback record, its delivery to the
// delegate on the main queue, the record accessors the facade reads records
// with, and the reports the send and check paths raise.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"
#include "Platform/Dispatch/Scheduler.h"

#include <cmath>

namespace trovix {

using platform::Dictionary;
using platform::Value;

namespace {

// Carries reports from the controller to its delegate. A report method puts the callback name into
// its record, takeCallbackName notes that name and stops a repeated USB report, and the record is
// then posted to the main queue or, in the CurrentThread variant, delivered directly. Session
// reports also clear or stop related parts. The getDictData accessors read the same wrapper keys
// back and return a default when the entry does not fit.
constexpr const char* kUsbConnected = "PS_onUsbConnected:";
constexpr const char* kLastCallbackNameKey = "kEmvDevice3_outCmdDictionaryKey_LastCallbackName";

// Works on its own copy and replaces a callback name the record may already hold.
Dictionary named(Dictionary record, const char* name) {
    record.set(kEmvDevice3_Wrapper_CallbackName, name);
    return record;
}

}  // namespace

// ---------------------------------------------------------------- delivery

bool EmvDevice3_MainController::takeCallbackName(const std::string& name, bool isLogged) {
    // Comparing and storing under one lock keeps two threads from both passing with the same USB
    // report.
    std::lock_guard lock(data().mutex());
    // Only the directly preceding name counts. Connected twice in a row is delivered once;
    // connected, error, connected is delivered three times.
    const std::string previous = data().previousCallbackName();
    // A repeated USB-connected report is delivered once; nothing else is dropped.
    if (!previous.empty() && previous == name && previous == kUsbConnected) return false;
    if (isLogged) printDebugMessage("📦" + name);
    data().setPreviousCallbackName(name);
    data().updateOutCmdDictionary([&](Dictionary& d) { d.set(kLastCallbackNameKey, name); });
    return true;
}

void EmvDevice3_MainController::TriggerCallback_onEmvDeviceGenericCallback(Dictionary record) {
    // Runs on the caller's thread before posting, so the previous name follows the order of the
    // calls, not of the deliveries.
    if (!takeCallbackName(record.textOr(kEmvDevice3_Wrapper_CallbackName), true)) return;
    std::weak_ptr<EmvDevice3_MainControllerDelegate> target;
    {
        std::lock_guard lock(data().mutex());
        // The target is fixed when the report is raised: a delegate set later does not receive it,
        // and one destroyed before delivery is skipped. The lock is not held while the delegate
        // runs.
        target = delegate_;
    }
    platform::Scheduler::current()->mainQueue().post([target, record = std::move(record)] {
        auto d = target.lock();
        if (d && d->answers(EmvDevice3_MainControllerDelegate::Operation::onEmvDeviceGenericCallback))
            d->onEmvDeviceGenericCallback(record);
    });
}

void EmvDevice3_MainController::TriggerCallback_onEmvDeviceGenericCallback_CurrentThread(const Dictionary& record) {
    if (!takeCallbackName(record.textOr(kEmvDevice3_Wrapper_CallbackName), false)) return;
    // The delegate is called inside the caller's own stack and thread, so it cannot count on being
    // on the main queue here.
    auto d = delegate();
    if (d && d->answers(EmvDevice3_MainControllerDelegate::Operation::onEmvDeviceGenericCallback))
        d->onEmvDeviceGenericCallback(record);
}

void EmvDevice3_MainController::TriggerCallback_onEmvDeviceGenericCallback_withDelay(const Value& record) {
    // A value that is not a dictionary is ignored.
    if (const Dictionary* d = record.ifDictionary()) TriggerCallback_onEmvDeviceGenericCallback(*d);
}

void EmvDevice3_MainController::TriggerCallback_onError(int errorType, const std::string& errorMessage) {
    PS_onError(Dictionary{{kEmvDevice3_Wrapper_EnumValue1, errorType}, {kEmvDevice3_Wrapper_StringData1, errorMessage}});
}

// ---------------------------------------------------------------- reports

void EmvDevice3_MainController::PS_onError(Dictionary record) {
    TriggerCallback_onEmvDeviceGenericCallback(named(std::move(record), "PS_onError:"));
}

void EmvDevice3_MainController::PS_onError_Delayed(const Value& record) {
    if (const Dictionary* d = record.ifDictionary()) PS_onError(*d);
}

void EmvDevice3_MainController::PS_onSessionError(Dictionary record) {
    // Comes before the mode check, so the token data is cleared even when no link is left and
    // nothing is reported.
    EmvDevice3_SessionTokenUtility::sharedInstance().clearSessionTokenData("PS_onSessionError");
    if (EmvDevice3_CommModeController::sharedController().isUnknownMode()) return;
    // Built before the record is moved away below, since it takes the error number and the message
    // from it.
    const Dictionary forUpdate{
        {"ZAZezovaSessionError", record.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0)},
        {"errorMessage", record.textOr(kEmvDevice3_Wrapper_StringData1)}};
    TriggerCallback_onEmvDeviceGenericCallback(named(std::move(record), "PS_onSessionError:"));
    // Posted after the report, so the audio stop follows it on the main queue. The update link
    // below is told directly on this thread, in addition to the delegate.
    stopAudioAutomaticallyInBackground();
    const auto link = updateControllerLink();
    if (link && link->answers(EmvDevice3_UpdateControllerLink::Operation::handleSessionError))
        link->handleSessionError(forUpdate);
}

void EmvDevice3_MainController::PS_onSessionError_Delayed(const Value& record) {
    if (const Dictionary* d = record.ifDictionary()) PS_onSessionError(*d);
}

void EmvDevice3_MainController::PS_onSessionInitialized(Dictionary record) {
    TriggerCallback_onEmvDeviceGenericCallback(named(std::move(record), "PS_onSessionInitialized:"));
    stopAudioAutomaticallyInBackground();
}

void EmvDevice3_MainController::PS_onBatteryLow(Dictionary record) {
    // Dropped without a trace while the product is unknown.
    if (isUnknownProduct()) return;
    TriggerCallback_onEmvDeviceGenericCallback(named(std::move(record), "PS_onBatteryLow:"));
}

void EmvDevice3_MainController::triggerCallback_onSessionError(const Dictionary& record) {
    // Returning here also spares the token data, which PS_onSessionError would clear before making
    // the same check.
    if (EmvDevice3_CommModeController::sharedController().isUnknownMode()) return;  // the link is gone
    PS_onSessionError(record);
}

// ---------------------------------------------------------------- record accessors

int EmvDevice3_MainController::getDictData_EmvDevice3_GlobalEnum(const Dictionary& record, const std::string& keyName) {
    // An empty record gives 0, whereas a filled one without a usable number under this key gives
    // 4; callers can tell the two apart.
    if (record.empty()) return 0;
    // Integers are tried first. A real such as 2.9 is read below as 2, and the magnitude limit of
    // 2 to the power 31 keeps that cast to int defined.
    if (const auto n = record.signedInteger(keyName)) return static_cast<int>(n.value());
    // A number held as a real reads as its integer part.
    if (const auto d = record.number(keyName); d && std::isfinite(d.value()) && std::fabs(d.value()) < 2147483648.0)
        return static_cast<int>(d.value());
    return 4;
}

std::string EmvDevice3_MainController::getDictData_StringData(const Dictionary& record, const std::string& keyName) {
    if (record.empty()) return {};
    // Only the three string keys are served; for any other key the result is empty even if the
    // record holds text there.
    if (keyName != kEmvDevice3_Wrapper_StringData1 && keyName != kEmvDevice3_Wrapper_StringData2 &&
        keyName != kEmvDevice3_Wrapper_StringData3)
        return {};
    return record.textOr(keyName);
}

bool EmvDevice3_MainController::getDictData_NSNumberBoolValue(const Dictionary& record) {
    return record.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false);
}

bool EmvDevice3_MainController::getDictData_BoolValue(const Dictionary& record) {
    return getDictData_NSNumberBoolValue(record);
}

long long EmvDevice3_MainController::getDictData_NSNumberIntValue(const Dictionary& record, const std::string& keyName) {
    // Only the two integer keys are served; another key, or an entry that is not an integer, gives
    // 0.
    if (keyName != kEmvDevice3_Wrapper_IntValue1 && keyName != kEmvDevice3_Wrapper_IntValue2) return 0;
    return record.signedInteger(keyName).valueOr(0);
}

int EmvDevice3_MainController::getDictData_IntValue(const Dictionary& record, const std::string& keyName) {
    // Narrows to int, so a value that needs more than 32 bits has to be read with
    // getDictData_NSNumberIntValue.
    return static_cast<int>(getDictData_NSNumberIntValue(record, keyName));
}

Dictionary EmvDevice3_MainController::getDictData_DictData(const Dictionary& record) {
    // A missing entry or one of another type gives an empty dictionary, so callers cannot tell it
    // from an empty one that was sent.
    return record.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({});
}

platform::Array EmvDevice3_MainController::getDictData_ArrayData(const Dictionary& record) {
    return record.array(kEmvDevice3_Wrapper_ArrayData1).valueOr({});
}

platform::ObjectRef EmvDevice3_MainController::getDictData_NSObject(const Dictionary& record) {
    const Value* v = record.get(kEmvDevice3_Wrapper_NSObject);
    // Null for a missing entry as well as for one that holds no object.
    const platform::ObjectRef* o = v ? v->ifObject() : nullptr;
    return o ? *o : nullptr;
}

}  // namespace trovix
