// Progress values, the action timer and its timeouts, the failure exit and
// the completion callbacks.
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAController.h"

#include "DRLibrary/Wrapper/ZAZezovaController.h"
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_CmdTempData.h"
#include "DRLibrary_ZAZezovaOTA/ZAZezovaOTAOperationRecord.h"
#include "DRLibrary_ZAZezovaOTA/derovOTA_Timer.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"
#include "Platform/Logging/Redaction.h"

#include <array>
#include <cstdio>

namespace trovix {

namespace {

using platform::Dictionary;
using platform::Value;
using Callback = ZAZezovaOTAControllerDelegate::Operation;

// One row ties an action code to its value on two separate scales, one for updates and one for key
// injection. A row may have a value on both, as the final change to normal mode does with 100 and
// 100; a negative number leaves that scale out, and progressValuesOf then keeps the matching
// optional empty.
struct ProgressRow {
    std::string_view actionCode;
    double general;       // < 0: none
    double keyInjection;  // < 0: none
};

// The value of each completed step (the firmware blocks apart).
constexpr ProgressRow kProgress[] = {
    {"kOtaAction_WebService_Login", 1.2, -1},
    {"kOtaAction_WebService_CreateSession", 1.8, -1},
    {"kOtaAction_WebService_GetOtaToken", 2, -1},
    {"kOtaAction_FirmwareCmd_ChangeToAcquirerMode", 3, -1},
    {"kOtaAction_FirmwareCmd_GetNumOfCACert", 4, -1},
    {"kOtaAction_FirmwareCmd_GetCACert", 5, -1},
    {"kOtaAction_FirmwareCmd_GetTerminalCert", 6, -1},
    {"kOtaAction_WebService_AuthenticateTerminal", 7, -1},
    {"kOtaAction_ZR0FwCmd_SendVerifyTerminalCertSuccessResult", 7.2, -1},
    {"kOtaAction_ZR0FwCmd_SendEncK1", 7.4, -1},
    {"kOtaAction_ZR0FwCmd_SendEncK1Hash", 7.6, -1},
    {"kOtaAction_ZR0FwCmd_VerifyEncK1Hash", 8, -1},
    {"kOtaAction_TLVFwCmd_SendEncK1AndEncK1Hash", 8, -1},
    {"kOtaAction_TLVFwCmd_GetEncRKEKAndEncRKEKHash", 9, -1},
    {"kOtaAction_ZR0FwCmd_GetEncRKEK", 9.5, -1},
    {"kOtaAction_ZR0FwCmd_GetEncRKEKHash", 9.8, -1},
    {"kOtaAction_WebService_VerifyEncRKEKHash", 10, -1},
    {"kOtaAction_ZR0FwCmd_SendVerifyEncRKEKHashSuccessResult", 10.5, -1},
    {"kOtaAction_FirmwareCmd_GetEncK1", 11, -1},
    {"kOtaAction_WebService_VerifyEncK1", 12, -1},
    {"kOtaAction_FirmwareCmd_SendRKEKKCV", 13, -1},
    {"kOtaAction_WebService_GetEncFirmware", 14, -1},
    {"kOtaAction_FirmwareCmd_SetTPEK", 15, -1},
    {"kOtaAction_FirmwareCmd_SetTMACK", 16, -1},
    {"kOtaAction_FirmwareCmd_CheckEncHexInfoString", 16, -1},
    {"kOtaAction_FirmwareCmd_UpdateByHex_SetPLK", 17, -1},
    {"kOtaAction_FirmwareCmd_UpdateByHex_SetMACK", 18, -1},
    {"kOtaAction_FirmwareCmd_EraseMemory", 20, -1},
    {"kOtaAction_FirmwareCmd_SendEncFirmware", 98, -1},
    {"kOtaAction_FirmwareCmd_SignFirmware", 100, -1},
    {"kOtaAction_FirmwareCmd_ChangeToNormalMode_Completed", 100, 100},
    {"kOtaAction_FirmwareCmd_KeyInjection_GetTSK", -1, 30},
    {"kOtaAction_FirmwareCmd_KeyInjection_GetTMACK", -1, 40},
    {"kOtaAction_WebService_GetWorkingKey", -1, 50},
    {"kOtaAction_ZR0FwCmd_KeyInjection_CheckTSKKCV", -1, 55},
    {"kOtaAction_ZR0FwCmd_KeyInjection_CheckTMACKKCV", -1, 58},
    {"kOtaAction_ZR0FwCmd_KeyInjection_InjectKSN_MAC", -1, 60},
    {"kOtaAction_FirmwareCmd_KeyInjection_SignDUKPT_Message", -1, 62},
    {"kOtaAction_FirmwareCmd_KeyInjection_SignDUKPT_NFC", -1, 64},
    {"kOtaAction_ZR0FwCmd_KeyInjection_InjectIXEK_MAC", -1, 65},
    {"kOtaAction_FirmwareCmd_KeyInjection_SignDUKPT_MAC", -1, 68},
    {"kOtaAction_ZR0FwCmd_KeyInjection_InjectKSN_Track", -1, 70},
    {"kOtaAction_ZR0FwCmd_KeyInjection_InjectIXEK_Track", -1, 75},
    {"kOtaAction_FirmwareCmd_KeyInjection_SignDUKPT_Track", -1, 78},
    {"kOtaAction_ZR0FwCmd_KeyInjection_InjectKSN_Data", -1, 80},
    {"kOtaAction_ZR0FwCmd_KeyInjection_InjectIXEK_Data", -1, 85},
    {"kOtaAction_FirmwareCmd_KeyInjection_SignDUKPT_Data", -1, 88},
    {"kOtaAction_ZR0FwCmd_KeyInjection_InjectKSN_PIN", -1, 90},
    {"kOtaAction_ZR0FwCmd_KeyInjection_InjectIXEK_PIN", -1, 95},
    {"kOtaAction_FirmwareCmd_KeyInjection_SignDUKPT_PIN", -1, 98},
};

// The older readers' ST update writes two images on one scale: the main
// processor's from 15 to 62.5, then its configuration's from 63.5 to 100.
struct SplitScale {
    // Matched against the current operation code, not the one the user selected, so the same
    // action code can stand at 15 in the first image and at 63.5 in the second.
    std::string_view currentOperationCode;
    // The rows fill these by position, so their order matters. blocksFrom is a start and
    // blocksSpan a width, not an end: 20 and 39 let the blocks run from 20 to 59, and blocksDone
    // then lifts the value to 61.5.
    double setTPEK, setTMACK, blocksFrom, blocksSpan, blocksDone, signFirmware;
};
// The values rise through each row and from the first row to the second, so the figure does not
// fall back when the second image begins. A changed number has to keep that order.
constexpr std::array<SplitScale, 2> kSplitScales{{
    {ota::kOtaOperation_UpdateFirmware_ZR0_ST, 15, 16, 20, 39, 61.5, 62.5},
    {ota::kOtaOperation_UpdateSetting_ZR0, 63.5, 64.5, 65, 32, 98, 100},
}};

// Builds the tail that shows how long the wait was and how far the operation had come: a 72 second
// timeout at progress 20 gives "Device timeout (72-20.00)". snprintf cuts the result to 127
// characters, so a longer text loses its end but does not overrun the buffer.
std::string formatted(const char* text, double timeout, float progress) {
    char out[128];
    std::snprintf(out, sizeof out, "%s (%.0f-%.2f)", text, timeout, static_cast<double>(progress));
    return out;
}

}  // namespace

// ---------------------------------------------------------------- progress

ZAZezovaOTAController::ProgressValues ZAZezovaOTAController::progressValuesOf(std::string_view actionCode,
                                                                              std::string_view currentOperationCode,
                                                                              bool completed, std::int32_t blockIndex,
                                                                              std::int32_t totalBlock) {
    // Both values start empty, and an empty one means "nothing to report" to updateOtaProgress,
    // which is different from a progress of 0.
    ProgressValues values;
    // The block step has two meanings: while it is not completed it reports single blocks by
    // index, and once completed it has a fixed value like other steps.
    const bool blockSent = !completed && actionCode == "kOtaAction_FirmwareCmd_SendEncFirmware";
    // The split scales are tried first because their values differ from the common table for the
    // same action codes. Apart from the block formula, the values here do not depend on the
    // completed flag.
    for (const SplitScale& split : kSplitScales) {
        if (split.currentOperationCode != currentOperationCode) continue;
        if (blockSent) {
            // The span is a double, so the product and the division keep their fraction: block 50
            // of 100 gives 20 + 39 * 50 / 100 = 39.5 for the first image and 65 + 32 * 50 / 100 =
            // 81 for the second. With a total of 0 or less nothing is set, which avoids dividing
            // by zero.
            if (totalBlock > 0) values.general = split.blocksFrom + split.blocksSpan * blockIndex / totalBlock;
        } else if (actionCode == "kOtaAction_FirmwareCmd_SetTPEK") values.general = split.setTPEK;
        else if (actionCode == "kOtaAction_FirmwareCmd_SetTMACK") values.general = split.setTMACK;
        else if (actionCode == "kOtaAction_FirmwareCmd_SendEncFirmware") values.general = split.blocksDone;
        else if (actionCode == "kOtaAction_FirmwareCmd_SignFirmware") values.general = split.signFirmware;
        else break;  // the other steps have their common values
        // Returning here keeps the common table from overwriting the split value, even when the
        // total was unusable and the result is empty.
        return values;
    }
    if (blockSent) {
        // The common scale gives the blocks 20 to 97: block 1 of 4 is 20 + 77 / 4 = 39.25. It
        // starts where the erase step ended and stays below the 98 that the completed transfer
        // reports.
        if (totalBlock > 0) values.general = 20.0 + 77.0 * blockIndex / totalBlock;
        return values;
    }
    // Outside the block step and the split values, a step counts when it has finished; its start
    // yields no value.
    if (!completed) return values;
    // A linear search by exact text that ends at the first match. An action code without a row
    // leaves both values empty, so its completion is passed over silently.
    for (const ProgressRow& row : kProgress) {
        if (row.actionCode != actionCode) continue;
        if (row.general >= 0) values.general = row.general;
        if (row.keyInjection >= 0) values.keyInjection = row.keyInjection;
        break;
    }
    return values;
}

// Turns the current step into one percentage. The scale values come from the current operation
// code, while the choice between them follows the operation the user selected.
void ZAZezovaOTAController::updateOtaProgress(bool completed, std::int32_t blockIndex, std::int32_t totalBlock) {
    // Once a stop has been asked for, late step completions neither reach the delegate nor change
    // the stored percentage.
    if (isCalledStop_) return;
    const std::string operation = getOperationCode_UserSelected();
    // A missing action or operation code becomes an empty text, which matches no table row and so
    // leads to no report.
    const auto values = progressValuesOf(getActionCode_Current().value_or(""), getOperationCode_Current().value_or(""),
                                         completed, blockIndex, totalBlock);
    // Key injection prefers its own scale and falls back to the general one for the steps it
    // shares with updates: the login reports 1.2 and the working key request 50. Updates read just
    // the general scale, so a step with a key injection value alone reports nothing for them. Any
    // other operation leaves this empty.
    std::optional<double> reported;
    if (operation == ota::kOtaOperation_KeyInjection_UserSelected)
        reported = values.keyInjection && *values.keyInjection > 0 ? values.keyInjection : values.general;
    else if (ota::isUpdateOperation(operation))
        reported = values.general;
    if (reported) triggerOnReturnOTAProgress(static_cast<float>(*reported));
}

// Stores the percentage and passes it on to the delegate on the main queue.
void ZAZezovaOTAController::triggerOnReturnOTAProgress(float percent) {
    // Stored on the calling side, before the post, because the timeout handlers put this number in
    // their messages and must not depend on when the main queue runs.
    totalOtaProgressPercentage_ = percent;
    if (ota::isTargetVersionOperation(getOperationCode_UserSelected())) return;
    // The block holds a shared reference, so the controller outlives the wait in the queue. The
    // delegate is looked up when the block runs, so one that was replaced or removed meanwhile is
    // respected.
    platform::Scheduler::current()->mainQueue().post([self = shared_from_this(), percent] {
        const auto d = self->delegate();
        if (!d || !d->answers(Callback::onReturnOTAProgress_)) return;
        if (self->debugLogEnabled_) {
            char line[32];
            std::snprintf(line, sizeof line, " - %.2f%%", static_cast<double>(percent));
            platform::logDebug("🔴ZAZezovaOTAController - onReturnOTAProgress:" + std::string(line));
        }
        d->onReturnOTAProgress(percent);
    });
}

// ---------------------------------------------------------------- the action timer

const platform::NamedTaskTable<ZAZezovaOTAController>& ZAZezovaOTAController::namedTasks() {
    // The keys must equal the names given to armActionTimer, since performTimerOperation finds the
    // handler by that text. The table is built once, on first use.
    static const platform::NamedTaskTable<ZAZezovaOTAController> table{
        {"handleTimeout_WS", &ZAZezovaOTAController::handleTimeout_WS},
        {"handleTimeout_FwCmd", &ZAZezovaOTAController::handleTimeout_FwCmd},
    };
    return table;
}

// Returns false for a name missing from the table and otherwise the outcome of the post. A weak
// reference is handed over, and the arming number read here travels with the task.
bool ZAZezovaOTAController::performTimerOperation(std::string_view name) {
    // Called on the timer's thread: the timeout runs on the controller's
    // queue, for the arming in force now only.
    if (!namedTasks().find(name)) return false;
    // The number lets the handler recognise a timeout that was overtaken: if it is posted with 4
    // and the step then ends, stopActionTimer makes the count 5 and the handler returns without
    // raising an error.
    return queue_->postNamed(weak_from_this(), name, Value(static_cast<std::uint64_t>(arming_.load())));
}

void ZAZezovaOTAController::stopActionTimer() {
    // This cancels a timeout that has already been posted to the queue, which stopping the timer
    // itself could no longer reach.
    ++arming_;
    // A negative value means no timeout is armed; the handlers then leave the figures out of their
    // message.
    armedTimeout_ = -1;
    derovOTA_Timer::sharedInstance().stopTimeoutTimer();
}

// Replaces whatever timer was running. The stop has to come first, because it resets armedTimeout_
// to -1 and would otherwise wipe the new value. The controller must be owned by a shared pointer,
// as shared_from_this requires.
void ZAZezovaOTAController::armActionTimer(float timeout, const char* timeoutOperation) {
    stopActionTimer();
    armedTimeout_ = timeout;
    derovOTA_Timer::sharedInstance().startTimeoutTimer(
        std::static_pointer_cast<derovOTA_TimerTarget>(shared_from_this()), timeout, 0, std::nullopt,
        std::string(timeoutOperation));
}

void ZAZezovaOTAController::startActionTimer_WS() {
    // An update from a hex image has no web step to time.
    if (ota::isUpdateByHexOperation(getOperationCode_UserSelected())) return;
    // The firmware download gets 180 seconds and other web steps 92. Without a current action code
    // the comparison is false, so the shorter time applies.
    const bool download = getActionCode_Current() == std::optional<std::string>("kOtaAction_WebService_GetEncFirmware");
    armActionTimer(download ? 180.0f : 92.0f, "handleTimeout_WS");
}

// Reader commands that name no time of their own get 72 seconds.
void ZAZezovaOTAController::startActionTimer_FwCmd(std::string_view stepName) { startActionTimer_FwCmd(stepName, 72); }

void ZAZezovaOTAController::startActionTimer_FwCmd(std::string_view /*stepName*/, float timeout) {
    // Target-version operations override even a timeout the caller passed explicitly.
    if (ota::isTargetVersionOperation(getOperationCode_UserSelected())) timeout = 10;
    armActionTimer(timeout, "handleTimeout_FwCmd");
}

// Runs on the controller's queue after the timer has fired. Both conditions must hold before it
// fails the operation: the arming number is still the current one, and the shared timer no longer
// reports a timeout of zero or more.
void ZAZezovaOTAController::handleTimeout_WS(const Value& arming) {
    if (arming.toUnsigned() != arming_.load() || derovOTA_Timer::sharedInstance().getCurrentTimeout() >= 0) return;
    // Built before triggerOnError, which resets the state. A download that times out after the
    // step worth 13 reads "Cannot connect to server (180-13.00)".
    const std::string message = armedTimeout_ >= 0 ? formatted("Cannot connect to server", armedTimeout_,
                                                               totalOtaProgressPercentage_)
                                                   : "Cannot connect to server";
    triggerOnError(ZAZezovaOTAResult_ServerCommError, message);
}

// The reader's counterpart of handleTimeout_WS, with the same test for overtaken timeouts. It
// reports a device error, which triggerOnError also passes on to the service, unlike a server
// error.
void ZAZezovaOTAController::handleTimeout_FwCmd(const Value& arming) {
    if (arming.toUnsigned() != arming_.load() || derovOTA_Timer::sharedInstance().getCurrentTimeout() >= 0) return;
    auto& shared = derovOTA_CmdTempData::sharedInstance();
    // Reset before the error exit, so the restart count of this attempt is not carried into the
    // next one.
    shared.setFwDeepSleepRestartCounter(0);
    if (debugLogEnabled_ && getActionCode_Current() == std::optional<std::string>("kOtaAction_FirmwareCmd_ChangeToAcquirerMode"))
        platform::logDebug("SPLog 01 - " + std::to_string(shared.fwDeepSleepRestartCounter()));
    const std::string message =
        armedTimeout_ >= 0 ? formatted("Device timeout", armedTimeout_, totalOtaProgressPercentage_) : "Device timeout";
    triggerOnError(ZAZezovaOTAResult_DeviceCommError, message);
}

// ---------------------------------------------------------------- failure exit and completion

void ZAZezovaOTAController::triggerOnError(unsigned result, const std::string& errorMessage) {
    // The parameter is a reference, so the text is copied before the reset below, in case it
    // refers to something the reset clears.
    const std::string message = errorMessage;
    // Read ahead of the reset too, because this code later decides which delegate callback
    // receives the result.
    const std::string operationCode = getOperationCode_UserSelected();
    // The service is told before the temporary data is cleared. A server communication error is
    // left out: the connection it would need is the one that just failed.
    if (result == ZAZezovaOTAResult_DeviceCommError || result == ZAZezovaOTAResult_Failed)
        OtaAction_WebService_NotifyTMS_Failed(message);
    // An invalid-state error leaves the temporary data and the state as they are, and is merely
    // reported.
    if (result != ZAZezovaOTAResult_InvalidControllerStateError) clearAllTempDataAndResetState("triggerOnError");
    triggerOnReturnOtaCompleted(result, message, operationCode);
}

// Queues the result for the delegate. The operation code is passed as a parameter rather than read
// from the controller, since triggerOnError has usually reset the state by now.
void ZAZezovaOTAController::triggerOnReturnOtaCompleted(unsigned result, const std::string& responseMessage,
                                                        const std::string& userOtaOperationCode) {
    // An operation without a completion callback ends here, which also skips the disconnect below.
    if (!ota::completionCallbackOf(userOtaOperationCode)) return;
    platform::Scheduler::current()->mainQueue().post(
        [self = shared_from_this(), result, responseMessage, userOtaOperationCode] {
            // Result, message and code were captured by value, so a new operation started before
            // this runs cannot alter them.
            self->deliverCompletion(result, responseMessage, userOtaOperationCode);
        });
    // After a successful coprocessor update the reader restarts: dropping
    // its Bluetooth link makes it do so.
    if (result == ZAZezovaOTAResult_Success && userOtaOperationCode == ota::kOtaOperation_UpdateFirmware_ZR0_K21)
        forceDisconnectBT();
}

// Runs on the main queue and maps the operation code to the one delegate method that takes its
// result. The successful target-version read and list have their own exits, because they carry
// data that this method has no parameter for.
void ZAZezovaOTAController::deliverCompletion(unsigned result, const std::string& responseMessage,
                                              const std::string& operationCode) const {
    const auto callback = ota::completionCallbackOf(operationCode);
    if (!callback) return;
    if (debugLogEnabled_) {
        std::string line = "🔴ZAZezovaOTAController - " + std::string(ZAZezovaOTAControllerDelegate::selectorName(*callback)) +
                           " - ZAZezovaOTAResult: " + getZAZezovaOTAResultString(result);
        // The log shows an empty list because the call below passes one.
        if (*callback == Callback::onReturnTargetVersionListResult_list_responseMessage_) line += ", list: ()";
        // The log line is written before the delegate is checked, so a completion leaves a trace
        // even when nobody receives it. The response text is redacted for the log, while the
        // delegate gets it unchanged.
        platform::logDebug(line + ", responseMessage: " + platform::Redaction::redactText(responseMessage));
    }
    const auto d = delegate();
    // The delegate may be gone or may not implement this callback; the result is then dropped.
    if (!d || !d->answers(*callback)) return;
    const auto r = static_cast<ZAZezovaOTAResult>(result);
    switch (*callback) {
        case Callback::onReturnRemoteKeyInjectionResult_responseMessage_:
            d->onReturnRemoteKeyInjectionResult(r, responseMessage);
            break;
        case Callback::onReturnRemoteFirmwareUpdateResult_responseMessage_:
            d->onReturnRemoteFirmwareUpdateResult(r, responseMessage);
            break;
        case Callback::onReturnRemoteConfigUpdateResult_responseMessage_:
            d->onReturnRemoteConfigUpdateResult(r, responseMessage);
            break;
        case Callback::onReturnLocalFirmwareUpdateResult_responseMessage_:
            d->onReturnLocalFirmwareUpdateResult(r, responseMessage);
            break;
        case Callback::onReturnLocalConfigUpdateResult_responseMessage_:
            d->onReturnLocalConfigUpdateResult(r, responseMessage);
            break;
        case Callback::onReturnTargetVersionResult_data_:
            // This callback has no message parameter, so the text travels in the dictionary under
            // "errorMessage", in place of the version entries that a successful read supplies.
            d->onReturnTargetVersionResult(r, Dictionary{{"errorMessage", Value(responseMessage)}});
            break;
        case Callback::onReturnSetTargetVersionResult_responseMessage_:
            d->onReturnSetTargetVersionResult(r, responseMessage);
            break;
        case Callback::onReturnTargetVersionListResult_list_responseMessage_:
            // The list is empty here; the filled one comes from finishTargetVersionList.
            d->onReturnTargetVersionListResult(r, platform::Array{}, responseMessage);
            break;
        // Neither value is a completion: progress goes out through triggerOnReturnOTAProgress.
        // They are listed so that the switch names them instead of hiding them behind a default.
        case Callback::onReturnOTAProgress_:
        case Callback::Count:
            break;
    }
}

}  // namespace trovix
