// EmvDevice3_ZIOldProtocl_MainController: the reply timer of the command in
// flight on the channel's timer thread: resends while the table allows, with
// the audio restarted during long runs, then the command's timeout outcome.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ZIOldProtocl_MainController.h"

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_GlobalEnum.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "Platform/Dispatch/Scheduler.h"

#include <algorithm>

namespace trovix {

using C = EmvDevice3_ZIOldProtocl_MainController;
using Op = EmvDevice3_ZIOldProtocl_MainControllerDelegate::Operation;
using Common = EmvDevice3_OldProtocl_Common;

const std::vector<C::TimeoutRow>& C::commandTimeoutTable() {
    static const std::vector<TimeoutRow> rows{
        {{"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_GetDeviceInfo_0x08", "kCmdSet_StartEMV_0x86"}, 1.0, true, 6, 2},
        {{"kCmdSet_StartEmvWithOtherData_0x87"}, 1.0, true, 6, std::nullopt},
        {{"kCmdSet_getEmvCardData_0x2C"}, 0.8, false, 6, std::nullopt},
        {{"kCmdSet_getKsn_0x2A"}, 0.4, true, 2, std::nullopt},
        {{"kCmdSet_encryptData_0x42"}, 1.6, true, 6, std::nullopt},
        {{}, 0.9, true, 6, std::nullopt},
    };
    return rows;
}

const C::TimeoutRow& C::timeoutRowFor(const std::string& cmdName) {
    const auto& rows = commandTimeoutTable();
    for (const TimeoutRow& row : rows)
        if (row.names.empty() || std::find(row.names.begin(), row.names.end(), cmdName) != row.names.end()) return row;
    return rows.back();
}

void C::handleWaitingForResultCmd() {
    std::unique_lock lock(data().mutex());
    // The frame just played was an acknowledgement.
    if (data().isJustSendAck()) {
        data().setIsJustSendAck(false);
        return;
    }
    if (data().resentCmdCount() >= 1) return;  // a resend: the running timer goes on
    const TimeoutRow& row = timeoutRowFor(data().currCmdName());
    const int resends = row.probeResends && data().getDeviceInfoFlag_isDeviceHere() ? *row.probeResends : row.resends;
    data().armTimer(row.seconds + (row.plusSignalTime ? channel()->getSignalPlayingTime() : 0.0), resends);
    lock.unlock();
    channel()->addToThread(*this, CH3_GenericChannelController::kTimerThreadName, "Timer_StartTimerWithMaxResendCount");
    updateControllerState("handleWaitingForResultCmd", EmvDevice3_MainController::kState_WaitingForResponse);
}

void C::Timer_StartTimerWithMaxResendCount() {
    Timer_StopTimer();
    const auto wait = data().timerInfoDict().number(Common::kMaxSecondToWaitKey);
    if (!wait) return;
    postAfterOnCurrentQueue(wait.value() + Common::kTimerCheckMarginSeconds, "Timer_CheckAndNotifyTimeout");
}

void C::Timer_CheckAndNotifyTimeout() {
    if (!Timer_isTimeout()) return;
    stopTimerInAllThread();
    handleTimeout();
}

bool C::Timer_isTimeout() {
    int resent = 0;
    int maxResends = 0;
    switch (data().checkTimer(resent, maxResends)) {
        case TimerCheck::NoTimer:
        case TimerCheck::NotYet:
            return false;
        case TimerCheck::TimedOut:
            restartAudioAfterTimeout();
            return true;
        case TimerCheck::Resend:
            break;
    }
    if (resent > 0 && resent == maxResends - 2) restartAudioAfterTimeout();
    GenerateCommandUsingTempDataWithIsResendStatus(true);
    // The start time stays, so every later check finds the wait exceeded.
    const double wait = data().timerInfoDict().number(Common::kMaxSecondToWaitKey).valueOr(0.0);
    postAfterOnCurrentQueue(wait, "Timer_CheckAndNotifyTimeout");
    return false;
}

void C::Timer_StopTimer() {
    data().setResentCmdCount(0);
    auto queue = platform::Scheduler::current()->currentQueue();
    if (!queue) return;
    for (const char* name : {"Timer_CheckAndNotifyTimeout", "GenerateCommandUsingTempDataWithDelay",
                             "GenerateCommandUsingTempDataWithDelay_isResend", "sendOnlineProcessResultAgain"})
        queue->cancelDelayedTask(this, name);
}

void C::stopTimerInAllThread() {
    Timer_StopTimer();
    channel()->addToThread(*this, CH3_GenericChannelController::kTimerThreadName, "Timer_StopTimer");
}

void C::ResetTimerAndResetTempData() {
    if (auto queue = platform::Scheduler::current()->currentQueue()) queue->cancelDelayedTasks(this);
    stopTimerInAllThread();
    data().clearCmdTempData();
    channel()->clearCommandHistory();
    updateControllerState("ResetTimerAndResetTempData", EmvDevice3_MainController::kState_Idle);
}

void C::restartAudioAfterTimeout() {
    channel()->forceResetIsStartedAudioPlayerAndRecorder();
    channel()->addToThread(*this, CH3_GenericChannelController::kTimerThreadName, "startCH3_GenericChannelController");
}

void C::startCH3_GenericChannelController() { channel()->startCH3_GenericChannelController(); }

void C::handleTimeout() {
    if (data().getDeviceInfoFlag_isDeviceHere()) {
        // The presence probe went unanswered: no reader, no error.
        data().setGetDeviceInfoFlag_isDeviceHere(false);
        updateControllerState("handleTimeout", EmvDevice3_MainController::kState_Idle);
        postToDelegate(Op::onZodIdiza0DeviceHere_, [](Delegate& d) { d.onZodIdiza0DeviceHere(false); });
        return;
    }
    const std::string name = data().currCmdName();
    ResetTimerAndResetTempData();
    if (name == "kCmdSet_CancelCheckCard_0x7E") {
        data().clearPresetAmountData();
        postToDelegate(Op::onZodIdiza0ReturnCancelCheckCardResult_,
                       [](Delegate& d) { d.onZodIdiza0ReturnCancelCheckCardResult(false); });
        return;
    }
    postError(EmvDevice3_GlobalEnum_ErrorType_CommError, "EmvDevice3_GlobalEnum_ErrorType_CommError - DeviceNoRespond");
}

}  // namespace trovix
